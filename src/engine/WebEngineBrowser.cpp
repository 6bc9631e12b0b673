#include "engine/WebEngineBrowser.h"

#include "core/Process.h"
#include "engine/PageScripts.h"
#include "site/MessageWait.h"
#include "text/Cp1251.h"
#include "text/Error.h"

#include <QCursor>
#include <QEvent>
#include <QNetworkCookie>
#include <QTimer>
#include <QVariantMap>
#include <QWebEngineCookieStore>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace quorrel {
namespace {

// Pages load without images, videos and sounds: the many page loads of a run stay short.
class MediaFilter : public QWebEngineUrlRequestInterceptor {
public:
    void interceptRequest(QWebEngineUrlRequestInfo &info) override {
        switch (info.resourceType()) {
        case QWebEngineUrlRequestInfo::ResourceTypeImage:
        case QWebEngineUrlRequestInfo::ResourceTypeMedia:
        case QWebEngineUrlRequestInfo::ResourceTypeFavicon:
        case QWebEngineUrlRequestInfo::ResourceTypeObject:
        case QWebEngineUrlRequestInfo::ResourceTypePluginResource:
            info.block(true);
            break;
        default:
            break;
        }
    }
};

constexpr int kStopSettleMs = 2000;

// The web engine reads the application proxy lazily: a request made right after a change may
// still use the old setting, and the request itself only prompts the engine to look again. A
// throwaway load of a loopback address (never proxied, and refused at once on a port the engine
// will not connect to) in a hidden page of the same profile makes it take the new setting in.
constexpr char kProxyFlushAddress[] = "http://127.0.0.1:9/";
constexpr int kProxyFlushTimeoutMs = 5000;

// The size of the view in the main window: pages are laid out the same with no window.
constexpr int kViewWidth = 534;
constexpr int kViewHeight = 97;

// An image that is not loaded still gets its fallback content laid out (a broken-image icon and
// the alternative text in a shadow tree of its own): about 18 kB a comment on a long comments
// page; the rest of a comment's layout costs some 26 kB more. A style sheet of the browser's
// own, outside the document (so the page's HTML text is unchanged), takes images, videos and
// sounds out of the layout and lays out a list's entries only near the view.
void addPageStyle(QWebEnginePage *page) {
    const QString name = QStringLiteral("quorrel-page-style");
    for (const QWebEngineScript &old : page->scripts().find(name))
        page->scripts().remove(old);
    QWebEngineScript script;
    script.setName(name);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(scripts::PageStyle());
    page->scripts().insert(script);
}

QUrl urlOf(const std::string &address) { return QUrl(FromCp1251(address), QUrl::TolerantMode); }

QVariantMap mapOf(const std::optional<QVariant> &result) { return result ? result->toMap() : QVariantMap(); }

bool flag(const QVariantMap &result, const char *name) { return result.value(QLatin1String(name)).toBool(); }

QString valueOf(const QVariantMap &result) { return result.value(QStringLiteral("value")).toString(); }

} // namespace

void SetEngineMemorySwitches() {
    // The engine as on a device short of memory: smaller caches and heaps, cheaper tiles for the
    // small view. Pages of the site keep their own process as before.
    const QByteArray wanted = "--enable-low-end-device-mode";
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.contains(wanted))
        return;
    flags += (flags.isEmpty() ? "" : " ") + wanted;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

WebEngineBrowser::WebEngineBrowser(MessagePump &pump, Reporter &reporter, BrowserLimits limits)
    : view_(new QWebEngineView),
      pump_(pump),
      reporter_(reporter),
      limits_(limits),
      requestFilter_(std::make_unique<MediaFilter>()) {
    view_->resize(kViewWidth, kViewHeight);
    // Keeping the page visible shows its view: with no window to hold it, the view is a window of
    // its own, shown to the engine but never on the screen.
    view_->setAttribute(Qt::WA_DontShowOnScreen);
    view_->installEventFilter(this);
    QWebEnginePage *page = view_->page();
    setUpPage(page);
    keepVisible();

    // The store reports every cookie set or removed, also those hidden from page scripts.
    QWebEngineCookieStore *cookies = page->profile()->cookieStore();
    connect(cookies, &QWebEngineCookieStore::cookieAdded, this,
            [this](const QNetworkCookie &cookie) { cookieNames_.insert(cookie.name()); });
    connect(cookies, &QWebEngineCookieStore::cookieRemoved, this, [this](const QNetworkCookie &cookie) {
        if (const auto found = cookieNames_.find(cookie.name()); found != cookieNames_.end())
            cookieNames_.erase(found);
    });
}

void WebEngineBrowser::setUpPage(QWebEnginePage *page) {
    QWebEngineSettings *settings = page->settings();
    settings->setAttribute(QWebEngineSettings::AutoLoadImages, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
    page->setUrlRequestInterceptor(requestFilter_.get());
    addPageStyle(page);

    connect(page, &QWebEnginePage::loadStarted, this, [this] {
        requested_ = false;
        loading_ = true;
    });
    // The status of an answer the engine counts as failed, told apart from a failed connection:
    // the site's pushing back (429) is handled otherwise than a network out of reach.
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
            lastErrorStatus_ = 0;
        else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus &&
                 info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
            lastErrorStatus_ = info.errorCode();
    });
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        requested_ = false;
        loading_ = false;
        hasDocument_ = true;
        // HTTP error statuses arrive here as a failed load as well.
        lastLoadFailed_ = !ok;
        keepVisible();
    });
    // A minimised or hidden window hides the page from the engine, which then throttles the
    // page's timers and stops its scroll events and observers; a worker copy shows no window,
    // and the user may minimise the main one while its wizard or site check loads pages.
    connect(page, &QWebEnginePage::visibleChanged, this, [this](bool visible) {
        if (!visible)
            QTimer::singleShot(0, this, [this] { keepVisible(); });
    });
}

WebEngineBrowser::~WebEngineBrowser() {
    if (!view_)
        return;
    // The page's last signals, sent while the view goes, find nothing of this object to reach.
    if (QWebEnginePage *shown = view_->page()) {
        disconnect(shown, nullptr, this, nullptr);
        shown->setUrlRequestInterceptor(nullptr);
    }
    delete view_.data();
}

QWebEngineView *WebEngineBrowser::view() const { return view_.data(); }

QWebEnginePage *WebEngineBrowser::page() const { return view_->page(); }

void WebEngineBrowser::releasePage() {
    stopLoading();
    pump_.processPendingMessages();
    // The engine keeps a page's document, scripts and heaps in a process of their own, which
    // gives little back while it lives: a fresh page in its place lets that process end. The
    // view deletes a page it holds as its child; the profile, and with it the cookies of the
    // session, stays.
    QWebEnginePage *old = page();
    auto *fresh = new QWebEnginePage(old->profile(), view_);
    setUpPage(fresh);
    view_->setPage(fresh);
    hasDocument_ = false;
    keepVisible();
    navigateTo("about:blank");
    waitForPage();
    // The profile's cache of answers stays: emptying it is done by the engine in its own time,
    // with no word when it is over, and a page opened meanwhile may never finish loading.
    TrimWorkingSet();
}

bool WebEngineBrowser::eventFilter(QObject *watched, QEvent *event) {
    if (watched == view_ && event->type() == QEvent::ParentChange)
        view_->setAttribute(Qt::WA_DontShowOnScreen, view_->parentWidget() == nullptr);
    return QObject::eventFilter(watched, event);
}

void WebEngineBrowser::keepVisible() {
    QWebEnginePage *page = view_ ? view_->page() : nullptr;
    if (page && !page->isVisible())
        page->setVisible(true);
}

std::optional<QVariant> WebEngineBrowser::evaluate(const QString &script, bool pageWorld) {
    struct Result {
        bool done = false;
        QVariant value;
    };
    // Shared, so that an answer arriving after the time-out finds live memory.
    auto result = std::make_shared<Result>();
    page()->runJavaScript(script, pageWorld ? QWebEngineScript::MainWorld : QWebEngineScript::ApplicationWorld,
                          [result](const QVariant &value) {
                              result->value = value;
                              result->done = true;
                          });
    if (!WaitWhileHandlingMessages(
            pump_, [&result] { return result->done; }, limits_.scriptTimeoutMs))
        return std::nullopt;
    if (!result->value.isValid())
        return std::nullopt;
    return result->value;
}

void WebEngineBrowser::navigateTo(const std::string &address) {
    lastNavigated_ = address;
    const QUrl url = urlOf(address);
    if (!url.isValid()) {
        lastLoadFailed_ = true;
        return;
    }
    const QUrl current = page()->url();
    const bool sameDocument = hasDocument_ && !pending() &&
                              url.adjusted(QUrl::RemoveFragment) == current.adjusted(QUrl::RemoveFragment);
    if (sameDocument && url.hasFragment()) {
        // Loading the address again would reload the document and lose what the page's scripts
        // have added to it (the load-more pulse comes back here every 2 s); a navigation inside
        // the page only scrolls to the fragment.
        page()->runJavaScript(scripts::NavigateInDocument(url.toString(QUrl::FullyEncoded)),
                              QWebEngineScript::ApplicationWorld);
        return;
    }
    // The bare address of the page shown loads it again, as a page that failed is tried again.
    takeInProxy();
    requested_ = true;
    page()->load(url);
}

bool WebEngineBrowser::waitForPage() {
    if (WaitWhileHandlingMessages(
            pump_, [this] { return !pending(); }, limits_.pageTimeoutMs))
        return true;
    lastLoadFailed_ = true;
    reporter_.showNotice(Cp1251("Страница не загрузилась за отведённое время!"),
                         lastNavigated_ + Cp1251(" (") + std::to_string(limits_.pageTimeoutMs / 1000) + Cp1251(" с)"));
    return false;
}

void WebEngineBrowser::showAddress(const std::string &address) {
    pageAddress_ = address;
    emit pageAddressChanged(FromCp1251(address));
    pump_.processPendingMessages();
}

void WebEngineBrowser::takeInProxy() {
    const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
    if (engineProxy_ && *engineProxy_ == proxy)
        return;
    engineProxy_ = proxy;
    QWebEnginePage flush(page()->profile());
    bool finished = false;
    connect(&flush, &QWebEnginePage::loadFinished, &flush, [&finished] { finished = true; });
    flush.load(QUrl(QLatin1String(kProxyFlushAddress)));
    WaitWhileHandlingMessages(
        pump_, [&finished] { return finished; }, kProxyFlushTimeoutMs);
}

void WebEngineBrowser::openPage(const std::string &address) {
    showAddress(address);
    navigateTo(address);
    waitForPage();
}

void WebEngineBrowser::submitForm(const std::string &address, const std::string &formBody) {
    showAddress(address);
    lastNavigated_ = address;
    const QUrl url = urlOf(address);
    if (!url.isValid()) {
        lastLoadFailed_ = true;
        return;
    }
    QWebEngineHttpRequest request(url, QWebEngineHttpRequest::Post);
    request.setHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setPostData(QByteArray::fromStdString(formBody));
    takeInProxy();
    requested_ = true;
    page()->load(request);
    waitForPage();
}

void WebEngineBrowser::clearCookies() {
    cookieNames_.clear();
    page()->profile()->cookieStore()->deleteAllCookies();
}

bool WebEngineBrowser::waitForCookie(const std::string &name, int timeoutMs) {
    const QByteArray wanted = QByteArray::fromStdString(name);
    return WaitWhileHandlingMessages(
        pump_, [&] { return cookieNames_.count(wanted) > 0; }, timeoutMs);
}

std::string WebEngineBrowser::readPageText() {
    const auto html = evaluate(scripts::DocumentHtml());
    if (!html || html->typeId() != QMetaType::QString)
        return std::string();
    return html->toString().toStdString() + "\r\n";
}

std::optional<Element> WebEngineBrowser::findElement(const std::string &name) {
    const auto result = evaluate(scripts::FindElement(FromCp1251(name)));
    const QVariantMap map = mapOf(result);
    if (!flag(map, "doc"))
        throw Error("no HTML document in the browser");
    if (!flag(map, "found"))
        return std::nullopt;
    return Element{name};
}

std::string WebEngineBrowser::elementHtml(const Element &element) {
    const auto result = evaluate(scripts::ElementHtml(FromCp1251(element.name)));
    const QVariantMap map = mapOf(result);
    if (!flag(map, "found"))
        throw Error("no element " + element.name);
    return valueOf(map).toStdString();
}

QString WebEngineBrowser::elementDisplay(const Element &element) {
    const auto result = evaluate(scripts::ElementDisplay(FromCp1251(element.name)));
    const QVariantMap map = mapOf(result);
    if (!flag(map, "found"))
        throw Error("no element " + element.name);
    return valueOf(map);
}

void WebEngineBrowser::runPageScript(const std::string &code) {
    // The page's own functions live in the page's world. Errors are the page's business.
    evaluate(FromCp1251(code), true);
}

void WebEngineBrowser::scrollBrowserToBottom() { evaluate(scripts::ScrollToBottom()); }

void WebEngineBrowser::stopLoading() {
    const bool started = loading_;
    page()->triggerAction(QWebEnginePage::Stop);
    // The stopped load still reports its end; taken in here, it cannot end a later wait early.
    if (started)
        WaitWhileHandlingMessages(
            pump_, [this] { return !loading_; }, kStopSettleMs);
    requested_ = false;
    loading_ = false;
}

void WebEngineBrowser::scrollUnderCursor(int delta) {
    // A view that no window holds lies under no pointer, wherever its geometry says it is.
    if (!view_->parentWidget())
        return;
    const QPoint point = view_->mapFromGlobal(QCursor::pos());
    if (!view_->rect().contains(point))
        return;
    const double zoom = page()->zoomFactor() > 0 ? page()->zoomFactor() : 1.0;
    const auto wheel = static_cast<qint16>(delta);
    evaluate(scripts::ScrollUnderPoint(point.x() / zoom, point.y() / zoom, wheel));
}

long long WebEngineBrowser::documentSize() {
    const auto size = evaluate(scripts::DocumentSize());
    return size ? size->toLongLong() : -1;
}

} // namespace quorrel
