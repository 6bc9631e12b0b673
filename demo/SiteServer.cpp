#include "SiteServer.h"

#include "AddressLimit.h"
#include "Api.h"
#include "Catalogue.h"
#include "Community.h"
#include "Markup.h"
#include "Pages.h"
#include "Random.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>

namespace demo {
namespace {

const char kHtml[] = "text/html; charset=utf-8";
const char kJson[] = "application/json; charset=utf-8";
const char kSessionCookie[] = "remixsid";
// The captcha's picture, for the pages' check and the API's error 14 alike: a 1x1 GIF, since no
// one is meant to read it; the answer is always "demo".
const char kCaptchaPicture[] = "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00"
                               "\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
                               "D\x01\x00;";

// Enough workers for several browsers, each holding a few keep-alive connections and perhaps a
// portion that never comes.
const std::size_t kWorkers = 64;
// A portion that never arrives still lets its worker go after this long.
const int kStuckLimitMs = 30 * 60 * 1000;
// A request through a proxy names the whole address ("http://site.test:PORT/club1"), as HTTP
// asks of a request to a proxy; the routes take it as well as the bare path.
const char kOrigin[] = "(?:https?://[^/]+)?";

// The path of a request target in either form: "/club1" for "http://site.test:8080/club1" too.
std::string originPath(const std::string &target) {
    std::size_t start = 0;
    if (target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0)
        start = target.find('/', target.find("//") + 2);
    return start == std::string::npos || start >= target.size() ? std::string("/") : target.substr(start);
}

// Pictures, scripts, styles and icons: what a browser fetches alongside a page, which a site
// does not hold against its visitor's page limit.
bool isStaticFile(const std::string &path) {
    static const char *const extensions[] = {".jpg", ".jpeg", ".png", ".gif", ".webp", ".svg", ".ico", ".js", ".css"};
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return false;
    const std::string extension = path.substr(dot);
    for (const char *known : extensions)
        if (extension == known)
            return true;
    return false;
}

// The requests --address-limit counts: pages and the portions they ask for. Not the captcha's
// picture and other static files, and not the catalogue, which is the tests' view of the site.
bool countsAsPage(const std::string &path) {
    return path != "captcha.php" && path != "_demo/catalogue" && !isStaticFile(path);
}

long long monotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string sessionToken(const SiteOptions &o) {
    std::uint64_t h = scramble(o.seed);
    for (char c : o.login + '\n' + o.password)
        h = scramble(h ^ static_cast<unsigned char>(c));
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 16; ++i, h >>= 4)
        token += digits[h & 15];
    return token;
}

bool hasCookie(const httplib::Request &req, const std::string &name, const std::string &value) {
    const std::string wanted = name + "=" + value;
    for (std::size_t i = 0; i < req.get_header_value_count("Cookie"); ++i) {
        const std::string header = req.get_header_value("Cookie", i);
        std::size_t start = 0;
        while (start <= header.size()) {
            std::size_t end = header.find(';', start);
            if (end == std::string::npos)
                end = header.size();
            std::string pair = header.substr(start, end - start);
            pair.erase(0, pair.find_first_not_of(' '));
            pair.erase(pair.find_last_not_of(' ') + 1);
            if (pair == wanted)
                return true;
            start = end + 1;
        }
    }
    return false;
}

} // namespace

struct SiteServer::State {
    explicit State(SiteOptions options)
        : community(std::move(options)),
          pages(community),
          api(community, [this](const std::string &target, FailureKind kind) { return fails(target, kind); }),
          token(sessionToken(community.options())),
          addressLimit(community.options().addressLimit) {}

    const SiteOptions &options() const { return community.options(); }

    // Whether the failure of the kind set for the target hits this request: every one, or the
    // first so many.
    bool fails(const std::string &target, FailureKind kind) {
        const Failure *f = options().failure(target, kind);
        if (f == nullptr)
            return false;
        if (f->times == 0)
            return true;
        std::lock_guard<std::mutex> lock(mutex);
        int &hits = failed[f];
        if (hits >= f->times)
            return false;
        ++hits;
        return true;
    }

    // Sleeps ms, or less when the server stops. False when it stops.
    bool pause(int ms) {
        std::unique_lock<std::mutex> lock(mutex);
        return !wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
    }

    void handle(const httplib::Request &req, httplib::Response &res);
    void tooManyRequests(httplib::Response &res, bool portion);
    void page(const httplib::Request &req, httplib::Response &res, const std::string &path, const Viewer &viewer);
    void portion(const httplib::Request &req, httplib::Response &res, const Viewer &viewer);
    void signIn(const httplib::Request &req, httplib::Response &res);
    void method(const httplib::Request &req, httplib::Response &res);

    Community community;
    Pages pages;
    Api api;
    std::string token;
    AddressLimit addressLimit;
    httplib::Server server;
    int port = -1;
    std::mutex mutex;
    std::map<const Failure *, int> failed; // requests failed so far, of a failure set for so many
    std::condition_variable wake;
    bool stopping = false;
};

SiteServer::SiteServer(SiteOptions options) : state_(std::make_unique<State>(std::move(options))) {
    State &s = *state_;
    s.server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    // An idle keep-alive connection holds its worker this long, and so delays stopping.
    s.server.set_keep_alive_timeout(1);
    // Only SO_REUSEADDR: the library's default also sets SO_REUSEPORT, with which a second site
    // on a taken port would start and silently share its connections.
    s.server.set_socket_options([](socket_t sock) {
        int on = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    });
    // The API takes its parameters from the address or from a form body alike.
    const auto method = [&s](const httplib::Request &req, httplib::Response &res) {
        res.set_header("Cache-Control", "no-store");
        s.method(req, res);
    };
    s.server.Get(std::string(kOrigin) + "/method/([A-Za-z.]+)", method);
    s.server.Post(std::string(kOrigin) + "/method/([A-Za-z.]+)", method);
    s.server.Get(".*", [&s](const httplib::Request &req, httplib::Response &res) { s.handle(req, res); });
    // The sign-in takes its name and password from a form body only, never from the address,
    // which access logs keep.
    s.server.Post(std::string(kOrigin) + "/login\\.php", [&s](const httplib::Request &req, httplib::Response &res) {
        res.set_header("Cache-Control", "no-store");
        s.signIn(req, res);
    });
    if (s.options().log)
        s.server.set_logger([](const httplib::Request &req, const httplib::Response &res) {
            std::fprintf(stderr, "%d %s %s\n", res.status, req.method.c_str(), req.target.c_str());
        });
}

SiteServer::~SiteServer() = default;

int SiteServer::bind() {
    State &s = *state_;
    if (s.options().port == 0)
        s.port = s.server.bind_to_any_port("127.0.0.1");
    else
        s.port = s.server.bind_to_port("127.0.0.1", s.options().port) ? s.options().port : -1;
    return s.port;
}

bool SiteServer::run() { return state_->port > 0 && state_->server.listen_after_bind(); }

void SiteServer::stop() {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_all();
    state_->server.stop();
}

void SiteServer::State::handle(const httplib::Request &req, httplib::Response &res) {
    res.set_header("Cache-Control", "no-store");
    Viewer viewer;
    viewer.host = req.has_header("Host") ? req.get_header_value("Host") : "127.0.0.1:" + std::to_string(port);
    viewer.signedIn = hasCookie(req, kSessionCookie, token);
    const std::string path = originPath(req.path).substr(1);

    if (countsAsPage(path) && !addressLimit.admit(req.remote_addr, monotonicMs())) {
        tooManyRequests(res, path == "_demo/portion");
        return;
    }
    if (path.empty())
        res.set_content(pages.index(), kHtml);
    else if (path == "login.php")
        res.set_content(pages.signInForm(), kHtml);
    else if (path == "captcha.php")
        res.set_content(std::string(kCaptchaPicture, sizeof kCaptchaPicture - 1), "image/gif");
    else if (path == "_demo/catalogue")
        res.set_content(catalogueJson(community, viewer.host, req.get_param_value("item")), kJson);
    else if (path == "_demo/portion")
        portion(req, res, viewer);
    else
        page(req, res, path, viewer);
}

// The site pushing back: a page saying so, or for a portion the same in JSON.
void SiteServer::State::tooManyRequests(httplib::Response &res, bool portion) {
    res.status = 429;
    res.set_header("Retry-After", "1");
    if (portion)
        res.set_content("{\"error\": \"too many requests\"}\n", kJson);
    else
        res.set_content(pages.tooManyRequests(), kHtml);
}

void SiteServer::State::page(const httplib::Request &req, httplib::Response &res, const std::string &path,
                             const Viewer &viewer) {
    const SiteOptions &o = options();
    if (fails(path, FailureKind::RateLimit)) {
        tooManyRequests(res, false);
        return;
    }
    if (fails(path, FailureKind::Captcha)) {
        res.set_content(pages.captcha(path), kHtml);
        return;
    }
    if (fails(path, FailureKind::Status500)) {
        res.status = 500;
        res.set_content(pages.serverError(), kHtml);
        return;
    }
    if (fails(path, FailureKind::Slow) && !pause(o.slowMs)) {
        res.status = 503;
        return;
    }
    const bool withLoadMore = !fails(path, FailureKind::NoLoadMore);
    const EntryMarkup markup = fails(path, FailureKind::DriftEntries)  ? EntryMarkup::UnknownEntries
                               : fails(path, FailureKind::DriftFields) ? EntryMarkup::UnknownFields
                                                                       : EntryMarkup::Usual;
    const bool hidden = o.closed && !viewer.signedIn;
    const std::string &owner = community.owner();
    const int album = community.albumIndex(path);
    const int topic = community.topicIndex(path);
    const std::string prefix = addressPrefix(o.variant);

    std::string html;
    if ((path == o.groupName || path == prefix + owner) && fails(path, FailureKind::Redesign))
        html = pages.redesignedCommunity();
    else if (path == o.groupName || path == prefix + owner)
        html = pages.community(viewer);
    else if (path == "albums-" + owner)
        html = hidden ? pages.closedCommunity() : pages.albumList(viewer, withLoadMore);
    else if (path == "board" + owner)
        html = hidden ? pages.closedCommunity() : pages.board(viewer, withLoadMore);
    else if (album >= 0 && req.get_param_value("act") == "comments")
        html = hidden ? pages.closedCommunity() : pages.comments(album, viewer, withLoadMore, markup);
    else if (album >= 0)
        html = hidden ? pages.closedCommunity() : pages.album(album);
    else if (topic >= 0)
        html = hidden ? pages.closedCommunity() : pages.topic(topic, viewer, withLoadMore, markup);
    else if (const User *user = community.userAt(path))
        html = pages.profile(*user);
    if (html.empty()) {
        res.status = 404;
        html = pages.notFound();
    } else if (fails(path, FailureKind::CaptchaWord)) {
        html = Pages::withCaptchaScript(html);
    }
    res.set_content(html, kHtml);
}

void SiteServer::State::portion(const httplib::Request &req, httplib::Response &res, const Viewer &viewer) {
    const SiteOptions &o = options();
    const std::string item = req.get_param_value("item");
    const std::string offsetText = req.get_param_value("offset");
    ListKind kind;
    int index = 0;
    bool known = listKindFrom(req.get_param_value("list"), kind);
    if (known && kind == ListKind::Albums)
        known = item == "albums-" + community.owner();
    else if (known && kind == ListKind::Board)
        known = item == "board" + community.owner();
    else if (known && kind == ListKind::Comments)
        known = (index = community.albumIndex(item)) >= 0;
    else if (known && kind == ListKind::Posts)
        known = (index = community.topicIndex(item)) >= 0;
    if (!known || offsetText.empty() || offsetText.size() > 9 ||
        offsetText.find_first_not_of("0123456789") != std::string::npos) {
        res.status = 404;
        res.set_content("{\"error\": \"no such list\"}\n", kJson);
        return;
    }
    if (o.closed && !viewer.signedIn) {
        res.status = 403;
        res.set_content("{\"error\": \"sign in first\"}\n", kJson);
        return;
    }
    if (fails(item, FailureKind::RateLimit)) {
        tooManyRequests(res, true);
        return;
    }
    if (fails(item, FailureKind::Status500)) {
        res.status = 500;
        res.set_content("{\"error\": \"server error\"}\n", kJson);
        return;
    }
    if ((fails(item, FailureKind::StuckPortion) && !pause(kStuckLimitMs)) || !pause(o.portionDelayMs)) {
        res.status = 503;
        return;
    }
    const Portion p = pages.portion(kind, index, std::stoi(offsetText), viewer.host);
    res.set_content("{\"html\": " + jsonString(p.html) + ", \"next\": " + std::to_string(p.next) +
                        ", \"done\": " + (p.done ? "true" : "false") + "}\n",
                    kJson);
}

void SiteServer::State::method(const httplib::Request &req, httplib::Response &res) {
    ApiParams params;
    for (const auto &[key, value] : req.params)
        params.emplace(key, value); // the first of a repeated name counts
    const std::string host = req.has_header("Host") ? req.get_header_value("Host")
                                                    : "127.0.0.1:" + std::to_string(port);
    const long long nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
    res.set_content(api.answer(req.matches[1], params, host, nowMs), kJson);
}

void SiteServer::State::signIn(const httplib::Request &req, httplib::Response &res) {
    // The fields of the form body (the library reads them into the parameters); a request with
    // fields in its address as well is refused, so that the address never counts.
    std::string login, password;
    if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0 &&
        req.target.find('?') == std::string::npos) {
        login = req.get_param_value("email");
        password = req.get_param_value("pass");
    }
    const bool accepted = !login.empty() && login == options().login && password == options().password;
    if (accepted)
        res.set_header("Set-Cookie", std::string(kSessionCookie) + "=" + token + "; Path=/; HttpOnly");
    res.set_content(pages.signIn(accepted, login), kHtml);
}

} // namespace demo
