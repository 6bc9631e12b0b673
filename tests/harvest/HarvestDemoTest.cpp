// One album and one topic harvested from the demo site with the real web engine, in a
// minimised window as worker copies run, and the files read back by Python's csv module.

#include "harvest/AlbumHarvester.h"
#include "harvest/TopicHarvester.h"
#include "site/EventLoopPump.h"
#include "site/PulsedLoadMore.h"
#include "site/WebEngineBrowser.h"
#include "store/RegistryStore.h"
#include "support/CsvReadBack.h"
#include "support/DemoSite.h"
#include "support/FakeSite.h"
#include "text/CommentCsv.h"
#include "text/Cp1251.h"
#include "text/SiteAddress.h"
#include "text/StringUtil.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QWidget>

namespace quorrel::test {
namespace {

QStringList HeaderFields(CommentKind kind) {
    QStringList fields = fromCp1251(HeaderLine(kind, CityColumn::Without)).split(QLatin1Char(';'));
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

TEST(HarvestFromTheDemoSite, FilesHoldExactlyTheRowsTheSiteServed) {
    DemoSite site({"--albums", "1", "--topics", "1", "--comments", "23", "--posts", "17", "--portion", "5",
                   "--portion-delay-ms", "50"});
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    // Read once per process: set before anything asks for the site's address.
    qputenv("QUORREL_SITE", site.base().toUtf8());
    const QJsonObject catalogue = QJsonDocument::fromJson(site.catalogue()).object();
    const QJsonObject album = catalogue.value(QStringLiteral("albums")).toArray().at(0).toObject();
    const QJsonObject topic = catalogue.value(QStringLiteral("topics")).toArray().at(0).toObject();
    ASSERT_EQ(album.value(QStringLiteral("comments")).toArray().size(), 23);
    ASSERT_EQ(topic.value(QStringLiteral("posts")).toArray().size(), 17);

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *addressBox = new QLineEdit(&window);
    auto *view = new QWebEngineView(&window);
    view->setFixedSize(534, 97);
    layout->addWidget(addressBox);
    layout->addWidget(view);
    window.showMinimized();

    EventLoopPump pump;
    FakeReporter reporter;
    NeverStop stop;
    NoProgress progress;
    WebEngineBrowser browser(view, addressBox, pump, reporter);
    PulsedLoadMore loadMore(browser, pump, stop, reporter, {}, [&browser] { return browser.DocumentSize(); });
    QTemporaryDir dir;
    RegistryStore store(dir.filePath(QStringLiteral("registry.sqlite")));
    HarvestServices services{browser, loadMore, store, reporter, pump, stop, progress};
    HarvestSettings settings;
    settings.delayMs = 1;
    settings.destFolder = dir.path() + QLatin1Char('/');

    const std::string albumItem = album.value(QStringLiteral("item")).toString().toStdString();
    const std::string topicItem = topic.value(QStringLiteral("item")).toString().toStdString();
    ASSERT_EQ(HarvestListedAlbum(services, settings, SiteBase() + albumItem).outcome, HarvestOutcome::Complete);
    ASSERT_EQ(HarvestListedTopic(services, settings, topicItem).outcome, HarvestOutcome::Complete);
    EXPECT_EQ(reporter.count("Ошибка при обращении к элементу!"), 0);
    EXPECT_EQ(
        store.ReadRegInt(QStringLiteral("Ostrand"), QStringLiteral("Tessarine"), QString::fromStdString(albumItem), -1),
        0);
    EXPECT_EQ(
        store.ReadRegInt(QStringLiteral("Ostrand"), QStringLiteral("Tessarine"), QString::fromStdString(topicItem), -1),
        0);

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
                                    AsStored(album.value(QStringLiteral("titleText")).toString()),
                                    AsStored(s("photo")),
                                    base + QStringLiteral("photo-") + s("photoId"),
                                    AsStored(Dated(s("date"))),
                                    AsStored(NoQuotes(s("textHtml"))),
                                    AsStored(s("authorId")),
                                    AsStored(s("authorName")),
                                    QString()};
        }
        const ReadBack file = ReadWithPython(dir.filePath(QString::fromStdString(albumItem) + QStringLiteral(".csv")));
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
                                    AsStored(topic.value(QStringLiteral("titleText")).toString()),
                                    AsStored(Dated(s("date"))),
                                    AsStored(NoQuotes(s("textHtml"))),
                                    AsStored(s("authorId")),
                                    AsStored(s("authorName")),
                                    QString()};
        }
        const ReadBack file = ReadWithPython(dir.filePath(QString::fromStdString(topicItem) + QStringLiteral(".csv")));
        ASSERT_TRUE(file.error.isEmpty()) << file.error.toStdString();
        EXPECT_TRUE(file.crlf);
        ASSERT_EQ(file.rows.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            EXPECT_EQ(file.rows[i].join(QStringLiteral(" | ")).toStdString(),
                      expected[i].join(QStringLiteral(" | ")).toStdString());
    }
}

} // namespace
} // namespace quorrel::test
