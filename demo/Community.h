#pragma once

// The generated community: its users, albums with photo comments and topics with posts. Every
// item is derived from the seed and the sizes alone, so a large community costs no memory until a
// page shows it, and the catalogue printed for tests always matches what the pages show.

#include "SiteOptions.h"

#include <string>
#include <vector>

namespace demo {

// Where an author's picture lives, which decides which of the program's markers finds the
// author's number in it.
enum class PictureKind {
    LegacyHost, // http://cs3.vkontakte.ru/u1001/e_0a1b.jpg
    SiteHost,   // http://<the demo's own host:port>/u1001/e_0a1b.jpg
    ImageHost,  // https://sun9-3.userapi.com/u1001/0a1b.jpg
    None,       // no picture at all
};

struct User {
    long long number = 0;
    std::string link; // the profile's path: "id" + number, or a short name
    std::string name; // display name, plain text
    PictureKind picture = PictureKind::None;
    std::string pictureFile;
    int server = 1;
    std::string city; // empty: the profile shows no city
};

// The picture's address as the pages show it; empty without a picture. host is the site's own
// "host:port", as the browser addressed it.
std::string pictureAddress(const User &user, const std::string &host);

enum class PhotoLayout {
    ImageFirst,     // the photo link is directly followed by its image
    ImageInNextTag, // the image sits inside the next tag after the link
    NoImage,        // a deleted photo: the link holds no image
};

struct Comment {
    std::string id;      // "<owner>_<number>": the element is "pv_comment-" + id
    std::string photoId; // "<owner>_<number>": the photo's page is "photo-" + photoId
    std::string photoAddress;
    PhotoLayout layout = PhotoLayout::ImageFirst;
    std::string date;     // as the site words it: "сегодня в 9:15", "12 дек 2012 в 18:40"
    std::string textHtml; // as the page holds it (and the engine serialises it)
    int user = 0;
};

struct Post {
    std::string id; // "<owner>_<number>": the element is "post-" + id
    std::string date;
    std::string textHtml;
    int user = 0;
};

struct Album {
    std::string item;  // "album-<owner>_<number>"
    std::string title; // plain text; may hold "&" and double quotes
    int comments = 0;
};

struct Topic {
    std::string item; // "topic-<owner>_<number>"
    std::string title;
    int posts = 0;
};

class Community {
public:
    explicit Community(SiteOptions options);

    const SiteOptions &options() const { return options_; }
    const std::string &owner() const { return owner_; } // the group's number as text
    const std::string &title() const { return title_; }
    const std::vector<User> &users() const { return users_; }
    const std::vector<Album> &albums() const { return albums_; }
    const std::vector<Topic> &topics() const { return topics_; }
    // Topic index of each row of the board, in page order; a topic may be listed twice.
    const std::vector<int> &boardRows() const { return boardRows_; }

    Comment comment(int album, int k) const;
    Post post(int topic, int k) const;

    // -1 when there is no such album or topic.
    int albumIndex(const std::string &item) const;
    int topicIndex(const std::string &item) const;
    // The user whose profile lives at path ("id1001" or a short name), or none.
    const User *userAt(const std::string &path) const;

    // The author's number as the album harvester finds it in the picture address (any of the
    // three picture hosts), else the profile path.
    std::string albumAuthorId(const User &user) const;
    // The same for the topic harvester, which knows only the legacy host's picture form.
    std::string topicAuthorId(const User &user) const;

private:
    SiteOptions options_;
    std::string owner_;
    std::string title_;
    std::vector<User> users_;
    std::vector<Album> albums_;
    std::vector<Topic> topics_;
    std::vector<int> boardRows_;
};

} // namespace demo
