#pragma once

// A small HTTP server on 127.0.0.1 in a thread of the test, for pages that the demo site does
// not have: error statuses, slow answers, media, scroll boxes, request counting.

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace quorrel::test {

class LocalServer {
public:
    LocalServer();
    ~LocalServer();

    int port() const { return port_; }
    std::string base() const; // "http://127.0.0.1:PORT/"

    // Serves html (UTF-8) at the path; "(?:http://[^/]+)?" in front lets a proxy's absolute
    // request line reach the same page.
    void page(const std::string &path, const std::string &html);
    // Hits per path so far.
    int hits(const std::string &path) const;
    // The request headers of the last hit of a path.
    httplib::Headers lastHeaders(const std::string &path) const;

    httplib::Server &server() { return server_; }
    // Answers after the server stops or after the given milliseconds, whichever comes first.
    void slowPage(const std::string &path, int delayMs);
    void count(const httplib::Request &request);

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = -1;
    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::map<std::string, int> hits_;
    std::map<std::string, httplib::Headers> headers_;
};

// The path of a request with a proxy's absolute form ("http://host:port/path") cut down.
std::string PathOf(const httplib::Request &request);

} // namespace quorrel::test
