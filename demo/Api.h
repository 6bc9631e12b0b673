#pragma once

// The site's public JSON API (/method/<name>, version 5.199) over the same community the pages
// show: the same ids, titles, image addresses, authors, cities and texts, with dates as unixtime.
// It checks the access token, limits the requests a second and plays the API's failures.

#include "Community.h"
#include "ExecuteCode.h"

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace demo {

class Api {
public:
    // Whether the failure of the kind set for the target hits this request (the site's count of
    // a failure set for its first N requests included).
    using FailureCheck = std::function<bool(const std::string &target, FailureKind kind)>;

    Api(const Community &community, FailureCheck fails);

    // The JSON body answering a call: {"response": ...} or {"error": {...}}. host is the
    // "host:port" the client addressed; nowMs the request's time (milliseconds since the epoch).
    std::string answer(const std::string &method, const ApiParams &params, const std::string &host, long long nowMs);

    struct Result;

private:
    Result call(const std::string &method, const ApiParams &params, long long now);
    Result execute(const ApiParams &params, long long now);
    std::string targetOf(const std::string &method, const ApiParams &params) const;
    bool failsFor(const std::string &target, FailureKind kind) const;

    const Community &community_;
    FailureCheck fails_;
    std::mutex mutex_;
    std::deque<long long> recent_; // times of the requests of the last second
    std::set<std::string> solved_; // targets whose captcha was answered
    int served_ = 0;               // requests answered with the token so far
};

} // namespace demo
