/*
 * Runs a small HTTP server on loopback in its own thread and records, under one mutex, hits and
 * the last request headers per path. The constructor binds a port before starting the listening
 * thread, so port() and base() are usable as soon as construction returns. Handlers run on the
 * server's threads and call count, while tests read hits and lastHeaders from their own thread.
 * The destructor raises stopping_ and notifies before stopping the server, so slowPage handlers
 * return at once instead of holding the join for their full delay.
 */
#include "LocalServer.h"

#include <chrono>

namespace quorrel::test {

std::string PathOf(const httplib::Request &request) {
    const std::string &path = request.path;
    if (path.rfind("http://", 0) == 0) {
        const std::size_t slash = path.find('/', 7);
        return slash == std::string::npos ? "/" : path.substr(slash);
    }
    return path;
}

LocalServer::LocalServer() {
    // One request per connection: a connection the browser keeps open would hold the stop.
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
}

LocalServer::~LocalServer() {
    {
        // The flag is set under the mutex that the waiting handlers hold, so a handler cannot
        // check the predicate and then miss the notification.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
    server_.stop();
    thread_.join();
}

std::string LocalServer::base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

void LocalServer::count(const httplib::Request &request) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string path = PathOf(request);
    ++hits_[path];
    headers_[path] = request.headers;
}

void LocalServer::page(const std::string &path, const std::string &html) {
    // The path is used as a regular expression behind an optional scheme-and-host prefix, so both
    // origin-form and absolute-form requests match. The html is captured by value.
    server_.Get("(?:http://[^/]+)?" + path, [this, html](const httplib::Request &request, httplib::Response &response) {
        count(request);
        response.set_content(html, "text/html; charset=utf-8");
    });
}

void LocalServer::slowPage(const std::string &path, int delayMs) {
    // No absolute-form prefix is added here, unlike page, so only origin-form requests reach this
    // handler.
    server_.Get(path, [this, delayMs](const httplib::Request &request, httplib::Response &response) {
        count(request);
        std::unique_lock<std::mutex> lock(mutex_);
        // wait_for releases the mutex while it waits, so count and the readers still run. The
        // predicate also catches a stop that was raised before the wait began.
        stopped_.wait_for(lock, std::chrono::milliseconds(delayMs), [this] { return stopping_; });
        response.set_content("<html><body>late</body></html>", "text/html");
    });
}

// Keys are paths in PathOf form; a path never hit gives 0.
int LocalServer::hits(const std::string &path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = hits_.find(path);
    return it == hits_.end() ? 0 : it->second;
}

// Returns a copy, so the caller reads the headers without holding the lock.
httplib::Headers LocalServer::lastHeaders(const std::string &path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = headers_.find(path);
    return it == headers_.end() ? httplib::Headers() : it->second;
}

} // namespace quorrel::test
