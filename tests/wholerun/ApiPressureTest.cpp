// Whole runs through the site's API while the site pushes back: flood control on one item, a
// site that stops answering, a captcha nobody answers and one answered on the terminal. The run
// keeps going where it can, says what it waits for, and ends with what it collected kept.

#include "WholeRunRig.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace quorrel::test {
namespace {

constexpr int kRunTimeoutMs = 150000;

// A demo community of this size, with these failures; the items' names come from one without
// failures, as the failures name them.
struct FailingCommunity {
    QStringList albums;
    QStringList topics;
    std::unique_ptr<WholeRun> run;
};

// Each failure names an item by its index among the albums: "{0}" stands for the first.
FailingCommunity MakeFailingCommunity(const QStringList &size, const QStringList &failures) {
    FailingCommunity made;
    std::string why;
    {
        WholeRun plain(size);
        if (!plain.ready(why))
            return made;
        made.albums = AlbumItems(plain);
        made.topics = TopicItems(plain);
    }
    QStringList options = size;
    for (QString failure : failures) {
        for (int i = 0; i < made.albums.size(); ++i)
            failure.replace(QStringLiteral("{%1}").arg(i), made.albums[i]);
        options << QStringLiteral("--fail") << failure;
    }
    made.run = std::make_unique<WholeRun>(options);
    return made;
}

void UseApi(WholeRun &run) {
    run.writeSettings(run.defaultSettings());
    run.setEnvironment(QStringLiteral("QUORREL_TOKEN"), QStringLiteral("demo-token"));
}

const QStringList kApi{QStringLiteral("--source"), QStringLiteral("api")};

QStringList ItemRow(WholeRun &run, const QString &item) {
    const ReadBack report = ReadWithPython(run.outFolder() + Group(run) + QStringLiteral("-report.csv"));
    EXPECT_TRUE(report.error.isEmpty()) << report.error.toStdString();
    for (const QStringList &row : report.rows)
        if (row.value(0) == item)
            return row;
    return {};
}

std::string Shown(const QStringList &row) { return row.join(QLatin1Char('|')).toStdString(); }

// Flood control on one album that never ends: the other items are collected meanwhile, every
// wait before the album is asked again is on standard error, and the album ends as an error
// with the API's reason.
TEST(WholeRunApiPressure, EndlessFloodControlOnOneAlbumHoldsBackOnlyThatAlbum) {
    FailingCommunity c = MakeFailingCommunity({"--albums", "3", "--topics", "2", "--comments", "6", "--posts", "5"},
                                              {QStringLiteral("{0}:apiflood")});
    ASSERT_TRUE(c.run) << "the demo site did not start";
    WholeRun &run = *c.run;
    std::string why;
    ASSERT_TRUE(run.ready(why)) << why;
    UseApi(run);
    run.setEnvironment(QStringLiteral("QUORREL_SITE_PAUSE_MS"), QStringLiteral("1000"));
    run.setEnvironment(QStringLiteral("QUORREL_RETRY_PAUSE_MS"), QStringLiteral("300"));

    ASSERT_TRUE(run.start(1, kApi));
    EXPECT_EQ(run.waitForExit(kRunTimeoutMs), 1) << run.mainErrors().toStdString();
    const QString errors = run.mainErrors();
    const QString flooded = c.albums.at(0);
    for (const int attempt : {2, 3}) {
        const QRegularExpression wait(
            QStringLiteral("Жду до \\d\\d:\\d\\d:\\d\\d, затем снова %1 \\(попытка %2 из 3\\): "
                           "API: 9 .*контроль флуда")
                .arg(QRegularExpression::escape(flooded))
                .arg(attempt));
        EXPECT_TRUE(wait.match(errors).hasMatch()) << attempt << "\n" << errors.toStdString();
    }
    const QStringList row = ItemRow(run, flooded);
    ASSERT_EQ(row.size(), 10) << errors.toStdString();
    EXPECT_EQ(row[5], QStringLiteral("ошибка")) << Shown(row);
    EXPECT_EQ(row[6], QStringLiteral("3")) << Shown(row);
    EXPECT_TRUE(row[8].contains(QStringLiteral("контроль флуда"))) << Shown(row);
    for (const QString &other : c.albums.mid(1) + c.topics)
        EXPECT_EQ(ItemRow(run, other).value(5), QStringLiteral("полностью")) << other.toStdString();
    EXPECT_GT(ItemRow(run, c.albums.at(1)).value(3).toInt(), 0);
}

// The site goes away in the middle of a run: the run stops once it has not answered for the
// (shortened) limit instead of trying every item again and again; the albums collected before
// are in the joined file, the items never reached say why, and the user is told to resume.
TEST(WholeRunApiPressure, ASiteThatStopsAnsweringEndsTheRunWithWhatWasCollected) {
    FailingCommunity c = MakeFailingCommunity({"--albums", "6", "--topics", "2", "--comments", "250", "--posts", "5"},
                                              {});
    ASSERT_TRUE(c.run) << "the demo site did not start";
    WholeRun &run = *c.run;
    std::string why;
    ASSERT_TRUE(run.ready(why)) << why;
    UseApi(run);
    // Without the limit, each failing item would be tried twice more, 4 s and 8 s later.
    run.setEnvironment(QStringLiteral("QUORREL_RETRY_PAUSE_MS"), QStringLiteral("4000"));
    run.setEnvironment(QStringLiteral("QUORREL_SITE_SILENCE_MS"), QStringLiteral("2000"));

    // One request a second keeps the run going long enough for the site to go in its middle.
    ASSERT_TRUE(run.start(1, kApi + QStringList{QStringLiteral("--api-rate"), QStringLiteral("1")}));
    const QString first = c.albums.at(0);
    // The first album's file is saved: the site goes while the others are asked for.
    ASSERT_TRUE(
        WaitFor([&] { return run.outputExists(first + QStringLiteral(".csv")) || !run.mainRunning(); }, kRunTimeoutMs));
    run.site().stop();
    EXPECT_EQ(run.waitForExit(kRunTimeoutMs), 1) << run.mainErrors().toStdString();

    const QString errors = run.mainErrors();
    EXPECT_TRUE(errors.contains(QStringLiteral("Сайт не отвечает на запросы API уже"))) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("--resume"))) << errors.toStdString();
    EXPECT_EQ(ItemRow(run, first).value(5), QStringLiteral("полностью"));
    EXPECT_FALSE(errors.contains(QStringLiteral("Потоки завершились"))) << errors.toStdString();
    EXPECT_TRUE(run.outputExists(Group(run) + QStringLiteral("-albums.csv")));
    for (const QString &topic : c.topics) {
        const QStringList row = ItemRow(run, topic);
        EXPECT_EQ(row.value(5), QStringLiteral("не собран")) << Shown(row);
        EXPECT_EQ(row.value(8), QStringLiteral("сбор остановлен до этого элемента: сайт не отвечает")) << Shown(row);
    }
}

// A captcha of the API with nobody at a terminal stops the run: the items after it carry the
// captcha as the reason they were not reached. At a terminal, the picture is saved to a file,
// its place said, and the text typed there lets the run go on to a whole result.
TEST(WholeRunApiPressure, ACaptchaStopsTheRunWithoutATerminalAndIsAnsweredAtOne) {
    for (const bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "at a terminal" : "no terminal");
        FailingCommunity c = MakeFailingCommunity({"--albums", "3", "--topics", "2", "--comments", "6", "--posts", "5"},
                                                  {QStringLiteral("{1}:apicaptcha")});
        ASSERT_TRUE(c.run) << "the demo site did not start";
        WholeRun &run = *c.run;
        std::string why;
        ASSERT_TRUE(run.ready(why)) << why;
        UseApi(run);

        if (!terminal) {
            ASSERT_TRUE(run.start(1, kApi));
            EXPECT_EQ(run.waitForExit(kRunTimeoutMs), 1) << run.mainErrors().toStdString();
            EXPECT_TRUE(run.mainErrors().contains(QStringLiteral("--resume"))) << run.mainErrors().toStdString();
            EXPECT_EQ(ItemRow(run, c.albums.at(0)).value(5), QStringLiteral("полностью"));
            EXPECT_TRUE(ItemRow(run, c.albums.at(1)).value(8).contains(QStringLiteral("капча")));
            for (const QString &item : QStringList{c.albums.at(2)} + c.topics) {
                const QStringList row = ItemRow(run, item);
                EXPECT_EQ(row.value(5), QStringLiteral("не собран")) << Shown(row);
                EXPECT_EQ(row.value(8), QStringLiteral("сбор остановлен до этого элемента: API сайта требует проверку "
                                                       "«не робот» (капча)"))
                    << Shown(row);
            }
            continue;
        }

        ASSERT_TRUE(run.startInTerminal(1, kApi));
        const QRegularExpression saved(QStringLiteral("Картинка сохранена в файл (\\S+)"));
        ASSERT_TRUE(WaitFor(
            [&] { return run.mainOutput().contains(QStringLiteral("Введите код с картинки")) || !run.mainRunning(); },
            kRunTimeoutMs))
            << run.mainOutput().toStdString();
        const QRegularExpressionMatch picture = saved.match(run.mainOutput());
        ASSERT_TRUE(picture.hasMatch()) << run.mainOutput().toStdString();
        QFile file(picture.captured(1));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << picture.captured(1).toStdString();
        EXPECT_TRUE(file.readAll().startsWith("GIF8"));
        run.typeIn("demo\n");
        EXPECT_EQ(run.waitForExit(kRunTimeoutMs), 0) << run.mainOutput().toStdString();
        EXPECT_FALSE(QFile::exists(picture.captured(1)));
        for (const QString &item : c.albums + c.topics)
            EXPECT_EQ(ItemRow(run, item).value(5), QStringLiteral("полностью")) << item.toStdString();
    }
}

} // namespace
} // namespace quorrel::test
