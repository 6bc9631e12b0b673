#pragma once

// The page operations on the web engine. DOM reads go through page scripts in an isolated world
// (the page's own scripts cannot redefine what they call), made synchronous by handling messages
// until the result is back. The engine lays pages out in a view of this object's own: a window
// may show it among its controls, and with no window (a worker, a run from the terminal) it works
// all the same, shown nowhere.

#include "core/Host.h"
#include "core/Reporter.h"
#include "core/SettingLimits.h"
#include "site/Browser.h"

#include <QNetworkProxy>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <set>

class QWebEnginePage;
class QWebEngineUrlRequestInterceptor;
class QWebEngineView;

namespace quorrel {

struct BrowserLimits {
    int pageTimeoutMs = kDefaultPageTimeoutSec * 1000; // waitForPage gives up after this
    int scriptTimeoutMs = 10000; // a page script that does not answer in this time counts as failed
};

// The web engine's switches that keep each copy of the program small, added to those
// QTWEBENGINE_CHROMIUM_FLAGS holds already; called before the application is made.
void SetEngineMemorySwitches();

class WebEngineBrowser : public QObject, public Browser {
    Q_OBJECT
public:
    // Makes the view, 534 x 97 as the main window shows it, so that pages are laid out alike
    // whether a window shows them or not. The view's page is kept visible to the engine even
    // when no window shows it or the window is minimised or hidden, so page timers, scroll
    // events and observers run at full speed.
    WebEngineBrowser(MessagePump &pump, Reporter &reporter, BrowserLimits limits = {});
    ~WebEngineBrowser() override;
    WebEngineBrowser(const WebEngineBrowser &) = delete;
    WebEngineBrowser &operator=(const WebEngineBrowser &) = delete;

    void navigateTo(const std::string &address) override;
    bool waitForPage() override;
    void openPage(const std::string &address) override;
    void submitForm(const std::string &address, const std::string &formBody) override;
    bool lastLoadFailed() const override { return lastLoadFailed_; }
    int lastErrorStatus() const override { return lastErrorStatus_; }
    const std::string &pageAddress() const override { return pageAddress_; }

    std::string readPageText() override;
    std::optional<Element> findElement(const std::string &name) override;
    std::string elementHtml(const Element &element) override;
    QString elementDisplay(const Element &element) override;
    void runPageScript(const std::string &code) override;
    void scrollBrowserToBottom() override;
    void stopLoading() override;
    void scrollUnderCursor(int delta) override;
    void clearCookies() override;
    bool waitForCookie(const std::string &name, int timeoutMs) override;
    // A fresh page takes the place of the one shown, so that the engine process holding the
    // last page's document ends; see Browser::releasePage.
    void releasePage() override;

    // How many elements the document holds; -1 when it cannot be read. The load-more cycle
    // watches it to tell a page that still grows from one that is stuck.
    long long documentSize();

    // The view the pages are laid out in. A window that shows it makes it a child of its own;
    // it is still deleted with this object, and this object copes with a window that deletes
    // it first (the copy ending).
    QWebEngineView *view() const;
    QWebEnginePage *page() const;

protected:
    // A view that a window takes is shown on the screen with it; one left without is not.
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // The address of the page being opened (openPage, submitForm), before it loads: what the
    // window's address box shows.
    void pageAddressChanged(const QString &address);

private:
    // Runs a script in the isolated world and waits for its value; nothing on a time-out or
    // when the engine gives no value (no document, an exception in the script).
    std::optional<QVariant> evaluate(const QString &script, bool pageWorld = false);
    bool pending() const { return requested_ || loading_; }
    void keepVisible();
    // The settings, filters and signals every page shown here has.
    void setUpPage(QWebEnginePage *page);
    // Before a page is loaded: a change of the application's proxy since the last load is
    // taken in by the engine (see the definition).
    void takeInProxy();
    void showAddress(const std::string &address);

    QPointer<QWebEngineView> view_; // a window showing it may delete it first when the copy ends
    MessagePump &pump_;
    Reporter &reporter_;
    BrowserLimits limits_;
    std::unique_ptr<QWebEngineUrlRequestInterceptor> requestFilter_;
    // The application proxy the engine was last made to take in; none before the first load.
    std::optional<QNetworkProxy> engineProxy_;

    std::string pageAddress_;
    std::string lastNavigated_;
    bool requested_ = false; // load() called, loadStarted not seen yet
    bool loading_ = false;   // between loadStarted and loadFinished
    bool hasDocument_ = false;
    bool lastLoadFailed_ = false;
    int lastErrorStatus_ = 0;
    // Names of the cookies the engine holds, as its cookie store reports them.
    std::multiset<QByteArray> cookieNames_;
};

} // namespace quorrel
