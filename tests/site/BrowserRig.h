#pragma once

// The browser as the tests need it: by default a shown window holding the browser's 534 x 97
// view and an address box that follows the browser's page address, as in the main window; or the
// browser alone, with no window at all, as nothing shows it. The real message pump, and a
// reporter that records what diagnostic mode shows.

#include "engine/WebEngineBrowser.h"
#include "site/EventLoopPump.h"
#include "support/FakeSite.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>
#include <memory>

namespace quorrel::test {

enum class Shown { InWindow, NoWindow };

struct BrowserRig {
    explicit BrowserRig(BrowserLimits limits = {}, Shown shown = Shown::InWindow)
        : browser(std::make_unique<WebEngineBrowser>(pump, reporter, limits)), view(browser->view()) {
        if (shown == Shown::NoWindow)
            return;
        auto *layout = new QVBoxLayout(&window);
        addressBox = new QLineEdit(&window);
        view->setFixedSize(534, 97);
        layout->addWidget(addressBox);
        layout->addWidget(view);
        QObject::connect(browser.get(), &WebEngineBrowser::pageAddressChanged, addressBox, &QLineEdit::setText);
        window.show();
    }

    // A value computed in the page (for checks the browser operations do not offer).
    QVariant js(const QString &script) {
        bool done = false;
        QVariant value;
        view->page()->runJavaScript(script, 0, [&](const QVariant &v) {
            value = v;
            done = true;
        });
        QElapsedTimer clock;
        clock.start();
        while (!done && clock.elapsed() < 10000)
            pump.handleOneMessage();
        return value;
    }

    // Handles messages for a while (page scripts, timers, pulses run meanwhile).
    void settle(int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

    // The window goes last: the browser deletes the view it shows.
    QWidget window;
    QLineEdit *addressBox = nullptr; // none with no window
    EventLoopPump pump;
    FakeReporter reporter;
    std::unique_ptr<WebEngineBrowser> browser;
    QWebEngineView *view = nullptr;
};

} // namespace quorrel::test
