/*
 * Turns the demo site's command-line arguments into a SiteOptions value. Bare flags set booleans,
 * and valued options go through a table of setters that check ranges and allowed words; each
 * --fail string becomes a Failure record. Any bad argument throws UsageError with a one-line
 * reason, so parsing stops at the first problem. Once every argument is read, a community address
 * is built from the variant and number unless one was given. The file also looks up a configured
 * failure, says which paths belong to other pages of the site, and holds the usage text.
 */
#include "SiteOptions.h"

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>
#include <type_traits>

namespace demo {
namespace {

// Accepts only plain decimal digits. This rejects an empty text, a sign and spaces before strtoull
// sees them, since strtoull would skip leading blanks and wrap a "-1". For example, "70000" for
// --port, whose range is 0 to 65535, throws the range message.
long long parseNumber(const std::string &name, const std::string &text, long long low, long long high) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        throw UsageError("--" + name + " needs a whole number, got \"" + text + "\"");
    // errno is cleared first so that an ERANGE left by an earlier call is not taken for this one.
    // On overflow, as with a 25-digit text, strtoull returns its maximum and sets ERANGE.
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    // The comparison is unsigned. Every bound passed in this file is non-negative, so the casts
    // keep their values.
    if (errno == ERANGE || value < static_cast<unsigned long long>(low) ||
        value > static_cast<unsigned long long>(high))
        throw UsageError("--" + name + " must lie between " + std::to_string(low) + " and " + std::to_string(high) +
                         ", got " + text);
    return static_cast<long long>(value);
}

// Reads TARGET:KIND or TARGET:KIND:N. For example, "/album-1_100:slow:3" gives target
// "album-1_100", kind Slow and times 3, and "club1:redesign" gives times 0, which means every
// request.
Failure parseFailure(const std::string &text) {
    static const std::map<std::string, FailureKind> kinds = {
        {"status500", FailureKind::Status500},
        {"noloadmore", FailureKind::NoLoadMore},
        {"stuckportion", FailureKind::StuckPortion},
        {"slow", FailureKind::Slow},
        {"captcha", FailureKind::Captcha},
        {"ratelimit", FailureKind::RateLimit},
        {"driftentries", FailureKind::DriftEntries},
        {"driftfields", FailureKind::DriftFields},
        {"redesign", FailureKind::Redesign},
        {"scriptcaptcha", FailureKind::CaptchaWord},
        {"apicaptcha", FailureKind::ApiCaptcha},
        {"apiprivate", FailureKind::ApiPrivate},
        {"apideleted", FailureKind::ApiDeleted},
        {"apiflood", FailureKind::ApiFlood},
        {"apiuserdeleted", FailureKind::ApiUserDeleted},
        {"apiprofileprivate", FailureKind::ApiProfilePrivate},
        {"apigroupdenied", FailureKind::ApiGroupDenied},
    };
    const std::size_t colon = text.find(':');
    // A colon at position 0 would leave an empty target, so it is refused along with a missing
    // colon.
    if (colon == std::string::npos || colon == 0)
        throw UsageError("--fail needs TARGET:KIND or TARGET:KIND:N, got \"" + text + "\"");
    std::string kindText = text.substr(colon + 1);
    int times = 0;
    // A second colon splits off the count. N starts at 1 because 0 already means "every request",
    // which is had by leaving N off. The count is parsed before the kind is checked, so a bad
    // count is reported first.
    if (const std::size_t second = kindText.find(':'); second != std::string::npos) {
        times = static_cast<int>(parseNumber("fail", kindText.substr(second + 1), 1, 1000000));
        kindText.erase(second);
    }
    const auto kind = kinds.find(kindText);
    if (kind == kinds.end())
        throw UsageError("--fail kind must be status500, noloadmore, stuckportion, slow, captcha, ratelimit, "
                         "driftentries, driftfields, redesign, scriptcaptcha, apicaptcha, apiprivate, "
                         "apideleted, apiflood, apiuserdeleted, apiprofileprivate or apigroupdenied, got \"" +
                         kindText + "\"");
    // The target is everything before the first colon. A leading slash is dropped so that "/club1"
    // and "club1" match the same request paths, which are compared without their slash. The target
    // has at least one character here because the colon lies beyond position 0.
    std::string target = text.substr(0, colon);
    if (target.front() == '/')
        target.erase(0, 1);
    return {target, kind->second, times};
}

// The only characters a --group-name may hold.
bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

// rfind starting at position 0 can only match at the very start, so this is a prefix test.
bool startsWith(const std::string &text, const char *prefix) { return text.rfind(prefix, 0) == 0; }

} // namespace

// Group breaks out of the switch and falls to "club". A value outside the three named cases gets
// "club" too.
const char *addressPrefix(GroupVariant variant) {
    switch (variant) {
    case GroupVariant::Group:
        break;
    case GroupVariant::Public:
        return "public";
    case GroupVariant::Event:
        return "event";
    }
    return "club";
}

// Returns the first match in the order the failures were given. When the same target and kind are
// repeated, only the first entry and its count are ever used.
const Failure *SiteOptions::failure(const std::string &target, FailureKind kind) const {
    for (const Failure &f : failures)
        if (f.kind == kind && f.target == target)
            return &f;
    return nullptr;
}

// Fixed names and prefixes are reserved, plus "id" followed only by digits. For example, "album7"
// and "id1001" are reserved, while "id" alone and "idx" are not.
bool isReservedPath(const std::string &path) {
    if (path == "login.php" || path == "captcha.php" || path == "method" || startsWith(path, "_demo") ||
        startsWith(path, "album") || startsWith(path, "board") || startsWith(path, "topic-") ||
        startsWith(path, "photo-"))
        return true;
    return startsWith(path, "id") && path.size() > 2 && path.find_first_not_of("0123456789", 2) == std::string::npos;
}

SiteOptions parseSiteOptions(const std::vector<std::string> &args) {
    SiteOptions o;
    using Setter = std::function<void(const std::string &name, const std::string &value)>;
    // Builds a Setter that writes through a reference to a field of o. The field's own type,
    // whether int, uint64_t or long, comes from decltype and receives the cast long long. The
    // setters refer to o, so they are only used while this function runs.
    const auto number = [](auto &field, long long low, long long high) {
        return Setter([&field, low, high](const std::string &name, const std::string &value) {
            field = static_cast<std::remove_reference_t<decltype(field)>>(parseNumber(name, value, low, high));
        });
    };
    // Keys are option names without their leading "--".
    const std::map<std::string, Setter> valued = {
        {"port", number(o.port, 0, 65535)},
        {"seed", number(o.seed, 0, 4000000000000000000LL)},
        {"albums", number(o.albums, 0, 100000)},
        {"topics", number(o.topics, 0, 100000)},
        {"comments", number(o.comments, 0, 999999)},
        {"posts", number(o.posts, 0, 999999)},
        {"users", number(o.users, 1, 999999)},
        {"portion", number(o.portion, 1, 100000)},
        {"portion-delay-ms", number(o.portionDelayMs, 0, 600000)},
        {"slow-ms", number(o.slowMs, 0, 3600000)},
        {"api-rate", number(o.apiRate, 1, 100000)},
        {"address-limit", number(o.addressLimit, 0, 1000000)},
        {"api-token-revoked-after", number(o.apiTokenRevokedAfter, 1, 1000000000)},
        {"api-order",
         [&o](const std::string &, const std::string &value) {
             if (value != "normal" && value != "reversed")
                 throw UsageError("--api-order must be normal or reversed, got \"" + value + "\"");
             o.apiOrderReversed = value == "reversed";
         }},
        {"api-token",
         [&o](const std::string &name, const std::string &value) {
             // An empty token is refused.
             if (value.empty())
                 throw UsageError("--" + name + " needs a non-empty token");
             o.apiToken = value;
         }},
        {"group-id", number(o.groupId, 1, 2000000000)},
        {"group-name",
         [&o](const std::string &, const std::string &value) {
             // Characters are checked before emptiness and reserved paths. A name like "board5"
             // passes the character test but is refused as another page's path.
             for (char c : value)
                 if (!isNameCharacter(c))
                     throw UsageError("--group-name takes Latin letters, digits, \"_\" and \".\" only");
             if (value.empty() || isReservedPath(value))
                 throw UsageError("--group-name \"" + value + "\" is empty or names another page of the site");
             o.groupName = value;
         }},
        {"group-variant",
         [&o](const std::string &, const std::string &value) {
             if (value == "group")
                 o.variant = GroupVariant::Group;
             else if (value == "public")
                 o.variant = GroupVariant::Public;
             else if (value == "event")
                 o.variant = GroupVariant::Event;
             else
                 throw UsageError("--group-variant must be group, public or event, got \"" + value + "\"");
         }},
        {"login", [&o](const std::string &, const std::string &value) { o.login = value; }},
        {"password", [&o](const std::string &, const std::string &value) { o.password = value; }},
        {"fail", [&o](const std::string &, const std::string &value) { o.failures.push_back(parseFailure(value)); }},
    };
    // Each flag only ever sets its boolean to true; none takes a value.
    const std::map<std::string, bool *> flags = {{"closed", &o.closed},
                                                 {"log", &o.log},
                                                 {"dump", &o.dump},
                                                 {"help", &o.help},
                                                 {"unicode-comments", &o.unicodeComments}};

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        // "-h" is the only short form accepted.
        if (arg == "-h") {
            o.help = true;
            continue;
        }
        if (!startsWith(arg, "--"))
            throw UsageError("unexpected argument \"" + arg + "\"");
        std::string name = arg.substr(2);
        std::string value;
        bool hasValue = false;
        // Splits at the first '=', so a value may itself contain '='. "--seed=" yields an empty
        // value with hasValue set, which parseNumber then rejects.
        if (const std::size_t eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.erase(eq);
            hasValue = true;
        }
        // Flags are matched first, so "--closed=yes" is refused rather than treated as an unknown
        // option.
        if (const auto flag = flags.find(name); flag != flags.end()) {
            if (hasValue)
                throw UsageError("--" + name + " takes no value");
            *flag->second = true;
            continue;
        }
        const auto setter = valued.find(name);
        if (setter == valued.end())
            throw UsageError("unknown option \"" + arg + "\"");
        // Without '=', the next argument is taken as the value even if it starts with "--". For
        // example, "--login --closed" sets the login to "--closed".
        if (!hasValue) {
            if (i + 1 >= args.size())
                throw UsageError("--" + name + " needs a value");
            value = args[++i];
        }
        // Options take effect in the order given, so a repeated option overwrites the earlier one,
        // except --fail, which appends.
        setter->second(name, value);
    }
    // Derived after the loop so that the final variant and number are used whatever their order on
    // the line. For example, "--group-variant public --group-id 7" gives "public7". A name given
    // explicitly is kept as is.
    if (o.groupName.empty())
        o.groupName = addressPrefix(o.variant) + std::to_string(o.groupId);
    return o;
}

const char *usageText() {
    return R"(Usage: quorrel-demo-site [options]
Serves a generated community on 127.0.0.1 in the markup the program reads. The first line of
output is the port. SIGTERM or SIGINT stop it.

  --port N              port to listen on; 0 (default) picks a free one
  --seed N              seed of the generated content (default 1)
  --albums N            albums (default 7); with two or more, the last one has no comments
  --topics N            topics (default 6); with two or more, the last one has no posts and
                        the first one is linked twice on the board
  --comments N          comments per album (default 12)
  --posts N             posts per topic (default 12)
  --users N             commenters the comments and posts are spread over (default 24)
  --portion N           items per portion of every long list (default 5)
  --portion-delay-ms N  time a further portion takes to arrive (default 300)
  --group-id N          the community's number (default 1)
  --group-name NAME     the community's address (default club<group-id>, public<group-id> or
                        event<group-id> as the variant)
  --group-variant V     group (default), public or event: the community's type in the API
                        and its numbered address; a public page's blocks have ids of their
                        own, an event's page is marked up as a group's
  --closed              albums and topics are shown to a signed-in browser only
  --login TEXT          sign-in name that login.php accepts (default demo@example.com)
  --password TEXT       password that login.php accepts (default demo)
  --fail TARGET:KIND[:N] a failure (repeatable). TARGET is a page path such as album-1_100,
                        topic-1_200, albums-1, board1, club1 or id1001; KIND is one of
                          status500     the target's pages and portions answer 500
                          noloadmore    the target's list page has no load-more element
                          stuckportion  the target's further portions are never answered
                          slow          the target's pages answer after --slow-ms
                          captcha       the target's pages are a captcha form instead
                          ratelimit     the target's pages and portions answer 429
                          driftentries  the entries of the target's list page (an album's
                                        comments, a topic's posts) come in unknown markup,
                                        without their identifiers; further portions as usual
                          driftfields   the same entries keep their identifiers, but their
                                        date, text and author come in unknown markup
                          redesign      the community page comes in another markup: no
                                        page frame, no album or topic block
                          scriptcaptcha the target's pages are served as usual with a
                                        script that mentions "captcha" and "challenge"
                          apicaptcha    the API's methods about the target answer error 14
                                        (captcha_sid, captcha_img) until a request carries
                                        that captcha_sid and captcha_key=demo
                          apiprivate    the album's API methods answer as for a private
                                        album (photos.get 200, its comments 15)
                          apideleted    board.getComments on the topic answers as for a
                                        deleted topic (error 15)
                          apiflood      the API's methods about the target answer error 9
                          apiuserdeleted    the photos methods on an album of the person
                                        id<N> answer error 18 (deleted or banned)
                          apiprofileprivate the same with error 30 (profile private)
                          apigroupdenied the target's photos and board methods answer
                                        error 203, as a closed group to a non-member
                        With N, only the target's first N requests fail; then it serves
                        normally. An API method's target is the album (album-1_100) or topic
                        (topic-1_200) it reads, board1 for board.getTopics, albums-1 for
                        photos.getAlbums, the group name for the group's methods, id<N> of
                        the first user of users.get; the target "api" stands for all of them.
  --slow-ms N           delay of a slow page (default 20000)
  --api-token TOKEN     the one access_token that /method/<name> accepts (default
                        demo-token); any other, or none, answers error 5
  --api-rate N          API requests a second per token (default 3); error 6 beyond
  --api-token-revoked-after N
                        the token is refused (error 5) once N API requests were served
  --api-order O         normal (default): board.getComments, photos.getComments with sort=asc
                        (the default) and photos.getAllComments answer oldest first;
                        reversed: newest first, and sort=desc oldest first
  --address-limit N     page requests (pages and their portions, not the API, pictures,
                        scripts or styles) that one client address may make within any one
                        second; beyond them the page answers 429 as with ratelimit. 0 (the
                        default): no limit
  --unicode-comments    text beyond Windows-1251, on the pages and in the API alike: an
                        emoji in the first album's first comment and the first topic's
                        first post, Latin letters with diacritics in the album's ninth
                        comment and the topic's second post, and the first user (their
                        author) named «Jiří Dvořák», of «Český Krumlov»
  --log                 one line per request on standard error
  --dump                print the catalogue (JSON) and exit
  --help                this text
)";
}

} // namespace demo
