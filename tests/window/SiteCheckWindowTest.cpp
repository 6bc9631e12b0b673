// The site check from the main window's menu, against the demo site with the real web engine:
// its lines come up in a dialog of their own, a page that is not the expected one is named, and the check can be
// stopped without leaving the copy stopped.

#include "ModalAnswer.h"
#include "support/Controls.h"
#include "support/HostedWindow.h"

#include "core/StopRequest.h"
#include "host/RunMachinery.h"
#include "store/RegistryStore.h"
#include "support/DemoSite.h"
#include "ui/LabeledEdit.h"
#include "ui/MainWindow.h"
#include "ui/MessageBox.h"
#include "ui/MessageWindow.h"
#include "ui/SpinEdit.h"
#include "ui/WizardDialog.h"
#include "ui/WorkerCountDialog.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace quorrel;

namespace {

// A small community named club1: one portion of each list, so that a check takes seconds.
const QStringList kSite{"--group-name", "club1", "--albums",  "2", "--topics",           "2", "--comments", "4",
                        "--posts",      "4",     "--portion", "5", "--portion-delay-ms", "50"};

struct WindowCheck {
    QString lines;       // what the dialog showed when the check ended
    QString endCaption;  // its button then
    bool stoppedAfter{}; // whether the copy was left stopped
};

// Runs the check of community from the menu; stopEarly clicks the button once the first line
// is shown.
WindowCheck CheckFromWindow(const QString &community, bool stopEarly) {
    QTemporaryDir dir;
    RegistryStore store(dir.filePath(QStringLiteral("registry.sqlite")));
    MessageBox::setTestMode(true);
    test::HostedWindow hosted({QStringLiteral("quorrel")}, store, PortablePaths(dir.path()));
    MainWindow &w = *hosted;
    WorkerCountDialog workerCount;
    MessageWindow messages(false);
    WizardDialog wizard;
    w.setDialogs(&workerCount, &messages, &wizard);
    control<SpinEdit>(&w, "delaySpin")->setValue(200);
    control<LabeledEdit>(&w, "loginEdit")->setText(QStringLiteral("demo@example.com"));
    control<LabeledEdit>(&w, "passwordEdit")->setText(QStringLiteral("demo"));
    control<LabeledEdit>(&w, "communityEdit")->setText(community);
    w.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.activated(); }));

    WindowCheck result;
    bool stopClicked = false;
    // Watches the dialog without blocking: the check runs inside the dialog's own loop.
    QTimer watch;
    watch.setInterval(20);
    ModalAnswer found([&](QWidget *modal) {
        auto *dialog = qobject_cast<QDialog *>(modal);
        ASSERT_NE(dialog, nullptr);
        auto *lines = control<QPlainTextEdit>(dialog, "checkLines");
        auto *button = control<QPushButton>(dialog, "checkButton");
        QObject::connect(&watch, &QTimer::timeout, dialog, [&, dialog, lines, button] {
            if (stopEarly && !stopClicked && !lines->toPlainText().isEmpty()) {
                stopClicked = true;
                button->click();
            }
            if (button->text() == QStringLiteral("Закрыть")) {
                watch.stop();
                result.lines = lines->toPlainText();
                result.endCaption = button->accessibleName();
                result.stoppedAfter = w.host().run().stopRequest().stopRequested();
                button->click();
            }
        });
        watch.start();
    });
    w.findChild<QAction *>(QStringLiteral("checkSiteAction"))->trigger();
    EXPECT_TRUE(found.answered());
    // Nothing of the check lands in the output folder of a run.
    EXPECT_TRUE(QDir(w.host().runState().outputFolder).isEmpty() || w.host().runState().outputFolder.isEmpty());
    return result;
}

TEST(SiteCheckWindow, ShowsTheLinesOfTheCheckAndCanBeStopped) {
    // One site for the whole program: the copy reads the site's address once.
    test::DemoSite site(kSite);
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    qputenv("QUORREL_SITE", site.base().toUtf8());
    struct Case {
        const char *community;
        bool stopEarly;
        QString lastLine;
        QString firstLine;
    };
    const Case cases[] = {
        {"club1", false, QStringLiteral("Проверка пройдена: все найдено."),
         QStringLiteral("страница сообщества club1: найдена")},
        // A community the site does not have.
        {"club2", false, QStringLiteral("Проверка не пройдена: не найдено "),
         QStringLiteral("страница сообщества club2: не найдена, ")},
        {"club1", true, QStringLiteral("Проверка прервана."), QStringLiteral("страница сообщества club1: найдена")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.community) + (c.stopEarly ? " stopped" : ""));
        const WindowCheck check = CheckFromWindow(QLatin1String(c.community), c.stopEarly);
        const QString last = check.lines.section(QLatin1Char('\n'), -1);
        EXPECT_TRUE(check.lines.startsWith(c.firstLine)) << check.lines.toStdString();
        EXPECT_TRUE(last.startsWith(c.lastLine)) << check.lines.toStdString();
        EXPECT_EQ(check.endCaption, QStringLiteral("Закрыть"));
        EXPECT_FALSE(check.stoppedAfter) << "a stopped check leaves the copy able to collect";
    }
}

} // namespace
