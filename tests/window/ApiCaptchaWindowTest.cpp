// The window answers the API's captcha: a run through the API meets one, the dialog shows its
// picture (fetched as the requests are) and takes the text, and the run goes on to a whole result.

#include "support/DemoSite.h"
#include "support/HostedWindow.h"

#include "core/ProgramPaths.h"
#include "host/RunMachinery.h"
#include "run/RunReport.h"
#include "store/RegistryStore.h"
#include "text/Cp1251.h"
#include "ui/ApiCaptchaDialog.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorrel;

namespace {

// Handles events until the condition holds; false when it never did within the bound.
bool processUntil(const std::function<bool()> &condition, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

TEST(ApiCaptchaWindow, TheDialogShowsThePictureTakesTheTextAndTheRunCompletes) {
    test::DemoSite site(
        {"--albums", "2", "--topics", "1", "--comments", "4", "--posts", "3", "--fail", "topic-1_200001:apicaptcha"});
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    qputenv("QUORREL_SITE", site.base().toUtf8());
    QTemporaryDir settings, out;
    ASSERT_TRUE(settings.isValid() && out.isValid());
    RegistryStore store(settings.filePath(QStringLiteral("registry.sqlite")));
    MessageBox::setTestMode(true);
    test::HostedWindow w({QStringLiteral("quorrel")}, store, PortablePaths(settings.path() + QLatin1Char('/')));
    MainSettings s = w->host().settings();
    s.community = "club1";
    s.withAlbums = true;
    s.withTopics = true;
    s.apiSource = true;
    s.apiToken = "demo-token";
    w->host().replaceSettings(s);

    // The output folder in its picker, then the captcha: its picture shown, "demo" typed.
    bool pictureShown = false;
    int captchas = 0;
    QTimer answerer;
    answerer.setInterval(20);
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *folders = qobject_cast<QFileDialog *>(modal)) {
            folders->setDirectory(out.path());
            QDialog *picker = folders; // its own accept() takes the folder shown
            picker->accept();
        } else if (auto *captcha = qobject_cast<ApiCaptchaDialog *>(modal)) {
            ++captchas;
            const QLabel *picture = captcha->findChild<QLabel *>(QStringLiteral("captchaPicture"));
            pictureShown = picture && !picture->pixmap().isNull();
            captcha->findChild<QLineEdit *>(QStringLiteral("captchaAnswerEdit"))->setText(QStringLiteral("demo"));
            captcha->findChild<QPushButton *>(QStringLiteral("captchaSendButton"))->click();
        }
    });
    answerer.start();

    w->host().beginMain();
    w->host().run().controller().start(1);
    const QString report = out.filePath(QStringLiteral("club1-report.csv"));
    ASSERT_TRUE(processUntil([&] { return QFile::exists(report) && !w->host().run().session().monitoring; }, 120000));
    answerer.stop();

    EXPECT_EQ(captchas, 1);
    EXPECT_TRUE(pictureShown);
    const std::vector<std::string> &items = w->host().runState().workItems;
    ASSERT_EQ(items.size(), 3U);
    for (const std::string &item : items) {
        const ReportRow row = ItemReportRow(item, w->host().protocol());
        EXPECT_EQ(FromCp1251(row.outcome), QStringLiteral("полностью")) << item << " " << row.reason;
    }
    MessageBox::setTestMode(false);
}

} // namespace
