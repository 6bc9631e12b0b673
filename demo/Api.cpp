/*
 * Answers the demo site's API requests as JSON, built from the same Community the pages show, with
 * failures injected on demand. answer checks the token, the version, a token that expires after a
 * number of requests and a per-second rate, then passes the request to execute or call. call
 * rejects unknown methods, works out a target string from the parameters, applies the failures the
 * FailureCheck asks for, and hands the rest to a short-lived Methods object that formats the
 * reply. execute runs each call of a script through call and gathers answers and per-call errors.
 * The solved captchas, the recent request times and the served count are shared across requests
 * and touched only under mutex_.
 */
#include "Api.h"

#include "ExecuteCode.h"
#include "Markup.h"
#include "PageValues.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace demo {

// One method's outcome: code 0 means success, with json as the response; otherwise code and
// message make up the error object. On a successful execute, message carries the execute_errors
// list instead.
struct Api::Result {
    std::string json; // the response, when code is 0
    int code = 0;
    std::string message;
    std::string captchaSid; // with error 14
};

namespace {

using Result = Api::Result;

// Worked example: album 2, photo 4 gives 3 * 1000000 + 4 + 1 = 3000005, and photo() reverses it:
// 3000005 / 1000000 - 1 = 2, 3000005 % 1000000 - 1 = 4.
const long long kPhotoBase = 1000000; // a photo's or comment's number: (album + 1) * base + k + 1
// More calls than this in one execute script fails the whole request with error 12 before any call
// runs.
const int kMaxExecuteCalls = 25;
// The one application's short name the site knows, and its number.
const char kApplicationName[] = "quorrel_app";
const char kApplicationId[] = "6121396";

Result ok(std::string json) {
    Result r;
    r.json = std::move(json);
    return r;
}

Result error(int code, std::string message) {
    Result r;
    r.code = code;
    r.message = std::move(message);
    return r;
}

// Error 100 is the answer to every missing, malformed or out-of-range parameter.
Result invalid(const std::string &what) {
    return error(100, "One of the parameters specified was missing or invalid: " + what);
}

std::string param(const ApiParams &params, const std::string &name) {
    const auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
}

// An optional number: the fallback when absent, false when present but not a number.
bool numberParam(const ApiParams &params, const std::string &name, long long fallback, long long &out) {
    const std::string text = param(params, name);
    if (text.empty()) {
        out = fallback;
        return true;
    }
    return toNumber(text, out);
}

// Splits on commas, trims spaces at both ends and drops empty items, so "a, ,b," gives ["a","b"]
// and empty text gives no items. The loop runs while start <= size so that the text after the last
// comma is read too.
std::vector<std::string> splitList(const std::string &text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        std::string item = text.substr(start, end - start);
        item.erase(0, item.find_first_not_of(' '));
        item.erase(item.find_last_not_of(' ') + 1);
        if (!item.empty())
            out.push_back(item);
        start = end + 1;
    }
    return out;
}

// The part after the first underscore, so "album-5_12" gives "12"; with no underscore find gives
// npos, npos + 1 wraps to 0, and the whole id comes back.
std::string numberAfterOwner(const std::string &id) { return id.substr(id.find('_') + 1); }

// The offset and count of a page of a list of total items: count is cut to max.
struct Window {
    int from = 0, to = 0;
};

// Clamps both ends to total, so a page past the end is empty rather than an error: offset 40,
// count 50, total 45 gives from 40, to 45. A negative or non-numeric offset or count returns
// false, and count is first cut to maxCount.
bool window(const ApiParams &params, long long defaultCount, long long maxCount, int total, Window &w) {
    long long offset = 0, count = 0;
    if (!numberParam(params, "offset", 0, offset) || offset < 0)
        return false;
    if (!numberParam(params, "count", defaultCount, count) || count < 0)
        return false;
    count = std::min(count, maxCount);
    w.from = static_cast<int>(std::min<long long>(offset, total));
    w.to = static_cast<int>(std::min<long long>(offset + count, total));
    return true;
}

// Joins values that are already JSON text; nothing is escaped here, so each item must be formatted
// by its caller.
std::string list(const std::vector<std::string> &items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? "," : "") + items[i];
    return out + "]";
}

// count is what the caller passes, which is the whole list's size, not the number of items on this
// page.
std::string countAndItems(int count, const std::vector<std::string> &items) {
    return "{\"count\":" + std::to_string(count) + ",\"items\":" + list(items) + "}";
}

// City ids of the site's directory for the cities the profiles show.
int cityId(const std::string &city) {
    // Only these cities are known; any other city gives 0.
    static const std::map<std::string, int> ids = {{"Москва", 1},       {"Санкт-Петербург", 2},
                                                   {"Новосибирск", 99}, {"Екатеринбург", 49},
                                                   {"Казань", 60},      {"Нижний Новгород", 95}};
    const auto it = ids.find(city);
    return it == ids.end() ? 0 : it->second;
}

// The community's type as the method reference names it.
const char *communityType(GroupVariant variant) {
    // Group breaks out to the fallback below, so it shares "group" with any value not listed.
    switch (variant) {
    case GroupVariant::Group:
        break;
    case GroupVariant::Public:
        return "page";
    case GroupVariant::Event:
        return "event";
    }
    return "group";
}

// The methods, over the community as the pages show it.
class Methods {
public:
    Methods(const Community &c, long long now) : c_(c), now_(now) {}

    // The group's own name or its address form gives the community's type, a user's link gives
    // that user, and the one application name gives the application; any other name is an empty
    // array, not an error.
    Result resolveScreenName(const ApiParams &p) const {
        const std::string name = param(p, "screen_name");
        if (name.empty())
            return invalid("screen_name is undefined");
        if (isGroupName(name))
            return ok(std::string("{\"type\":\"") + communityType(c_.options().variant) +
                      "\",\"object_id\":" + c_.owner() + "}");
        if (const User *u = c_.userAt(name))
            return ok("{\"type\":\"user\",\"object_id\":" + std::to_string(u->number) + "}");
        if (name == kApplicationName)
            return ok(std::string("{\"type\":\"application\",\"object_id\":") + kApplicationId + "}");
        return ok("[]");
    }

    // group_id is read only when group_ids is absent or empty. Every listed name must be the group
    // itself, and each one adds the same group object, so a repeated name gives a repeated entry.
    Result groupsGetById(const ApiParams &p) const {
        std::string ids = param(p, "group_ids");
        if (ids.empty())
            ids = param(p, "group_id");
        const std::vector<std::string> names = splitList(ids);
        if (names.empty())
            return invalid("group_ids is undefined");
        std::vector<std::string> groups;
        for (const std::string &name : names) {
            if (!isGroupName(name) && name != c_.owner())
                return invalid("group_ids is invalid");
            const SiteOptions &o = c_.options();
            groups.push_back("{\"id\":" + c_.owner() + ",\"name\":" + jsonString(c_.title()) + ",\"screen_name\":" +
                             jsonString(o.groupName) + ",\"is_closed\":" + (o.closed ? "1" : "0") + ",\"type\":\"" +
                             communityType(o.variant) + "\"}");
        }
        return ok("{\"groups\":" + list(groups) + ",\"profiles\":[]}");
    }

    // An album's size is its photo count, and the thumbnail fields appear only when the album has
    // at least one photo.
    Result photosGetAlbums(const ApiParams &p) const {
        if (!ownerIsGroup(p))
            return invalid("owner_id is invalid");
        std::vector<std::string> items;
        for (std::size_t a = 0; a < c_.albums().size(); ++a) {
            const int album = static_cast<int>(a);
            const int photos = photoCount(album);
            std::string item = "{\"id\":" + numberAfterOwner(c_.albums()[a].item) + ",\"owner_id\":-" + c_.owner() +
                               ",\"title\":" + jsonString(c_.albums()[a].title) + ",\"size\":" + std::to_string(photos);
            if (photos > 0)
                item += ",\"thumb_id\":" + std::to_string(photoNumber(album, 0)) +
                        ",\"thumb_src\":" + jsonString(photoAddress(album, 0));
            items.push_back(item + "}");
        }
        return ok(countAndItems(static_cast<int>(items.size()), items));
    }

    // A page holds 50 photos by default and at most 1000; a photo's date is that of its first
    // comment, index 3 * j.
    Result photosGet(const ApiParams &p, int album) const {
        Window w;
        const int photos = photoCount(album);
        if (!window(p, 50, 1000, photos, w))
            return invalid("offset or count is invalid");
        std::vector<std::string> items;
        for (int j = w.from; j < w.to; ++j)
            items.push_back("{\"id\":" + std::to_string(photoNumber(album, j)) + ",\"album_id\":" + albumNumber(album) +
                            ",\"owner_id\":-" + c_.owner() +
                            ",\"date\":" + std::to_string(date(c_.comment(album, 3 * j).date)) +
                            ",\"sizes\":[{\"type\":\"x\",\"url\":" + jsonString(photoAddress(album, j)) +
                            ",\"width\":604,\"height\":453}],\"text\":\"\"}");
        return ok(countAndItems(photos, items));
    }

    // With the reversed order, position k maps to comment total - 1 - k: total 10 and k 0 give
    // comment 9. count in the reply is always the album's full comment total.
    Result photosGetAllComments(const ApiParams &p, int album) const {
        Window w;
        const int total = c_.albums()[static_cast<std::size_t>(album)].comments;
        if (!window(p, 20, 100, total, w))
            return invalid("offset or count is invalid");
        // The reference promises no order: the demo's is the page's, oldest first, or the reverse.
        const bool reversed = c_.options().apiOrderReversed;
        std::vector<std::string> items;
        for (int k = w.from; k < w.to; ++k) {
            const Comment comment = c_.comment(album, reversed ? total - 1 - k : k);
            items.push_back("{\"id\":" + numberAfterOwner(comment.id) +
                            ",\"pid\":" + numberAfterOwner(comment.photoId) +
                            entryFields(comment.user, comment.date, comment.textHtml) + "}");
        }
        return ok(countAndItems(total, items));
    }

    // A photo's comments are the three from 3 * photo on, fewer for the last photo: 10 comments
    // and photo 3 give first 9 and count min(3, 1) = 1. "desc" and the site's reversed order
    // cancel each other, so both set gives oldest first.
    Result photosGetComments(const ApiParams &p, int album, int photo) const {
        const int total = c_.albums()[static_cast<std::size_t>(album)].comments;
        const int first = 3 * photo, count = std::min(3, total - first);
        Window w;
        if (!window(p, 20, 100, count, w))
            return invalid("offset or count is invalid");
        const bool descending = (param(p, "sort") == "desc") != c_.options().apiOrderReversed;
        std::vector<std::string> items;
        for (int i = w.from; i < w.to; ++i) {
            const Comment comment = c_.comment(album, first + (descending ? count - 1 - i : i));
            items.push_back("{\"id\":" + numberAfterOwner(comment.id) +
                            entryFields(comment.user, comment.date, comment.textHtml) + "}");
        }
        return ok(countAndItems(count, items));
    }

    // group_id must be the owner's number as it stands, with no minus sign, unlike the photos
    // methods' owner_id.
    Result boardGetTopics(const ApiParams &p) const {
        if (param(p, "group_id") != c_.owner())
            return invalid("group_id is invalid");
        Window w;
        const int total = static_cast<int>(c_.topics().size());
        if (!window(p, 40, 100, total, w))
            return invalid("offset or count is invalid");
        std::vector<std::string> items;
        for (int t = w.from; t < w.to; ++t) {
            const Topic &topic = c_.topics()[static_cast<std::size_t>(t)];
            std::string item = "{\"id\":" + numberAfterOwner(topic.item) + ",\"title\":" + jsonString(topic.title);
            // created and updated come from the first and last posts, so a topic with no posts
            // leaves these fields out.
            if (topic.posts > 0) {
                const Post first = c_.post(t, 0), last = c_.post(t, topic.posts - 1);
                item += ",\"created\":" + std::to_string(date(first.date)) +
                        ",\"created_by\":" + userNumber(first.user) +
                        ",\"updated\":" + std::to_string(date(last.date)) + ",\"updated_by\":" + userNumber(last.user);
            }
            // Only the first topic is marked as fixed, and only when there are at least two
            // topics.
            const bool pinned = t == 0 && c_.topics().size() >= 2;
            items.push_back(item + ",\"is_closed\":0,\"is_fixed\":" + (pinned ? "1" : "0") +
                            ",\"comments\":" + std::to_string(topic.posts) + "}");
        }
        return ok(countAndItems(total, items));
    }

    Result boardGetComments(const ApiParams &p, int topic) const {
        Window w;
        const int total = c_.topics()[static_cast<std::size_t>(topic)].posts;
        if (!window(p, 20, 100, total, w))
            return invalid("offset or count is invalid");
        // "asc", the default, is the oldest first, the topic page's order; "desc" the newest first.
        const bool descending = (param(p, "sort") == "desc") != c_.options().apiOrderReversed;
        std::vector<std::string> items;
        std::vector<int> authors;
        // Authors are gathered in the order they first appear on this page only, so the profiles
        // cover just the posts returned.
        for (int i = w.from; i < w.to; ++i) {
            const Post post = c_.post(topic, descending ? total - 1 - i : i);
            items.push_back("{\"id\":" + numberAfterOwner(post.id) + entryFields(post.user, post.date, post.textHtml) +
                            "}");
            if (std::find(authors.begin(), authors.end(), post.user) == authors.end())
                authors.push_back(post.user);
        }
        std::string json = "{\"count\":" + std::to_string(total) + ",\"items\":" + list(items);
        if (param(p, "extended") == "1") {
            std::vector<std::string> profiles;
            for (int a : authors)
                profiles.push_back(profile(c_.users()[static_cast<std::size_t>(a)], false));
            json += ",\"profiles\":" + list(profiles) + ",\"groups\":[]";
        }
        return ok(json + "}");
    }

    // Each id is tried as given, then with "id" in front; unknown ids are skipped without an
    // error, so the answer can be shorter than the request. More than 1000 ids is refused, and the
    // city is added only when fields names "city".
    Result usersGet(const ApiParams &p) const {
        const std::vector<std::string> ids = splitList(param(p, "user_ids"));
        if (ids.empty())
            return invalid("user_ids is undefined");
        if (ids.size() > 1000)
            return invalid("user_ids is too long: at most 1000 ids");
        const std::vector<std::string> fields = splitList(param(p, "fields"));
        const bool withCity = std::find(fields.begin(), fields.end(), "city") != fields.end();
        std::vector<std::string> users;
        for (const std::string &id : ids) {
            const User *u = c_.userAt(id);
            if (u == nullptr)
                u = c_.userAt("id" + id);
            if (u != nullptr)
                users.push_back(profile(*u, withCity));
        }
        return ok(list(users));
    }

    // The album of a photos method's owner_id and album_id, or -1.
    int album(const ApiParams &p) const {
        // A photos method needs owner_id to be the owner's number with a minus sign in front.
        if (!ownerIsGroup(p))
            return -1;
        return c_.albumIndex("album-" + c_.owner() + "_" + param(p, "album_id"));
    }

    // The album and photo index of photos.getComments' photo_id; false when there is none.
    bool photo(const ApiParams &p, int &album, int &photo) const {
        // A number at or below the base is refused, so the album index is never negative. A number
        // that is an exact multiple of the base gives photo -1 (2000000 gives album 1, photo -1),
        // which the final check rejects along with an album or photo beyond the ones there are.
        long long number = 0;
        if (!ownerIsGroup(p) || !toNumber(param(p, "photo_id"), number) || number <= kPhotoBase)
            return false;
        album = static_cast<int>(number / kPhotoBase) - 1;
        photo = static_cast<int>(number % kPhotoBase) - 1;
        return album < static_cast<int>(c_.albums().size()) && photo >= 0 && photo < photoCount(album);
    }

    int topic(const ApiParams &p) const {
        if (param(p, "group_id") != c_.owner())
            return -1;
        return c_.topicIndex("topic-" + c_.owner() + "_" + param(p, "topic_id"));
    }

private:
    bool isGroupName(const std::string &name) const {
        // A group is named either by its short name or by the variant's address prefix followed by
        // its number.
        return name == c_.options().groupName || name == addressPrefix(c_.options().variant) + c_.owner();
    }
    bool ownerIsGroup(const ApiParams &p) const { return param(p, "owner_id") == "-" + c_.owner(); }

    // Three comments in a row are about one photo.
    int photoCount(int album) const { return (c_.albums()[static_cast<std::size_t>(album)].comments + 2) / 3; }
    // The inverse of photo() above; see kPhotoBase for a worked number.
    long long photoNumber(int album, int photo) const { return (album + 1LL) * kPhotoBase + photo + 1; }
    std::string albumNumber(int album) const {
        return numberAfterOwner(c_.albums()[static_cast<std::size_t>(album)].item);
    }
    // The image the photo's first comment with an image shows on the comments page.
    std::string photoAddress(int album, int photo) const {
        // When none of the photo's up to three comments has an image, the first comment's address
        // is used as it stands.
        const int total = c_.albums()[static_cast<std::size_t>(album)].comments;
        for (int k = 3 * photo; k < std::min(3 * photo + 3, total); ++k) {
            const Comment comment = c_.comment(album, k);
            if (comment.layout != PhotoLayout::NoImage)
                return comment.photoAddress;
        }
        return c_.comment(album, 3 * photo).photoAddress;
    }

    // now_ is in seconds, the unit answer passes down after dividing the clock's milliseconds by
    // 1000.
    long long date(const std::string &pageDate) const { return unixTimeOfPageDate(pageDate, now_); }
    std::string userNumber(int user) const { return std::to_string(c_.users()[static_cast<std::size_t>(user)].number); }
    std::string entryFields(int user, const std::string &pageDate, const std::string &textHtml) const {
        return ",\"from_id\":" + userNumber(user) + ",\"date\":" + std::to_string(date(pageDate)) +
               ",\"text\":" + jsonString(plainText(textHtml));
    }
    std::string profile(const User &u, bool withCity) const {
        // The name is split at its first space only: "Anna Maria Petrova" gives first name "Anna"
        // and last name "Maria Petrova"; a name without a space gives an empty last name.
        const std::size_t space = u.name.find(' ');
        std::string json = "{\"id\":" + std::to_string(u.number) +
                           ",\"first_name\":" + jsonString(u.name.substr(0, space)) +
                           ",\"last_name\":" + jsonString(space == std::string::npos ? "" : u.name.substr(space + 1)) +
                           ",\"screen_name\":" + jsonString(u.link) + ",\"can_access_closed\":true,\"is_closed\":false";
        if (withCity && !u.city.empty())
            json += ",\"city\":{\"id\":" + std::to_string(cityId(u.city)) + ",\"title\":" + jsonString(u.city) + "}";
        return json + "}";
    }

    // Held by reference, so a Methods must not outlive the community; call builds a new one for
    // each request.
    const Community &c_;
    long long now_;
};

} // namespace

// fails_ decides, for a target and a kind of failure, whether that failure is injected.
Api::Api(const Community &community, FailureCheck fails) : community_(community), fails_(std::move(fails)) {}

bool Api::failsFor(const std::string &target, FailureKind kind) const {
    // A failure set for the whole "api" applies to every target. The checks in call that use
    // fails_ directly see only the request's own target.
    return fails_(target, kind) || fails_("api", kind);
}

// The target is the key that failures and captchas are matched against. photos methods with an
// owner_id not starting with '-' are keyed on that person's profile. photos.getComments maps its
// photo number to the album's item, so photo 3000005 keys on album 2, and it gives an empty target
// when the number leads to no album. users.get is keyed on its first id only, and anything not
// matched here keys on the group's name.
std::string Api::targetOf(const std::string &method, const ApiParams &params) const {
    const std::string &owner = community_.owner();
    // A person's albums: the person's profile.
    const std::string ownerId = param(params, "owner_id");
    if (method.rfind("photos.", 0) == 0 && !ownerId.empty() && ownerId.front() != '-')
        return "id" + ownerId;
    if (method == "photos.get" || method == "photos.getAllComments")
        return "album-" + owner + "_" + param(params, "album_id");
    if (method == "photos.getComments") {
        long long photo = 0;
        if (toNumber(param(params, "photo_id"), photo) && photo > kPhotoBase) {
            const auto album = static_cast<std::size_t>(photo / kPhotoBase - 1);
            if (album < community_.albums().size())
                return community_.albums()[album].item;
        }
        return {};
    }
    if (method == "board.getComments")
        return "topic-" + owner + "_" + param(params, "topic_id");
    if (method == "board.getTopics")
        return "board" + owner;
    if (method == "photos.getAlbums")
        return "albums-" + owner;
    if (method == "users.get") {
        const std::vector<std::string> ids = splitList(param(params, "user_ids"));
        if (ids.empty())
            return {};
        const User *u = community_.userAt(ids[0]);
        return u != nullptr ? "id" + std::to_string(u->number) : "id" + ids[0];
    }
    return community_.options().groupName;
}

Result Api::call(const std::string &method, const ApiParams &params, long long now) {
    // Any method outside this set is refused with error 3 before any failure is checked.
    static const std::set<std::string> known = {
        "utils.resolveScreenName", "groups.getById",  "photos.getAlbums",  "photos.get", "photos.getAllComments",
        "photos.getComments",      "board.getTopics", "board.getComments", "users.get"};
    if (known.count(method) == 0)
        return error(3, "Unknown method passed");
    const std::string target = targetOf(method, params);
    // Derived from the target's hash as a six-digit number between 100000 and 999999, so one
    // target always gets the same sid while the process runs.
    const std::string sid = std::to_string(100000 + std::hash<std::string>()(target) % 900000);
    bool answered = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The answer key "demo" with the matching sid marks the target solved for as long as this
        // Api lives; a wrong sid or key changes nothing.
        if (param(params, "captcha_sid") == sid && param(params, "captcha_key") == "demo")
            solved_.insert(target);
        answered = solved_.count(target) > 0;
    }
    // A solved captcha lets its target through from then on.
    if (!answered && failsFor(target, FailureKind::ApiCaptcha)) {
        Result r = error(14, "Captcha needed");
        r.captchaSid = sid;
        return r;
    }
    // Checked in this order: captcha, flood, denied group, then the person-level errors, so an
    // earlier failure hides the later ones for the same target.
    if (failsFor(target, FailureKind::ApiFlood))
        return error(9, "Flood control");
    const bool groupContent = method.rfind("photos.", 0) == 0 || method.rfind("board.", 0) == 0;
    if (groupContent && failsFor(target, FailureKind::ApiGroupDenied))
        return error(203, "Access to group denied: access to the group is denied");
    // Deleted and private profile errors apply only to photos methods aimed at a person.
    if (method.rfind("photos.", 0) == 0 && target.rfind("id", 0) == 0) {
        if (failsFor(target, FailureKind::ApiUserDeleted))
            return error(18, "User was deleted or banned");
        if (failsFor(target, FailureKind::ApiProfilePrivate))
            return error(30, "This profile is private");
    }

    const Methods m(community_, now);
    if (method == "utils.resolveScreenName")
        return m.resolveScreenName(params);
    if (method == "groups.getById")
        return m.groupsGetById(params);
    if (method == "photos.getAlbums")
        return m.photosGetAlbums(params);
    if (method == "users.get")
        return m.usersGet(params);
    if (method == "board.getTopics")
        return m.boardGetTopics(params);
    if (method == "board.getComments") {
        const int topic = m.topic(params);
        if (topic < 0)
            return invalid("group_id or topic_id is invalid");
        if (fails_(target, FailureKind::ApiDeleted))
            return error(15, "Access denied: topic is deleted");
        return m.boardGetComments(params, topic);
    }
    if (method == "photos.getComments") {
        int album = 0, photo = 0;
        if (!m.photo(params, album, photo))
            return invalid("owner_id or photo_id is invalid");
        if (fails_(target, FailureKind::ApiPrivate))
            return error(15, "Access denied");
        return m.photosGetComments(params, album, photo);
    }
    // Only photos.get and photos.getAllComments reach this point, and both need a known album; a
    // private album gives error 200 for the first and 15 for the second.
    const int album = m.album(params);
    if (album < 0)
        return invalid("owner_id or album_id is invalid");
    if (method == "photos.get")
        return fails_(target, FailureKind::ApiPrivate) ? error(200, "Access denied") : m.photosGet(params, album);
    return fails_(target, FailureKind::ApiPrivate) ? error(15, "Access denied") : m.photosGetAllComments(params, album);
}

// The script is turned into a list of calls; single means it returns one call's result, so the
// answer is that value rather than an array. Each call goes through call, the same as a direct
// request, but the rate and the served count are charged only once for the whole script.
Result Api::execute(const ApiParams &params, long long now) {
    std::vector<ApiCall> calls;
    bool single = false;
    std::string reason;
    const std::string code = param(params, "code");
    if (code.empty())
        return invalid("code is undefined");
    if (!readExecuteCode(code, calls, single, reason))
        return error(12, "Unable to compile code: " + reason);
    if (calls.size() > kMaxExecuteCalls)
        return error(12, "Unable to compile code: too many API calls (" + std::to_string(calls.size()) + "), at most " +
                             std::to_string(kMaxExecuteCalls));
    std::vector<std::string> answers, errors;
    for (ApiCall &c : calls) {
        // The captcha of an inner call is the whole request's, so that the client can answer it.
        if (params.count("captcha_sid") && params.count("captcha_key")) {
            c.params["captcha_sid"] = param(params, "captcha_sid");
            c.params["captcha_key"] = param(params, "captcha_key");
        }
        Result r = call(c.method, c.params, now);
        // A captcha or flood error ends the whole script and becomes the request's own error, so
        // the client can answer or wait; any other error leaves false in that call's place and an
        // entry in errors.
        if (r.code == 14 || r.code == 9)
            return r;
        if (r.code != 0) {
            answers.emplace_back("false");
            errors.push_back("{\"method\":" + jsonString(c.method) + ",\"error_code\":" + std::to_string(r.code) +
                             ",\"error_msg\":" + jsonString(r.message) + "}");
        } else {
            answers.push_back(r.json);
        }
    }
    Result r = ok(single ? answers.front() : list(answers));
    if (!errors.empty())
        r.message = list(errors); // carried to the answer as execute_errors
    return r;
}

std::string Api::answer(const std::string &method, const ApiParams &params, const std::string &host, long long nowMs) {
    // nowMs drives the rate limit in milliseconds, while the methods get whole seconds.
    const long long now = nowMs / 1000;
    Result r;
    const std::string token = param(params, "access_token");
    // The token checks come first, in order: missing, wrong, then a missing version.
    if (token.empty())
        r = error(5, "User authorization failed: no access_token passed.");
    else if (token != community_.options().apiToken)
        r = error(5, "User authorization failed: invalid access_token (4).");
    else if (param(params, "v").empty())
        r = error(8, "Invalid request: v (version) is required");
    if (r.code == 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        // recent_ keeps the admissions of the last second: with a rate of 3, requests at 0, 100
        // and 200 ms pass, one at 900 is refused, and one at 1000 passes because the one at 0 is
        // dropped.
        while (!recent_.empty() && recent_.front() <= nowMs - 1000)
            recent_.pop_front();
        const int revokedAfter = community_.options().apiTokenRevokedAfter;
        // Once the served count reaches a positive limit, every later request gets the
        // expired-token error. Refused requests add neither to recent_ nor to served_.
        if (revokedAfter > 0 && served_ >= revokedAfter) {
            r = error(5, "User authorization failed: access_token has expired.");
        } else if (static_cast<int>(recent_.size()) >= community_.options().apiRate) {
            r = error(6, "Too many requests per second");
        } else {
            recent_.push_back(nowMs);
            ++served_;
        }
    }
    if (r.code == 0)
        r = method == "execute" ? execute(params, now) : call(method, params, now);

    if (r.code == 0) {
        // execute_errors is added only when at least one inner call failed.
        std::string json = "{\"response\":" + r.json;
        if (!r.message.empty())
            json += ",\"execute_errors\":" + r.message;
        return json + "}\n";
    }
    // The error echoes the method, an oauth flag and every parameter except access_token, so the
    // token never appears in an error body.
    std::vector<std::string> echoed = {"{\"key\":\"method\",\"value\":" + jsonString(method) + "}",
                                       "{\"key\":\"oauth\",\"value\":\"1\"}"};
    for (const auto &[key, value] : params)
        if (key != "access_token")
            echoed.push_back("{\"key\":" + jsonString(key) + ",\"value\":" + jsonString(value) + "}");
    std::string json = "{\"error\":{\"error_code\":" + std::to_string(r.code) +
                       ",\"error_msg\":" + jsonString(r.message) + ",\"request_params\":" + list(echoed);
    // The captcha image address is built from the host the request was sent to, with the same sid
    // the client must send back.
    if (!r.captchaSid.empty())
        json += ",\"captcha_sid\":" + jsonString(r.captchaSid) +
                ",\"captcha_img\":" + jsonString("http://" + host + "/captcha.php?sid=" + r.captchaSid + "&s=1");
    return json + "}}\n";
}

} // namespace demo
