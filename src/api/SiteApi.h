#pragma once

// The site's public JSON API as the run needs it: the community, its albums and topics, an
// item's comments or posts, and people's names and cities. Texts are Unicode (QString) as the API
// gives them; the run writes them in its output encoding.

#include <QString>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quorrel::api {

// The version every request names: the answers' shapes are those of this version.
inline constexpr char kApiVersion[] = "5.199";

// Error codes of the API that the run tells apart.
inline constexpr int kUnknownError = 1;
inline constexpr int kTokenRefused = 5;
inline constexpr int kTooManyRequests = 6;
inline constexpr int kFloodControl = 9;
inline constexpr int kInternalError = 10;
inline constexpr int kCaptchaNeeded = 14;
inline constexpr int kAccessDenied = 15;
inline constexpr int kUserDeleted = 18;
inline constexpr int kProfilePrivate = 30;
inline constexpr int kInvalidParameter = 100;
inline constexpr int kAlbumAccessDenied = 200;
inline constexpr int kGroupAccessDenied = 203;

// A request the API refused (code > 0), or that got no usable answer (code 0: the network, an
// HTTP error status, an answer that is not the API's JSON). what() is the reason in the run's
// words (Windows-1251), fit for the report.
class ApiFailure : public std::runtime_error {
public:
    ApiFailure(int code, const std::string &reason, QString captchaSid = {}, QString captchaImage = {})
        : std::runtime_error(reason),
          code_(code),
          captchaSid_(std::move(captchaSid)),
          captchaImage_(std::move(captchaImage)) {}
    int code() const { return code_; }
    // With code 14: the captcha to answer, and the address of its picture.
    const QString &captchaSid() const { return captchaSid_; }
    const QString &captchaImage() const { return captchaImage_; }
    // Whether the item it was met on is refused for good (denied, deleted, private).
    bool refusesItem() const;

private:
    int code_;
    QString captchaSid_;
    QString captchaImage_;
};

// The community types of the method reference: "group", "page" (a public page), "event".
bool IsCommunityType(const QString &type);

struct Community {
    long long id = 0;    // the group's number (positive; its items' owner is -id)
    QString screenName;  // "club1", or the short name
    QString name;        // as the community page shows it
    bool closed = false; // a closed or private community
};

struct Album {
    long long id = 0;
    QString title;
};

struct Topic {
    long long id = 0;
    QString title;
};

struct Photo {
    long long id = 0;
    QString imageAddress; // the largest size the API lists; empty when it lists none
};

// A photo comment or a topic post.
struct Comment {
    long long id = 0;
    long long photoId = 0; // the commented photo; 0 for a post
    long long fromId = 0;  // the author's number (negative for a community)
    long long date = 0;    // unixtime
    QString text;          // plain text, line breaks as "\n"
};

struct Person {
    long long id = 0;
    QString firstName;
    QString lastName;
    QString screenName; // the short name of the profile's address; empty when it has none
    QString city;       // empty when the profile shows none
};

// The entries come in the order the API gave them, which it does not always promise: the
// harvest puts them in the pages' order.
struct AlbumComments {
    std::vector<Photo> photos;     // the album's photos, in the album's order
    std::vector<Comment> comments; // the album's comments
};

struct TopicPosts {
    std::vector<Comment> posts;  // the topic's posts
    std::vector<Person> authors; // the posts' authors (names, short names; no city)
};

// The methods the run calls. Each throws ApiFailure; a stop asked for meanwhile ends a wait and
// throws ApiFailure with code 0 as well (the caller asks its stop flag).
class SiteApi {
public:
    virtual ~SiteApi() = default;
    // The community (a group, a public page or an event) named by its short name, "clubN",
    // "publicN", "eventN", its number or its address.
    virtual Community community(const QString &name) = 0;
    virtual std::vector<Album> albums(long long groupId) = 0;
    virtual std::vector<Topic> topics(long long groupId) = 0;
    virtual AlbumComments albumComments(long long ownerId, long long albumId) = 0;
    virtual TopicPosts topicPosts(long long groupId, long long topicId) = 0;
    // People by number or short name (as many as given; batched inside), with their cities.
    // Unknown ones are left out.
    virtual std::vector<Person> people(const std::vector<QString> &idsOrNames) = 0;

    // The albums (owner, album) or the topics of a group the run will ask for next: their first
    // pages, and their commenters, asked for together in as few requests as the API allows and
    // kept for those calls. A failure here is met again, and answered, when the item is asked for.
    virtual void prefetchAlbums(const std::vector<std::pair<long long, long long>> &albums) { (void)albums; }
    virtual void prefetchTopics(long long groupId, const std::vector<long long> &topics) {
        (void)groupId;
        (void)topics;
    }
};

} // namespace quorrel::api
