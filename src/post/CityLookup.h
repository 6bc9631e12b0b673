#pragma once

// The city a commenter gives on the public profile page, fetched without signing in.

#include "core/Host.h"
#include "core/SettingLimits.h"

#include <QtGlobal>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorrel {

struct FetchedPage {
    std::string body;        // as the site sent it
    std::string contentType; // the Content-Type header, "" when unknown
    int status = 200;        // the HTTP status the page came with
};

// A plain HTTP GET. The window adapts its own HTTP client (redirects, cookies, proxy) to this.
class PageFetcher {
public:
    virtual ~PageFetcher() = default;
    // The page that came back, error statuses included (an error page says what went wrong);
    // nothing when no reply came: no connection, a time-out.
    virtual std::optional<FetchedPage> get(const std::string &url) = 0;
};

// The pause every copy of a run keeps while the site pushes back (a captcha, too many
// requests), shared through the store. Either call may throw; a failure counts as no pause.
class SitePauseRecord {
public:
    virtual ~SitePauseRecord() = default;
    // Milliseconds since the epoch; 0 when none.
    virtual qint64 pausedUntil() = 0;
    virtual void pauseUntil(qint64 msSinceEpoch) = 0;
};

// How hard one profile is tried, so that a site that keeps refusing cannot hold a run forever.
struct ProfileRetryLimits {
    int attempts = 3;        // fetches of one profile in all
    int retryPauseMs = 2000; // before a profile whose page was not a profile page is fetched again
    // When the site pushes back: doubled at each repeat, up to kSitePauseCapFactor times it.
    int sitePauseMs = kDefaultSitePauseMs;
    int sitePauses = 6; // push-back pauses of one pass; beyond them a push-back fails at once
};

// The profile page of a profile name (UTF-8: "id" + author id, or a short name): the site's base
// address followed by the name without its double quotes, percent-encoded wherever it is not a
// plain path character, so that no name can reach another host, path or query.
std::string ProfileAddress(std::string_view profileName);

// The profile name of a comment's author id as the harvest stores it: a number is "id" + the
// number; a profile address ("id123", a short name) is the name itself.
std::string ProfileNameOf(std::string_view authorId);

// The page as UTF-8 text: decoded by the charset the Content-Type names; without one, taken as
// UTF-8 when the bytes are valid UTF-8, else as Windows-1251.
std::string PageTextUtf8(const FetchedPage &page);

// The pause after a profile fetch: delay × 1.5, halves rounded to the even neighbour
// (500 gives 750, 201 gives 302).
int CityPauseMs(int delayMs);

// What a look-up found.
struct CityAnswer {
    bool read = false;   // the profile page was read
    std::string city;    // the city (UTF-8, as the site gives it); "" when the profile names none
    std::string problem; // why the page was not read, Windows-1251; empty when it was
};

class CityLookup {
public:
    // delayMs is asked at every fetch: the user may change the delay during a pass.
    CityLookup(PageFetcher &fetcher, MessagePump &pump, std::function<int()> delayMs);

    // Where the push-back pause is shared with the other copies (none: this look-up's own) and
    // how hard a profile is tried.
    void setRetries(SitePauseRecord *shared, const ProfileRetryLimits &limits);
    // A new pass: its push-back pauses counted afresh.
    void beginPass();

    // The city of the profile page. A page that is not a profile page is fetched again (after
    // the site's pause when it pushed back) up to the limit; then the answer says why it was
    // not read. Every fetch is followed by the pause and by handling the queued messages; the
    // waits keep handling them and end early once stop says so.
    CityAnswer lookupCity(std::string_view profileName, const StopFlag *stop = nullptr);

private:
    void wait(qint64 milliseconds, const StopFlag *stop);
    void waitOutSharedPause(const StopFlag *stop);

    PageFetcher &fetcher_;
    MessagePump &pump_;
    std::function<int()> delayMs_;
    SitePauseRecord *shared_ = nullptr;
    ProfileRetryLimits limits_;
    int pushBacks_ = 0; // in a row, for the doubling
    int pausesInPass_ = 0;
    qint64 waitedUntil_ = 0; // the latest pause already waited out
};

} // namespace quorrel
