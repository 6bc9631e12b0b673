// Albums and topics harvested from the demo site with the real web engine, in a minimised window
// as worker copies run: the files read back by Python's csv module hold what the site served; a
// site pushing back, or a list that never ends, gives the outcome that says so; a page released
// between items leaves the next harvest as it was.

#include "core/Process.h"
#include "engine/WebEngineBrowser.h"
#include "harvest/ItemHarvest.h"
#include "harvest/PageCheck.h"
#include "site/EventLoopPump.h"
#include "site/MessageWait.h"
#include "site/PulsedLoadMore.h"
#include "store/RegistryStore.h"
#include "store/RunProtocol.h"
#include "support/CsvReadBack.h"
#include "support/DemoSite.h"
#include "support/FakeSite.h"
#include "text/CommentCsv.h"
#include "text/Cp1251.h"
#include "text/SiteAddress.h"
#include "text/StringUtil.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace quorrel::test {
namespace {

QStringList HeaderFields(CommentKind kind) {
    QStringList fields = FromCp1251(HeaderLine(kind, CityColumn::Without)).split(QLatin1Char(';'));
    return fields; // ends with an empty field, like every row
}

class NeverStop : public StopFlag {
public:
    bool stopRequested() const override { return false; }
};

class NoProgress : public ProgressSink {
public:
    void setRange(int) override {}
    void setPosition(int) override {}
    void advance() override {}
};

const QStringList kSize = {"--albums", "4",  "--topics",  "4", "--comments",         "23",
                           "--posts",  "17", "--portion", "5", "--portion-delay-ms", "50"};

// One site for the program (its address is read once per process): the first album and topic
// are served whole; the second album is a captcha check, the second topic answers 429; the third
// album's further portions never come, the third topic has no load-more element.
class HarvestFromTheDemoSite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        QJsonObject probe;
        {
            DemoSite first(kSize);
            probe = QJsonDocument::fromJson(first.catalogue()).object();
        }
        const auto item = [&probe](const char *list, int k) {
            return probe.value(QLatin1String(list)).toArray().at(k).toObject().value(QStringLiteral("item")).toString();
        };
        site = new DemoSite(kSize + QStringList{"--fail", item("albums", 1) + ":captcha", "--fail",
                                                item("topics", 1) + ":ratelimit", "--fail",
                                                item("albums", 2) + ":stuckportion", "--fail",
                                                item("topics", 2) + ":noloadmore"});
        catalogue = new QJsonObject(QJsonDocument::fromJson(site->catalogue()).object());
        // Read once per process: set before anything asks for the site's address.
        qputenv("QUORREL_SITE", site->base().toUtf8());
    }
    static void TearDownTestSuite() {
        delete catalogue;
        delete site;
    }

    void SetUp() override {
        ASSERT_TRUE(site->isRunning()) << site->error().toStdString();
        browser = std::make_unique<WebEngineBrowser>(pump, reporter);
        auto *layout = new QVBoxLayout(&window);
        auto *addressBox = new QLineEdit(&window);
        QWebEngineView *view = browser->view();
        view->setFixedSize(534, 97);
        layout->addWidget(addressBox);
        layout->addWidget(view);
        QObject::connect(browser.get(), &WebEngineBrowser::pageAddressChanged, addressBox, &QLineEdit::setText);
        window.showMinimized();
        loadMore = std::make_unique<PulsedLoadMore>(
            *browser, pump, stop, reporter, nullptr, [this] { return browser->documentSize(); },
            LoadMoreLimits{kBoundMs});
        store = std::make_unique<RegistryStore>(dir.filePath(QStringLiteral("registry.sqlite")));
        protocol = std::make_unique<RunProtocol>(*store);
        services = std::make_unique<HarvestServices>(
            HarvestServices{*browser, *loadMore, *protocol, reporter, pump, stop, progress});
        settings.delayMs = 1;
        settings.outputFolder = dir.path() + QLatin1Char('/');
    }

    static QJsonObject listed(const char *list, int k) {
        return catalogue->value(QLatin1String(list)).toArray().at(k).toObject();
    }
    static std::string itemOf(const QJsonObject &entry) {
        return entry.value(QStringLiteral("item")).toString().toStdString();
    }
    MarkState markState(const std::string &item) { return RunProtocol(*store).markState(item); }
    void markPending(const std::string &item) { RunProtocol(*store).markPending(item); }
    QString fileOf(const std::string &item) const {
        return dir.filePath(QString::fromStdString(item) + QStringLiteral(".csv"));
    }

    // Long enough for a portion under load, short enough for the lists that never end.
    static constexpr int kBoundMs = 5000;
    static DemoSite *site;
    static QJsonObject *catalogue;
    QWidget window;
    EventLoopPump pump;
    FakeReporter reporter;
    NeverStop stop;
    NoProgress progress;
    QTemporaryDir dir;
    std::unique_ptr<WebEngineBrowser> browser;
    std::unique_ptr<PulsedLoadMore> loadMore;
    std::unique_ptr<RegistryStore> store;
    std::unique_ptr<RunProtocol> protocol;
    std::unique_ptr<HarvestServices> services;
    HarvestSettings settings;
};

DemoSite *HarvestFromTheDemoSite::site = nullptr;
QJsonObject *HarvestFromTheDemoSite::catalogue = nullptr;

TEST_F(HarvestFromTheDemoSite, FilesHoldExactlyTheRowsTheSiteServed) {
    const QJsonObject album = listed("albums", 0);
    const QJsonObject topic = listed("topics", 0);
    ASSERT_EQ(album.value(QStringLiteral("comments")).toArray().size(), 23);
    ASSERT_EQ(topic.value(QStringLiteral("posts")).toArray().size(), 17);

    const std::string albumItem = itemOf(album);
    const std::string topicItem = itemOf(topic);
    const HarvestResult albumResult = HarvestListedItem(*services, settings, CommentKind::Album,
                                                        SiteBase() + albumItem);
    const HarvestResult topicResult = HarvestListedItem(*services, settings, CommentKind::Topic, topicItem);
    ASSERT_EQ(albumResult.outcome, ItemOutcome::Complete);
    ASSERT_EQ(topicResult.outcome, ItemOutcome::Complete);
    EXPECT_EQ(albumResult.rowsWritten, 23);
    EXPECT_EQ(topicResult.rowsWritten, 17);
    EXPECT_EQ(reporter.count("Ошибка при обращении к элементу!"), 0);
    EXPECT_EQ(markState(albumItem), MarkState::Done);
    EXPECT_EQ(markState(topicItem), MarkState::Done);

    const QString base = QString::fromStdString(SiteBase());
    {
        SCOPED_TRACE("album");
        QList<QStringList> expected{HeaderFields(CommentKind::Album)};
        const QJsonArray comments = album.value(QStringLiteral("comments")).toArray();
        for (int k = 0; k < comments.size(); ++k) {
            const QJsonObject c = comments.at(k).toObject();
            const auto s = [&c](const char *name) { return c.value(QLatin1String(name)).toString(); };
            expected << QStringList{QString::number(k + 1),
                                    base + QString::fromStdString(albumItem),
                                    AsStored(album.value(QStringLiteral("title")).toString()),
                                    AsStored(s("photo")),
                                    base + QStringLiteral("photo-") + s("photoId"),
                                    AsStored(Dated(s("date"))),
                                    AsStored(NoQuotes(s("textHtml"))),
                                    AsStored(s("authorId")),
                                    AsStored(s("authorName")),
                                    QString()};
        }
        const ReadBack file = ReadWithPython(fileOf(albumItem));
        ASSERT_TRUE(file.error.isEmpty()) << file.error.toStdString();
        EXPECT_TRUE(file.crlf);
        ASSERT_EQ(file.rows.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            EXPECT_EQ(file.rows[i].join(QStringLiteral(" | ")).toStdString(),
                      expected[i].join(QStringLiteral(" | ")).toStdString());
    }
    {
        SCOPED_TRACE("topic");
        QList<QStringList> expected{HeaderFields(CommentKind::Topic)};
        const QJsonArray posts = topic.value(QStringLiteral("posts")).toArray();
        // The post the page lists last comes first, numbered 1.
        for (int k = posts.size() - 1; k >= 0; --k) {
            const QJsonObject p = posts.at(k).toObject();
            const auto s = [&p](const char *name) { return p.value(QLatin1String(name)).toString(); };
            expected << QStringList{QString::number(posts.size() - k),
                                    base + QString::fromStdString(topicItem),
                                    AsStored(topic.value(QStringLiteral("title")).toString()),
                                    AsStored(Dated(s("date"))),
                                    AsStored(NoQuotes(s("textHtml"))),
                                    AsStored(s("authorId")),
                                    AsStored(s("authorName")),
                                    QString()};
        }
        const ReadBack file = ReadWithPython(fileOf(topicItem));
        ASSERT_TRUE(file.error.isEmpty()) << file.error.toStdString();
        EXPECT_TRUE(file.crlf);
        ASSERT_EQ(file.rows.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            EXPECT_EQ(file.rows[i].join(QStringLiteral(" | ")).toStdString(),
                      expected[i].join(QStringLiteral(" | ")).toStdString());
    }
}

// The site pushing back gives nothing to save: the item stays pending, with the reason named. A
// list whose load-more element never hides is saved as far as it came, and said to be cut.
TEST_F(HarvestFromTheDemoSite, APushBackFailsTheItemAndAListThatNeverEndsIsCut) {
    struct Case {
        const char *what;
        bool album;
        int index;
        ItemOutcome outcome;
        PageTrouble trouble;
        int rows; // in the file; -1: no file
    };
    const Case cases[] = {
        {"captcha", true, 1, ItemOutcome::Failed, PageTrouble::Captcha, -1},
        {"too many requests", false, 1, ItemOutcome::Failed, PageTrouble::RateLimit, -1},
        {"portions never come", true, 2, ItemOutcome::Cut, PageTrouble::None, 5},
        {"no load-more element", false, 2, ItemOutcome::Cut, PageTrouble::None, 5},
    };
    for (const Case &c : cases) {
        const std::string item = itemOf(listed(c.album ? "albums" : "topics", c.index));
        markPending(item);
        const HarvestResult result = c.album ? HarvestListedItem(*services, settings, CommentKind::Album, item)
                                             : HarvestListedItem(*services, settings, CommentKind::Topic, item);
        EXPECT_EQ(result.outcome, c.outcome) << c.what;
        EXPECT_EQ(result.trouble, c.trouble) << c.what;
        EXPECT_EQ(result.rowsWritten, std::max(c.rows, 0)) << c.what;
        EXPECT_EQ(markState(item), c.rows < 0 ? MarkState::Pending : MarkState::Done) << c.what;
        if (c.rows < 0) {
            EXPECT_FALSE(QFileInfo::exists(fileOf(item))) << c.what;
        } else {
            const ReadBack file = ReadWithPython(fileOf(item));
            ASSERT_TRUE(file.error.isEmpty()) << file.error.toStdString();
            EXPECT_EQ(file.rows.size(), c.rows + 1) << c.what; // and the header
        }
    }
}

// Between items a worker releases its page: the page is blank, the engine process that held the
// item's page has ended, and the fresh page in its place harvests as the first one did, to the
// byte, still without loading images.
TEST_F(HarvestFromTheDemoSite, AfterThePageIsReleasedTheNextItemsHarvestTheSame) {
    const std::string albumItem = itemOf(listed("albums", 0));
    const std::string topicItem = itemOf(listed("topics", 0));
    const auto harvestBoth = [&](const char *when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(HarvestListedItem(*services, settings, CommentKind::Album, albumItem).rowsWritten, 23);
        EXPECT_EQ(HarvestListedItem(*services, settings, CommentKind::Topic, topicItem).rowsWritten, 17);
        QByteArray bytes;
        for (const std::string &item : {albumItem, topicItem}) {
            QFile file(fileOf(item));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            bytes += file.readAll();
            file.remove();
        }
        return bytes;
    };
    const QByteArray before = harvestBoth("before the release");
    ASSERT_FALSE(before.isEmpty());
    const qint64 itemProcess = browser->page()->renderProcessPid();
    ASSERT_GT(itemProcess, 0);

    browser->releasePage();
    EXPECT_EQ(browser->page()->url(), QUrl(QStringLiteral("about:blank")));
    EXPECT_TRUE(harvest::IsBlankPage(browser->readPageText()));
    EXPECT_FALSE(browser->lastLoadFailed());
    // The engine ends the process once it has no page left; a moment may pass.
    WaitWhileHandlingMessages(
        pump, [&] { return !StampOfProcess(itemProcess); }, 20000);
    EXPECT_FALSE(StampOfProcess(itemProcess)) << "the engine process of the item's page still runs";
    EXPECT_NE(browser->page()->renderProcessPid(), itemProcess);

    EXPECT_EQ(harvestBoth("after the release"), before);
    EXPECT_FALSE(browser->page()->settings()->testAttribute(QWebEngineSettings::AutoLoadImages));
    EXPECT_FALSE(browser->page()->scripts().find(QStringLiteral("quorrel-page-style")).isEmpty());
    EXPECT_EQ(reporter.count("Ошибка при обращении к элементу!"), 0);
}

} // namespace
} // namespace quorrel::test
