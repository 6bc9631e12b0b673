#pragma once

// The main window's browser as the tests need it: a shown window holding the 534 x 97 view and
// the address box, the real message pump, and a reporter that records what diagnostic mode shows.

#include "site/EventLoopPump.h"
#include "site/WebEngineBrowser.h"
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

struct BrowserRig {
    explicit BrowserRig(BrowserLimits limits = {}) {
        auto *layout = new QVBoxLayout(&window);
        addressBox = new QLineEdit(&window);
        view = new QWebEngineView(&window);
        view->setFixedSize(534, 97);
        layout->addWidget(addressBox);
        layout->addWidget(view);
        window.show();
        browser = std::make_unique<WebEngineBrowser>(view, addressBox, pump, reporter, limits);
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

    QWidget window;
    QLineEdit *addressBox = nullptr;
    QWebEngineView *view = nullptr;
    EventLoopPump pump;
    FakeReporter reporter;
    std::unique_ptr<WebEngineBrowser> browser;
};

} // namespace quorrel::test
