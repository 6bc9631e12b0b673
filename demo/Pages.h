#pragma once

// The markup of every page of the demo site: element names, attribute order and text are what
// the program's markers look for in the engine's serialisation of the page.

#include "Community.h"

#include <string>

namespace demo {

// The four long lists that arrive in portions.
enum class ListKind { Albums, Board, Comments, Posts };

// The markup of the entries of an album's comments page or a topic's page: as the program reads
// it, or changed under it (entries without their identifiers, or with them but with other tags
// for the date, text and author).
enum class EntryMarkup { Usual, UnknownEntries, UnknownFields };

struct Viewer {
    std::string host; // "host:port" as the browser addressed the site
    bool signedIn = false;
};

struct Portion {
    std::string html;
    int next = 0; // offset of the portion after this one
    bool done = false;
};

class Pages {
public:
    explicit Pages(const Community &community) : community_(community) {}

    std::string index() const;
    std::string community(const Viewer &viewer) const;
    std::string closedCommunity() const;
    std::string redesignedCommunity() const;
    // The page with a script that mentions a captcha and a challenge, and no check at all.
    static std::string withCaptchaScript(const std::string &html);
    std::string albumList(const Viewer &viewer, bool withLoadMore) const;
    std::string board(const Viewer &viewer, bool withLoadMore) const;
    std::string album(int album) const;
    std::string comments(int album, const Viewer &viewer, bool withLoadMore,
                         EntryMarkup markup = EntryMarkup::Usual) const;
    std::string topic(int topic, const Viewer &viewer, bool withLoadMore,
                      EntryMarkup markup = EntryMarkup::Usual) const;
    std::string profile(const User &user) const;
    // The sign-in form (sent by POST), and the answer to a form sent.
    std::string signInForm() const;
    std::string signIn(bool accepted, const std::string &login) const;
    std::string notFound() const;
    std::string serverError() const;
    // What the site shows a visitor it takes for a robot, and one asking too fast.
    std::string captcha(const std::string &path) const;
    std::string tooManyRequests() const;

    int listLength(ListKind kind, int index) const;
    // The items from offset on, one portion of them, marked up as on the list's page.
    Portion portion(ListKind kind, int index, int offset, const std::string &host) const;

private:
    std::string listPage(ListKind kind, int index, const Viewer &viewer, bool withLoadMore,
                         EntryMarkup markup = EntryMarkup::Usual) const;
    std::string items(ListKind kind, int index, int from, int to, const std::string &host,
                      EntryMarkup markup = EntryMarkup::Usual) const;
    std::string albumElement(int album) const;
    std::string boardRow(int row) const;
    std::string commentElement(int album, int k, const std::string &host) const;
    std::string postElement(int topic, int k, const std::string &host) const;
    std::string unknownEntry(ListKind kind, int index, int k, EntryMarkup markup) const;
    std::string authorThumb(const char *cls, const User &user, const std::string &host) const;

    const Community &community_;
};

const char *listName(ListKind kind);
// ListKind for "albums", "board", "comments" or "posts"; false for anything else.
bool listKindFrom(const std::string &name, ListKind &kind);

} // namespace demo
