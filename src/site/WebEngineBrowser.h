#pragma once

// The page operations on the main window's web view. DOM reads go through page scripts in an
// isolated world (the page's own scripts cannot redefine what they call), made synchronous by
// handling messages until the result is back.

#include "core/Host.h"
#include "core/Reporter.h"
#include "site/Browser.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWebEngineView>
#include <memory>
#include <optional>
#include <set>

#include <QLineEdit>
class QWebEnginePage;
class QWebEngineUrlRequestInterceptor;

namespace quorrel {

struct BrowserLimits {
    int pageTimeoutMs = 60000;   // WaitForPage gives up after this
    int scriptTimeoutMs = 10000; // a page script that does not answer in this time counts as failed
};

// The web engine's switches that keep each copy of the program small, added to those
// QTWEBENGINE_CHROMIUM_FLAGS holds already; called before the application is made.
void SetEngineMemorySwitches();

class WebEngineBrowser : public QObject, public Browser {
public:
    // The view and the address box belong to the window and outlive this object; the address
    // box may be null. The view's page is kept visible to the engine even when the window is
    // minimised or hidden, so page timers, scroll events and observers run at full speed.
    WebEngineBrowser(QWebEngineView *view, QLineEdit *addressBox, MessagePump &pump, Reporter &reporter,
                     BrowserLimits limits = {});
    ~WebEngineBrowser() override;

    void NavigateTo(const std::string &address) override;
    bool WaitForPage() override;
    void OpenPage(const std::string &address) override;
    void SubmitForm(const std::string &address, const std::string &formBody) override;
    bool LastLoadFailed() const override { return lastLoadFailed_; }
    int LastErrorStatus() const override { return lastErrorStatus_; }
    const std::string &PageAddress() const override { return pageAddress_; }

    std::string ReadPageText() override;
    std::optional<Element> FindElement(const std::string &name) override;
    std::string ElementHtml(const Element &element) override;
    QString ElementDisplay(const Element &element) override;
    void RunPageScript(const std::string &code) override;
    void ScrollBrowserToBottom() override;
    void StopLoading() override;
    void ScrollUnderCursor(int delta) override;
    void ClearCookies() override;
    bool WaitForCookie(const std::string &name, int timeoutMs) override;
    // A fresh page takes the place of the one shown, so that the engine process holding the
    // last page's document ends; see Browser::ReleasePage.
    void ReleasePage() override;

    // How many elements the document holds; -1 when it cannot be read. The load-more cycle
    // watches it to tell a page that still grows from one that is stuck.
    long long DocumentSize();

    QWebEnginePage *page() const;

private:
    // Runs a script in the isolated world and waits for its value; nothing on a time-out or
    // when the engine gives no value (no document, an exception in the script).
    std::optional<QVariant> evaluate(const QString &script, bool pageWorld = false);
    bool pending() const { return requested_ || loading_; }
    void keepVisible();
    // The settings, filters and signals every page shown here has.
    void setUpPage(QWebEnginePage *page);

    QPointer<QWebEngineView> view_; // the window may go first when the copy ends
    QPointer<QLineEdit> addressBox_;
    MessagePump &pump_;
    Reporter &reporter_;
    BrowserLimits limits_;
    std::unique_ptr<QWebEngineUrlRequestInterceptor> requestFilter_;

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
