#pragma once

// The demo site's command line: the size and seed of the generated community, the pace of the
// load-more portions, sign-in and the failures it is asked to show.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace demo {

enum class FailureKind {
    Status500,    // every page and portion of the target answers 500
    NoLoadMore,   // the target's list page comes without its load-more element
    StuckPortion, // the target's further portions are never answered
    Slow,         // the target's pages answer only after --slow-ms
    Captcha,      // the target's pages are a captcha form instead of their content
    RateLimit,    // the target's pages and portions answer 429 "too many requests"
    // The entries of the target's list page (not its further portions) in markup the program does
    // not know: without their identifiers, or with them but with other date, text and author tags.
    DriftEntries,
    DriftFields,
    Redesign,    // the target's page comes in another site's markup (the community page only)
    CaptchaWord, // the target's pages carry a script that mentions "captcha" and "challenge"
    // The API's answers about the target: a captcha to solve, a private album, a deleted topic,
    // flood control.
    ApiCaptcha,
    ApiPrivate,
    ApiDeleted,
    ApiFlood,
    // The API's answers about a person's albums (target id<N>): the person deleted or banned
    // (error 18), the profile private (30); and about the group's lists and items for a token
    // whose user is not a member of the closed group (203).
    ApiUserDeleted,
    ApiProfilePrivate,
    ApiGroupDenied,
};

struct Failure {
    std::string target; // a page path without "/": "album-1_100", "topic-1_200", "board1", ...
    FailureKind kind;
    int times = 0; // only the target's first so many requests fail; 0: every one
};

// A group, a public page or an event: each has addresses of its own ("club1", "public1",
// "event1") and its type in the API; an event's page has a group's markup.
enum class GroupVariant { Group, Public, Event };

// "club", "public" or "event": what the community's number follows in its address.
const char *addressPrefix(GroupVariant variant);

struct SiteOptions {
    int port = 0;
    std::uint64_t seed = 1;
    int albums = 7;
    int topics = 6;
    int comments = 12; // per album
    int posts = 12;    // per topic
    int users = 24;    // the commenters, taken in turn
    int portion = 5;
    int portionDelayMs = 300;
    long groupId = 1;
    std::string groupName; // the variant's address prefix + groupId unless given
    GroupVariant variant = GroupVariant::Group;
    bool closed = false;
    std::string login = "demo@example.com";
    std::string password = "demo";
    std::vector<Failure> failures;
    int slowMs = 20000;
    std::string apiToken = "demo-token"; // the one access token the API accepts
    int apiRate = 3;                     // API requests a second per token; error 6 beyond
    int addressLimit = 0;                // page requests a second per client address; 0: no limit
    bool unicodeComments = false;        // comments, posts, a name and a city beyond Windows-1251
    // The lists whose order the API leaves to the server (board.getComments, photos.getAllComments,
    // photos.getComments) come newest first for "sort=asc" (or no sort), oldest first for "desc".
    bool apiOrderReversed = false;
    int apiTokenRevokedAfter = 0; // the token is refused after this many served requests; 0: never
    bool log = false;
    bool dump = false;
    bool help = false;

    // The failure of the kind set for the target, or null.
    const Failure *failure(const std::string &target, FailureKind kind) const;
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Accepts "--name value" and "--name=value". Throws UsageError with a one-line reason.
SiteOptions parseSiteOptions(const std::vector<std::string> &args);

const char *usageText();

// True for a path that the site serves as something other than a community page.
bool isReservedPath(const std::string &path);

} // namespace demo
