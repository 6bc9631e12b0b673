#pragma once

// The city a commenter gives on the public profile page, fetched without signing in.

#include "core/Host.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorrel {

struct FetchedPage {
    std::string body;        // as the site sent it
    std::string contentType; // the Content-Type header, "" when unknown
};

// A plain HTTP GET. The window adapts its own HTTP client (redirects, cookies, proxy) to this.
class PageFetcher {
public:
    virtual ~PageFetcher() = default;
    // The page, or nothing on any failure: no connection, an error status, a time-out.
    virtual std::optional<FetchedPage> get(const std::string &url) = 0;
};

// The profile page of a profile name ("id" + author id): the site's base address followed by
// the name without its double quotes, percent-encoded wherever it is not a plain path
// character, so that no name can reach another host, path or query.
std::string ProfileAddress(std::string_view profileName);

// The page as Windows-1251 text: decoded by the charset the Content-Type names; without one,
// as UTF-8 when the bytes are valid UTF-8, else taken as Windows-1251 already.
std::string PageTextCp1251(const FetchedPage &page);

// The pause after a profile fetch: delay × 1.5, halves rounded to the even neighbour
// (500 gives 750, 201 gives 302).
int CityPauseMs(int delayMs);

class CityLookup {
public:
    // delayMs is asked at every fetch: the user may change the delay during a pass.
    CityLookup(PageFetcher &fetcher, MessagePump &pump, std::function<int()> delayMs);

    // The city of the profile page, "" when the page cannot be fetched or names none. Every
    // fetch, failed or not, is followed by the pause and by handling the queued messages.
    std::string LookupCity(std::string_view profileName);

private:
    PageFetcher &fetcher_;
    MessagePump &pump_;
    std::function<int()> delayMs_;
};

} // namespace quorrel
