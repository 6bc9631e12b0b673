// Starting a run: folder, a fresh run in the store, sign-in, lists, pending marks, worker starts, monitor.

#include "RunFakes.h"

#include "run/Heartbeat.h"
#include "run/ProgressMonitor.h"
#include "run/RunController.h"
#include "text/Cp1251.h"
#include "text/Error.h"
#include "text/SiteAddress.h"
#include "text/StringUtil.h"

#include "core/Process.h"
#include "text/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <QRegularExpression>
#include <algorithm>
#include <gtest/gtest.h>

#include <algorithm>

namespace quorrel::test {
namespace {

using Items = std::vector<std::string>;

// Each test gets a fresh rig, fakes, monitor and heartbeat. Members are built in declaration
// order, so rig must come first: monitor and heartbeat dereference rig.context when they are
// constructed.
class RunControllerTest : public ::testing::Test {
protected:
    // Holds the shared context, the fake window, site, reporter, clock and protocol store. The
    // controller reads the user's choices from it and writes run state back into it, and the tests
    // inspect it afterwards.
    RunRig rig;
    FakeLauncher launcher;
    FakeWait wait;
    FakeResultFiles results;
    // The monitor is built over the same result files and launcher the controller uses. Tests read
    // isRunning() to tell a start that reached its monitor from one that ended short of it.
    ProgressMonitor monitor{*rig.context, results, launcher};
    Heartbeat heartbeat{*rig.context, true};

    // The folder picker answers with "out" under the rig's folder. A stop request and a done mark
    // are planted before any start, so a test can check that a real start clears both: AFullRun
    // expects isStopRequested false and album-9_9 Unmarked.
    void SetUp() override {
        rig.window.chosenFolder = rig.path(QStringLiteral("out"));
        // Left over from an earlier run: all of it must be gone when the next run starts.
        rig.protocol->requestStop();
        rig.protocol->markDone("album-9_9");
        // The community carries the site's address prefix and surrounding spaces, yet the site
        // calls show "topics:club5", so the controller strips both before using it.
        rig.window.communityText = " " + SiteBase() + "club5 ";
    }

    // Builds a new controller over the fixture's fakes. With diagnostic true, every launch gets a
    // third argument "error", as the expected launches in AFullRun show; without it, launches have
    // two arguments.
    RunController controller(bool diagnostic = false) {
        return RunController(*rig.context, launcher, wait, monitor, heartbeat, diagnostic);
    }

    // workers: -1 asks the user.
    void run(int workers, bool forWizard = false, bool diagnostic = false) {
        // A new controller per call, so nothing the controller holds carries over between run()
        // calls; only the rig and the fakes keep state.
        RunController c = controller(diagnostic);
        // There are three entry points. buildLists is the wizard's path and ignores workers.
        // startAskingWorkerCount takes the count from window.workerCount, where -1 stands for a
        // cancelled question. start(n) uses n directly.
        if (forWizard)
            c.buildLists();
        else if (workers == -1)
            c.startAskingWorkerCount();
        else
            c.start(workers);
    }

    // This is the folder recorded in the protocol store, checked separately from
    // rig.state.outputFolder because a refused start must leave both unchanged.
    QString toDir() { return rig.protocol->outputFolder(); }
};

TEST_F(RunControllerTest, AFullRunMarksEveryItemAndStartsOneWorkerPerBatch) {
    // The typed albums use CP1251 with CRLF line ends and include a line of spaces, which is
    // skipped, so three albums remain. Topics are not typed, so they come from the community
    // listing.
    rig.window.albumText = Cp1251("album-1_1\r\nalbum-1_2\r\n  \r\nalbum-1_3\r\n");
    rig.site.communityTopics = {"topic-1_4", "topic-1_5", "topic-1_6"};
    rig.session.silentSeconds = 40; // the copy has been idle for a while
    // Four workers over two kinds gives each kind two batches here. The three albums split as two
    // and one, and so do the three topics, which yields the four launches expected below.
    run(4, false, true);

    const QString dest = rig.window.chosenFolder + QLatin1Char('/');
    EXPECT_EQ(rig.state.outputFolder, dest);
    EXPECT_EQ(toDir(), dest);
    EXPECT_EQ(rig.state.startTime, rig.clockNow);
    EXPECT_EQ(rig.session.workerDelayMs, rig.window.delay); // as saved for the workers
    // The proxy is set up first, then the sign-in, and only the topics are listed from the
    // community, because the albums were typed.
    EXPECT_EQ(rig.site.calls, (Items{"proxy", "sign-in", "topics:club5"}));
    // Typed albums come first, then the listed topics, each in its own order.
    EXPECT_EQ(rig.state.workItems,
              (Items{"album-1_1", "album-1_2", "album-1_3", "topic-1_4", "topic-1_5", "topic-1_6"}));
    for (const std::string &item : rig.state.workItems)
        EXPECT_EQ(rig.protocol->markState(item), MarkState::Pending) << item;
    EXPECT_FALSE(rig.protocol->isGateOpen());
    EXPECT_FALSE(rig.protocol->isStopRequested());
    EXPECT_EQ(rig.protocol->markState("album-9_9"), MarkState::Unmarked);

    const std::vector<QStringList> expected{{"a", "album-1_1;album-1_2;", "error"},
                                            {"a", "album-1_3;", "error"},
                                            {"t", "topic-1_4;topic-1_5;", "error"},
                                            {"t", "topic-1_6;", "error"}};
    EXPECT_EQ(launcher.started, expected);
    EXPECT_EQ(launcher.forgets, 1);
    // The controller waits 1500 ms around each worker start; four launches give four such waits.
    EXPECT_EQ(wait.waits, (std::vector<int>{1500, 1500, 1500, 1500}));
    EXPECT_EQ(rig.window.gauge2.maximum, 13);
    EXPECT_EQ(rig.window.gauge2.position, 4); // signed in, topics listed, both kinds started

    // Three notices with this heading are shown through showNotice, while nothing goes through
    // reportFailure.
    EXPECT_EQ(rig.reporter.count("Это не ошибка!"), 3);
    EXPECT_TRUE(rig.reporter.logged.empty());
    // Settings are saved before the window switches to its running state.
    EXPECT_LT(rig.window.indexOf("save-settings"), rig.window.indexOf("running"));
    EXPECT_TRUE(monitor.isRunning());
    EXPECT_FALSE(rig.window.saw("idle"));
    EXPECT_TRUE(rig.session.monitoring);
    // A successful start clears the copy's silence counter, set to 40 above, and turns monitoring
    // on.
    EXPECT_EQ(rig.session.silentSeconds, 0);
    EXPECT_TRUE(heartbeat.isRunning());
    // Only the list built from the community is handed to the window, with its titles.
    EXPECT_FALSE(rig.window.saw("listed-albums"));
    EXPECT_EQ(rig.window.lastListed.items, rig.site.communityTopics);
}

// One case of a request refused before any folder is picked. message is only a prefix: the test
// converts it to CP1251 and checks that the logged text starts with it.
struct RequestCase {
    const char *name;
    bool albums, topics;
    const char *albumText, *community;
    const char *message; // the start of the refusal, UTF-8
};

// Reuses the whole fixture, so each case starts from SetUp's leftover stop request and done mark.
class RefusedRequestTest : public RunControllerTest, public ::testing::WithParamInterface<RequestCase> {};

// Refused before the folder is asked for: nothing in the store or on disk changes.
TEST_P(RefusedRequestTest, IsReportedBeforeTheFolderIsPicked) {
    const RequestCase &c = GetParam();
    rig.window.albums = c.albums;
    rig.window.topics = c.topics;
    rig.window.albumText = c.albumText;
    // Topic text is always filled in, so a refusal cannot come from an empty topic list.
    rig.window.topicText = "topic-1_2";
    rig.window.communityText = c.community;
    run(2);
    ASSERT_EQ(rig.reporter.logged.size(), 1u);
    // rfind at position 0 returns 0 only when the log entry begins with the expected message.
    EXPECT_EQ(rig.reporter.logged[0].rfind(Cp1251(c.message), 0), 0u) << rig.reporter.logged[0];
    // No window event at all, not even the folder picker, so the check happens before anything is
    // asked of the user.
    EXPECT_TRUE(rig.window.events.empty());
    EXPECT_TRUE(rig.site.calls.empty());
    // The stop request planted in SetUp is still there, which shows the store was never reset.
    EXPECT_TRUE(rig.protocol->isStopRequested());
    EXPECT_FALSE(monitor.isRunning());
}

// Cases: NeitherKind has both kinds unchecked. NoCommunityToList has albums checked with no text
// and a blank community, so there is nothing to list from. NoCommunityToNameTheFiles has both
// lists typed, yet an empty community is still refused. The remaining cases hold community ids
// with a parent step, a trailing slash, a backslash, a colon and a control character. The lambda
// turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Requests, RefusedRequestTest,
    ::testing::Values(RequestCase{"NeitherKind", false, false, "", "club5", "Не выбрано, что собирать!"},
                      RequestCase{"NoCommunityToList", true, false, "", " ", "Не указан идентификатор группы! Без"},
                      // Both lists typed: the community still names the joined files.
                      RequestCase{"NoCommunityToNameTheFiles", true, true, "album-1_1", "",
                                  "Не указан идентификатор группы! По нему"},
                      RequestCase{"ParentFolder", true, true, "", "../x", "Идентификатор группы «../x» не годится"},
                      RequestCase{"TrailingSlash", true, true, "", "club1/", "Идентификатор группы «club1/»"},
                      RequestCase{"Backslash", true, true, "", "a\\b", "Идентификатор группы «a\\b»"},
                      RequestCase{"Colon", true, true, "", "c:x", "Идентификатор группы «c:x»"},
                      RequestCase{"ControlCharacter", true, true, "", "club\x01x", "Идентификатор группы «club"}),
    [](const auto &paramInfo) { return std::string(paramInfo.param.name); });

// Each worker would stop on the proxy at its start and the run would never end: a port that
// cannot be used stops the run before anything changes. Without a server there is no proxy,
// and its port does not matter.
// The wizard's lists too: without the proxy the pages would load directly.
TEST_F(RunControllerTest, AProxyPortThatCannotBeUsedStopsTheRunOrTheWizardsListsBeforeTheSite) {
    struct Case {
        const char *server;
        const char *port;
        bool refused;
    };
    // Refused: a non-number, a value above 65535, zero, an empty port, and "80 " with a trailing
    // space, so the port is not trimmed. With an empty or blank server, the port is never checked.
    // A server with 3128 is accepted.
    const Case cases[] = {{"proxy.test", "abc", true}, {"proxy.test", "99999", true}, {"proxy.test", "0", true},
                          {"proxy.test", "", true},    {"proxy.test", "80 ", true},   {"", "abc", false},
                          {"  ", "99999", false},      {"proxy.test", "3128", false}};
    rig.window.albumText = "album-1_1";
    rig.window.topics = false;
    // The same table is run through both start and buildLists on one shared rig.
    for (const bool forWizard : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(forWizard ? "wizard " : "run ") + c.server + ":" + c.port);
            // The rig outlives every case, so its events, logs, site calls and launches are
            // cleared before each case.
            rig.window.events.clear();
            rig.reporter.logged.clear();
            rig.site.calls.clear();
            launcher.started.clear();
            // The stop is set again each time, so a refused case can be seen to leave the store
            // untouched.
            rig.protocol->requestStop();
            rig.window.proxy = true;
            rig.window.proxyServer = c.server;
            rig.window.proxyPort = c.port;
            run(2, forWizard);
            // An accepted port lets the proxy be set up first. With one album and topics off, a
            // run launches one worker and the wizard launches none.
            if (!c.refused) {
                EXPECT_TRUE(rig.reporter.logged.empty()) << rig.reporter.logged.front();
                EXPECT_EQ(rig.site.calls.front(), "proxy");
                EXPECT_EQ(launcher.started.size(), forWizard ? 0u : 1u);
                monitor.stop();
                rig.session.monitoring = false; // free for the next case
                continue;
            }
            ASSERT_EQ(rig.reporter.logged.size(), 1u);
            // The whole message is checked, with the rejected port echoed between the quotes
            // exactly as typed.
            EXPECT_EQ(rig.reporter.logged[0],
                      Cp1251("Неверный порт прокси сервера: «") + c.port +
                          Cp1251("». Укажите порт целым числом от 1 до 65535 или снимите отметку "
                                 "«Настройки прокси сервера», чтобы собирать без прокси."));
            // No folder asked for; the wizard gets its buttons back.
            EXPECT_EQ(rig.window.events, forWizard ? Items{"wizard-done"} : Items{});
            EXPECT_TRUE(rig.site.calls.empty()) << "the proxy or the site was used";
            EXPECT_TRUE(launcher.started.empty());
            EXPECT_TRUE(rig.protocol->isStopRequested());
            EXPECT_FALSE(monitor.isRunning());
        }
    }
}

TEST_F(RunControllerTest, AFolderThatTakesNoFileIsRefusedBeforeTheStoreChanges) {
    // An ordinary file stands where a folder is expected.
    QFile plain(rig.path(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // The file itself, and a path below it that cannot be created. The message names each path
    // with a slash added.
    for (const QString &folder : {plain.fileName(), plain.fileName() + QStringLiteral("/sub")}) {
        rig.window.chosenFolder = folder;
        rig.reporter.logged.clear();
        run(2);
        ASSERT_EQ(rig.reporter.logged.size(), 1u) << folder.toStdString();
        EXPECT_EQ(rig.reporter.logged[0].rfind(
                      Cp1251("Папка ") + folder.toStdString() + "/" + Cp1251(" недоступна для записи: "), 0),
                  0u)
            << rig.reporter.logged[0];
        // The store's folder stays empty, so the check happens before the store is reset.
        EXPECT_TRUE(toDir().isEmpty());
        EXPECT_TRUE(rig.protocol->isStopRequested());
        EXPECT_TRUE(rig.site.calls.empty());
    }
}

TEST_F(RunControllerTest, AMissingFolderIsMadeAndLeftWithoutTheProbe) {
    rig.window.albumText = "album-1_1";
    rig.window.topics = false;
    // Two folder levels are missing, so the controller must create the whole path.
    rig.window.chosenFolder = rig.path(QStringLiteral("new/deeper"));
    run(2);
    EXPECT_TRUE(rig.reporter.logged.empty());
    // The folder exists and is empty after the start, so whatever it wrote to test writability was
    // removed again, and the fake launcher writes nothing.
    EXPECT_TRUE(QDir(rig.window.chosenFolder).isEmpty());
    EXPECT_EQ(launcher.started.size(), 1u);
}

TEST_F(RunControllerTest, LinesThatAreNoItemOfTheirListAreNamedOnceAndTheRestRuns) {
    // Accepted: album-1_1, the address-prefixed album--2_4 once its prefix is stripped, and
    // topic-1_7. Refused: words, an entry holding ';' (the separator of the batch arguments), an
    // item of the other kind, a capitalised name, a query string, and items with a missing number.
    // Each list keeps its accepted lines in their original order.
    rig.window.albumText = "killall\r\nalbum-1_1\r\nis_run\r\nalbum-1_2;album-1_3\r\ntopic-1_9\r\n" + SiteBase() +
                           "album--2_4\r\nAlbum-1_5\r\nalbum-1_6?z=1";
    rig.window.topicText = "run\r\ntopic-1_7\r\nalbum-1_8\r\ntopic-1_\r\ntopic-_1";
    run(2);
    const Items refused{"killall",       "is_run", "album-1_2;album-1_3", "topic-1_9", "Album-1_5",
                        "album-1_6?z=1", "run",    "album-1_8",           "topic-1_",  "topic-_1"};
    ASSERT_EQ(rig.reporter.logged.size(), 1u);
    // Refusals are recorded in input order: album lines first, then topic lines. Each has an entry
    // and a reason.
    ASSERT_EQ(rig.state.refused.size(), refused.size());
    for (std::size_t i = 0; i < refused.size(); ++i) {
        // Each named with why, in the message and for the report's "отклонен" row.
        EXPECT_EQ(rig.state.refused[i].entry, refused[i]);
        // A single log message names every refused entry in the form "entry: reason".
        EXPECT_NE(rig.reporter.logged[0].find(refused[i] + ": " + rig.state.refused[i].reason), std::string::npos)
            << rig.reporter.logged[0];
    }
    // Index 3 is topic-1_9, refused from the album list because it is a discussion.
    EXPECT_EQ(rig.state.refused[3].reason, Cp1251("это обсуждение, а не альбом: его место в списке обсуждений"));
    EXPECT_EQ(rig.state.workItems, (Items{"album-1_1", "album--2_4", "topic-1_7"}));
    // Refused lines are never marked, not even those that spell a value of the run's own.
    EXPECT_EQ(rig.protocol->markState("album-1_2;album-1_3"), MarkState::Unmarked);
    EXPECT_FALSE(rig.protocol->isStopRequested());
    EXPECT_FALSE(rig.protocol->takeHeartbeat());
    // Two workers over two kinds gives one batch per kind. Each item is followed by ';', including
    // the last.
    EXPECT_EQ(launcher.started, (std::vector<QStringList>{{"a", "album-1_1;album--2_4;"}, {"t", "topic-1_7;"}}));
    EXPECT_TRUE(monitor.isRunning());
}

TEST_F(RunControllerTest, NothingLeftAfterTheRefusedLinesStartsNoRun) {
    rig.window.albumText = "killall";
    rig.window.topics = false;
    // The only line is refused, so nothing is left to harvest: one message, no launch, the window
    // back to idle, and no monitor.
    run(2);
    EXPECT_EQ(rig.reporter.logged.size(), 1u);
    EXPECT_TRUE(launcher.started.empty());
    EXPECT_EQ(rig.window.events.back(), "idle");
    EXPECT_FALSE(monitor.isRunning());
}

// An interrupted run leaves item files behind; the harvesters would extend them and double
// every row, so a new run sets them aside before any worker starts.
TEST_F(RunControllerTest, ItemFilesLeftByAnEarlierRunAreSetAsideBeforeTheWorkersStart) {
    rig.window.albumText = Cp1251("album-1_1\r\nalbum-1_2\r\n");
    rig.window.topics = false;
    QDir().mkpath(rig.window.chosenFolder);
    // Each call writes one file into the chosen folder; an open failure fails the test there.
    const auto write = [&](const char *name, const QByteArray &bytes) {
        QFile file(rig.window.chosenFolder + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // This is a leftover of an item in this run. The other two files are of an item not in this
    // run and the community's joined file; both must stay untouched.
    write("album-1_1.csv", "H\r\nleft\r\n");
    write("album-7_7.csv", "H\r\nnot this run's\r\n");
    write("club5-albums.csv", "H\r\njoined\r\n");
    // The user declines to resume, so the leftover is set aside rather than kept as finished work.
    rig.window.resumeAnswer = false;
    run(1);

    // The resume question is asked exactly once, even with several files present.
    EXPECT_EQ(std::count(rig.window.events.begin(), rig.window.events.end(), "ask-resume"), 1);
    ASSERT_EQ(launcher.started.size(), 1u);
    QStringList names = QDir(rig.window.chosenFolder).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(names.size(), 3);
    EXPECT_TRUE(names.contains(QStringLiteral("album-7_7.csv")));
    EXPECT_TRUE(names.contains(QStringLiteral("club5-albums.csv"))); // the monitor's business
    names.removeAll(QStringLiteral("album-7_7.csv"));
    names.removeAll(QStringLiteral("club5-albums.csv"));
    // The leftover keeps its item name and gains a timestamp suffix before ".csv", so it no longer
    // matches the item file the worker will write.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^album-1_1\\.\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.csv$"))
                    .match(names.value(0))
                    .hasMatch())
        << names.value(0).toStdString();
    // The new name is written to the run's log, so the user can find the set-aside rows.
    QFile log(rig.state.logFolder + QStringLiteral("log.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains(names.value(0).toLocal8Bit()));
}

// Told to go on, the run keeps what the interrupted one finished and harvests only the rest;
// with every item finished it goes straight to the joining.
TEST_F(RunControllerTest, AResumedRunHarvestsOnlyTheItemsNotFinished) {
    // One finished item of three leaves one launch holding the other two. With all three finished,
    // there is no launch, but the monitor still starts, so joining can proceed.
    const struct {
        const char *name;
        std::vector<const char *> finished;
        std::vector<QStringList> started;
    } cases[] = {
        {"one of three finished", {"album-1_1"}, {{"a", "album-1_2;album-1_3;"}}},
        {"all finished", {"album-1_1", "album-1_2", "album-1_3"}, {}},
    };
    for (const auto &c : cases) {
        // Each case builds its own rig and fakes so its files and store do not mix with the
        // fixture's.
        RunRig local;
        FakeLauncher localLauncher;
        FakeResultFiles localResults;
        ProgressMonitor localMonitor{*local.context, localResults, localLauncher};
        Heartbeat localHeartbeat{*local.context, true};
        local.window.chosenFolder = local.path(QStringLiteral("out"));
        local.window.communityText = "club5";
        local.window.albumText = Cp1251("album-1_1\r\nalbum-1_2\r\nalbum-1_3\r\n");
        local.window.topics = false;
        QDir().mkpath(local.window.chosenFolder);
        // What the interrupted run's worker wrote of its first item: the report keeps saying it.
        const ItemRecord cut{ItemOutcome::Cut, 7, 1, 3, 42};
        local.protocol->setItemRecord("album-1_1", cut);
        // An item file counts as finished work of the interrupted run.
        for (const char *item : c.finished) {
            QFile file(local.window.chosenFolder + QLatin1Char('/') + QLatin1String(item) + QStringLiteral(".csv"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("H\r\nkept\r\n");
        }
        RunController(*local.context, localLauncher, wait, localMonitor, localHeartbeat, false).start(1);

        EXPECT_EQ(localLauncher.started, c.started) << c.name;
        EXPECT_TRUE(localMonitor.isRunning()) << c.name;
        for (const char *item : {"album-1_1", "album-1_2", "album-1_3"}) {
            const bool finished = std::find_if(c.finished.begin(), c.finished.end(), [&](const char *f) {
                                      return std::string(f) == item;
                                  }) != c.finished.end();
            // Items with a file are marked Done; the others are Pending for the workers.
            EXPECT_EQ(local.protocol->markState(item), finished ? MarkState::Done : MarkState::Pending)
                << c.name << " " << item;
            QFile file(local.window.chosenFolder + QLatin1Char('/') + QLatin1String(item) + QStringLiteral(".csv"));
            // Only finished items have files; the fake launcher creates none for the rest.
            EXPECT_EQ(file.exists(), finished) << c.name << " " << item;
            if (finished && file.open(QIODevice::ReadOnly)) {
                EXPECT_EQ(file.readAll(), QByteArray("H\r\nkept\r\n")) << c.name;
            }
        }
        EXPECT_EQ(local.protocol->itemRecord("album-1_1"), std::optional<ItemRecord>(cut)) << c.name;
        // The file count equals the finished count, so no file was renamed aside when resuming.
        EXPECT_EQ(QDir(local.window.chosenFolder).entryList(QDir::Files).size(), static_cast<int>(c.finished.size()))
            << c.name << ": nothing set aside";
        localMonitor.stop();
    }
}

TEST_F(RunControllerTest, AMemoOfBlanksListsTheCommunityAndRepeatedItemsRunOnce) {
    // A memo of only blanks counts as empty, so the albums are listed from the community.
    rig.window.albumText = " \r\n\t\r\n";
    rig.window.topics = false;
    // album-5_1 appears twice in the listing but is harvested once, keeping the order of first
    // appearance.
    rig.site.communityAlbums = {"album-5_1", "album-5_2", "album-5_1"};
    run(2);
    EXPECT_EQ(rig.site.calls, (Items{"proxy", "sign-in", "albums:club5"}));
    EXPECT_EQ(rig.state.workItems, (Items{"album-5_1", "album-5_2"}));
    // With topics off, both workers go to albums: two batches of one item each.
    EXPECT_EQ(launcher.started, (std::vector<QStringList>{{"a", "album-5_1;"}, {"a", "album-5_2;"}}));
}

TEST_F(RunControllerTest, CancellingTheFolderChangesNothing) {
    // A folder left from before is cleared by the start, even though the pick is cancelled.
    rig.state.outputFolder = QStringLiteral("/earlier/");
    rig.window.folderChosen = false;
    run(2);
    // Only the picker was shown; nothing after it ran.
    EXPECT_EQ(rig.window.events, (Items{"pick-folder"}));
    EXPECT_TRUE(rig.state.outputFolder.isEmpty());
    EXPECT_TRUE(toDir().isEmpty());
    // The stop request from SetUp stays, because the store is not reset when no folder was picked.
    EXPECT_TRUE(rig.protocol->isStopRequested());
    EXPECT_TRUE(rig.site.calls.empty());
}

TEST_F(RunControllerTest, CancellingTheWorkerCountEndsAfterTheSharedKeyIsReset) {
    // -1 stands for the count question being cancelled.
    rig.window.workerCount = -1;
    run(-1);
    // The folder is picked and the store reset before the count is asked: the folder is recorded,
    // the gate is closed and the stop is cleared.
    EXPECT_EQ(rig.window.events, (Items{"pick-folder", "ask-count"}));
    EXPECT_FALSE(toDir().isEmpty());
    EXPECT_FALSE(rig.protocol->isGateOpen());
    EXPECT_FALSE(rig.protocol->isStopRequested());
    // The proxy is set up before the count question, and signing in is not.
    EXPECT_EQ(rig.site.calls, (Items{"proxy"}));
}

TEST_F(RunControllerTest, TheAskedWorkerCountCutsTheBatches) {
    // LF-only line ends are accepted. Four albums and an answer of two give two launches.
    rig.window.albumText = "album-1_1\nalbum-1_2\nalbum-1_3\nalbum-1_4";
    rig.window.topics = false;
    rig.window.workerCount = 2;
    run(-1);
    EXPECT_EQ(launcher.started.size(), 2u);
}

TEST_F(RunControllerTest, SettingsThatCannotBeSavedAreReportedBeforeTheWindowChanges) {
    // Saving settings throws. The error text is logged as it stands, without the CP1251 headings
    // used elsewhere.
    rig.window.onSaveSettings = [] { throw Error("Unable to write to /ro/tools.ini"); };
    run(2);
    EXPECT_EQ(rig.reporter.logged, (Items{"Unable to write to /ro/tools.ini"}));
    EXPECT_FALSE(rig.window.saw("running"));
    // The proxy was already set up, so saving comes after the proxy and before sign-in.
    EXPECT_EQ(rig.site.calls, (Items{"proxy"}));
}

// One failure during a start. arrange sets up the fake that fails. Fields left as nullptr skip
// their check. started and ended are the launch count before the failure and the endAll count.
struct FailureCase {
    const char *name;
    std::function<void(RunRig &, FakeLauncher &)> arrange;
    const char *logged;  // through reportFailure, or nullptr
    const char *heading; // through showNotice, or nullptr
    const char *detail;  // of that showNotice
    int started;         // workers started before the failure
    int ended;           // endAll calls
};

class RunFailureTest : public RunControllerTest, public ::testing::WithParamInterface<FailureCase> {};

// Two typed albums and two listed topics with two workers give one batch per kind: the album
// launch is index 0 and the topic launch is index 1.
TEST_P(RunFailureTest, RestoresTheWindowWithoutAMonitor) {
    const FailureCase &c = GetParam();
    rig.window.albumText = "album-1_1\r\nalbum-1_2";
    rig.site.communityTopics = {"topic-1_3", "topic-1_4"};
    c.arrange(rig, launcher);
    run(2);
    // The expected text is converted to CP1251 before comparing with the log.
    if (c.logged)
        EXPECT_EQ(rig.reporter.logged, (Items{Cp1251(c.logged)}));
    else
        EXPECT_TRUE(rig.reporter.logged.empty());
    if (c.heading) {
        ASSERT_EQ(rig.reporter.count(c.heading), 1);
        // Only a notice whose heading matches has its detail checked.
        for (const auto &[heading, detail] : rig.reporter.shown) {
            if (heading == Cp1251(c.heading)) {
                EXPECT_EQ(detail, c.detail);
            }
        }
    }
    EXPECT_EQ(static_cast<int>(launcher.started.size()), c.started);
    EXPECT_EQ(launcher.ends, c.ended);
    // Every failure returns the window to idle and leaves monitoring off.
    EXPECT_EQ(rig.window.events.back(), "idle");
    EXPECT_FALSE(monitor.isRunning());
    EXPECT_FALSE(rig.session.monitoring);
}

// SignIn: the sign-in error's text follows the heading after CRLF, and nothing is launched or
// ended. FirstAlbumWorker: launch 0 fails, so nothing started and endAll runs once.
// FirstTopicWorker: the album worker started, then launch 1 fails, and endAll runs once.
INSTANTIATE_TEST_SUITE_P(
    Failures, RunFailureTest,
    ::testing::Values(FailureCase{"SignIn", [](RunRig &r, FakeLauncher &) { r.site.signInFails = true; },
                                  "Ошибка входа на сайт или создания временных списков!\r\nno browser", nullptr,
                                  nullptr, 0, 0},
                      FailureCase{"FirstAlbumWorker", [](RunRig &, FakeLauncher &l) { l.failAt = 0; },
                                  "Ошибка запуска обработки альбома!", nullptr, nullptr, 0, 1},
                      FailureCase{"FirstTopicWorker", [](RunRig &, FakeLauncher &l) { l.failAt = 1; },
                                  "Ошибка запуска обработки обсуждения!", nullptr, nullptr, 1, 1}),
    [](const auto &paramInfo) { return std::string(paramInfo.param.name); });

// A community list that fails or comes back cut is built again after a pause that grows with
// the attempts; once out of attempts the run goes on with what was listed, and the list's record
// (for the report) says how it went.
TEST_F(RunControllerTest, AListThatFailsOrIsCutIsBuiltAgainThenTheRunGoesOnWithWhatWasListed) {
    // failures and cuts set how many listing attempts fail or come back cut. finished is how many
    // items a failed attempt still yields. attempts is how many listings are expected.
    struct Case {
        const char *name;
        int failures, cuts;
        std::size_t finished; // items finished when a building fails
        Items work;
        ItemOutcome outcome;
        int attempts;
    };
    // A single failure or cut is followed by a whole list on the second try. Three cuts or three
    // failures use up all three attempts: a cut list keeps its two items, a failure keeps only
    // what was finished, possibly nothing.
    const Case cases[] = {
        {"fails once", 1, 0, 0, {"album-5_1", "album-5_2"}, ItemOutcome::Complete, 2},
        {"cut, then whole", 0, 1, 0, {"album-5_1", "album-5_2"}, ItemOutcome::Complete, 2},
        {"cut every time", 0, 3, 0, {"album-5_1", "album-5_2"}, ItemOutcome::Cut, 3},
        {"fails every time half way", 3, 0, 1, {"album-5_1"}, ItemOutcome::Failed, 3},
        {"fails every time at once", 3, 0, 0, {}, ItemOutcome::Failed, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RunRig local;
        FakeLauncher workers;
        FakeWait pauses;
        FakeResultFiles files;
        ProgressMonitor localMonitor{*local.context, files, workers};
        Heartbeat beat{*local.context, true};
        local.window.chosenFolder = local.path(QStringLiteral("out"));
        local.window.communityText = "club5";
        local.window.topicText = "topic-1_9";
        // This is the base pause before a retry. Each later retry waits one more base pause than
        // the previous one.
        local.state.retryPauseMs = 1000;
        // The fake waits advance the rig's clock, so the list record's seconds reflect the retry
        // pauses.
        pauses.clock = &local.clockNow;
        local.site.communityAlbums = {"album-5_1", "album-5_2"};
        local.site.listFailures = c.failures;
        local.site.listCuts = c.cuts;
        local.site.finishedOnFailure = c.finished;
        RunController(*local.context, workers, pauses, localMonitor, beat, false).start(2);

        EXPECT_EQ(std::count(local.site.calls.begin(), local.site.calls.end(), "albums:club5"), c.attempts);
        // A second before the second attempt, two before the third; then the workers' spacing.
        const int retrying = 1000 * (c.attempts - 1) * c.attempts / 2;
        // Each launch adds 1500 ms. For "fails once", with one batch per kind, that is 1000 + 1500
        // × 2.
        EXPECT_EQ(pauses.total(), retrying + 1500 * static_cast<int>(workers.started.size()));
        Items expected = c.work;
        // The typed topic always runs after whatever albums were listed, even when none were.
        expected.push_back("topic-1_9");
        EXPECT_EQ(local.state.workItems, expected);
        EXPECT_TRUE(localMonitor.isRunning());
        ASSERT_EQ(local.state.lists.size(), 1u);
        // Only the album list was built from the community, so there is one record. Its item
        // count, outcome, attempts and seconds come from this case.
        const ListRecord &list = local.state.lists[0];
        EXPECT_TRUE(list.albums);
        EXPECT_EQ(list.address, "albums-5");
        EXPECT_EQ(list.items, static_cast<int>(c.work.size()));
        EXPECT_EQ(list.outcome, c.outcome);
        EXPECT_EQ(list.attempts, c.attempts);
        EXPECT_EQ(list.seconds, retrying / 1000);
    }
}

// A community named by its screen name has no list address of that name: without one from the
// page, the list's record names none rather than an address that does not exist.
TEST_F(RunControllerTest, AListWhosePageGaveNoAddressNamesNone) {
    rig.window.communityText = "durov";
    // The fake pages give no list address. The records keep an empty address, and the listed items
    // are still harvested.
    rig.site.addressless = true;
    rig.site.communityAlbums = {"album-5_1"};
    rig.site.communityTopics = {"topic-5_2"};
    run(2);
    ASSERT_EQ(rig.state.lists.size(), 2u);
    EXPECT_EQ(rig.state.lists[0].address, "");
    EXPECT_EQ(rig.state.lists[1].address, "");
    EXPECT_EQ(rig.state.workItems, (Items{"album-5_1", "topic-5_2"}));
}

// The site asked every copy to wait (a worker of an earlier run met a captcha): the main copy
// does not open a list page before then; a stop ends the wait and starts nothing.
TEST_F(RunControllerTest, TheListsWaitOutTheSitesPauseAndAStopEndsIt) {
    // Both cases start with the site paused for 2500 ms past the rig's clock.
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "waited out");
        RunRig local;
        FakeLauncher workers;
        FakeWait pauses;
        FakeResultFiles files;
        ProgressMonitor localMonitor{*local.context, files, workers};
        Heartbeat beat{*local.context, true};
        local.window.chosenFolder = local.path(QStringLiteral("out"));
        local.window.communityText = "club5";
        local.window.topics = false;
        local.site.communityAlbums = {"album-5_1"};
        pauses.clock = &local.clockNow;
        // The pause is stored in the store, in epoch milliseconds, where every copy reads it.
        local.protocol->pauseSiteUntil(local.clockNow.toMSecsSinceEpoch() + 2500);
        int waitedBeforeListing = -1;
        // This runs inside each fake wait. With stop set, a stop is requested during the second
        // wait. While the last site call is still the sign-in, it records the total waited so far,
        // which is the wait before any listing.
        pauses.during = [&] {
            if (stop && pauses.waits.size() == 2)
                local.stop.request();
            if (local.site.calls.back() == "sign-in")
                waitedBeforeListing = pauses.total();
        };
        RunController(*local.context, workers, pauses, localMonitor, beat, false).start(1);
        if (stop) {
            EXPECT_EQ(std::count(local.site.calls.begin(), local.site.calls.end(), "albums:club5"), 0);
            EXPECT_TRUE(workers.started.empty());
            EXPECT_FALSE(localMonitor.isRunning());
        } else {
            // The whole 2500 ms pause passed after sign-in and before the first list page; no
            // worker spacing had been added yet.
            EXPECT_EQ(waitedBeforeListing, 2500);
            EXPECT_EQ(workers.started.size(), 1u);
        }
    }
}

TEST_F(RunControllerTest, TheWizardGetsItsListsAndNoWorkerStarts) {
    // No stored folder, and the wizard never shows the picker: the folder falls back to the rig's
    // folder.
    rig.state.outputFolder.clear();
    rig.site.communityAlbums = {"album-5_1"};
    rig.site.communityTopics = {"topic-5_2"};
    run(2, true);
    EXPECT_FALSE(rig.window.saw("pick-folder"));
    EXPECT_EQ(rig.state.outputFolder, rig.dir.path() + QLatin1Char('/'));
    EXPECT_EQ(toDir(), rig.dir.path() + QLatin1Char('/'));
    // The wizard lists both kinds from the community.
    EXPECT_EQ(rig.site.calls, (Items{"proxy", "sign-in", "albums:club5", "topics:club5"}));
    EXPECT_EQ(rig.window.events.back(), "wizard-done");
    EXPECT_FALSE(rig.window.saw("idle")); // the wizard gives the window back when it closes
    EXPECT_TRUE(launcher.started.empty());
    // The wizard only builds lists: no mark is set and no monitor is started.
    EXPECT_EQ(rig.protocol->markState("album-5_1"), MarkState::Unmarked);
    EXPECT_FALSE(monitor.isRunning());
}

TEST_F(RunControllerTest, WithoutAStoredFolderTheResultsGoBesideTheSettings) {
    // The wizard's lists, and an unattended run with nothing stored, use the folder of tools.ini:
    // beside the executable, or the settings folder of the user, made when still missing.
    struct Case {
        const char *label;
        bool forWizard;
        const char *settings; // under the rig's folder
    };
    // Both entry points are covered: settings beside the executable, and a settings folder not yet
    // created.
    const Case cases[] = {
        {"wizard, settings beside the executable", true, "tools.ini"},
        {"wizard, settings folder not made yet", true, "config/Quorrel/tools.ini"},
        {"run, settings folder not made yet", false, "config/Quorrel/tools.ini"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        RunRig local;
        FakeLauncher workers;
        FakeWait pauses;
        FakeResultFiles files;
        ProgressMonitor localMonitor{*local.context, files, workers};
        Heartbeat beat{*local.context, true};
        // The settings file path, under the rig's folder, decides where results go.
        local.state.settingsFile = local.path(QString::fromUtf8(c.settings));
        // The picker returns an empty folder, so the start falls back to the settings file's
        // folder.
        local.window.chosenFolder.clear(); // picked as the stored folder: none
        local.window.communityText = "club5";
        local.window.albumText = "album-5_1";
        local.window.topics = false;
        local.site.communityAlbums = {"album-5_1"};
        RunController controller(*local.context, workers, pauses, localMonitor, beat, false);
        if (c.forWizard)
            controller.buildLists();
        else
            controller.start(1);

        // The expected folder is the settings file's folder with '/' appended, created if missing.
        const QString expected = QFileInfo(local.state.settingsFile).absolutePath() + QLatin1Char('/');
        EXPECT_TRUE(local.reporter.logged.empty()) << (local.reporter.logged.empty() ? "" : local.reporter.logged[0]);
        EXPECT_EQ(local.state.outputFolder, expected);
        EXPECT_EQ(local.protocol->outputFolder(), expected);
        const QFileInfo made(expected);
        EXPECT_TRUE(made.isDir());
        // The folder must have neither group nor other read permission.
        EXPECT_EQ(made.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
        EXPECT_EQ(workers.started.size(), c.forWizard ? 0u : 1u);
    }
}

TEST_F(RunControllerTest, AFailingWizardListHandsTheWizardItsButtonsBack) {
    // The listing fails while the wizard builds its lists.
    rig.site.listFails = true;
    run(2, true);
    // The wizard gets its buttons back and the window returns to idle.
    EXPECT_EQ(rig.window.events.back(), "wizard-done");
    EXPECT_TRUE(rig.window.saw("idle"));
    // The user is told why the list is missing, as a run's report would say.
    EXPECT_EQ(rig.reporter.logged, (Items{Cp1251("Ошибка сбора списков альбомов!\r\nelement missing")}));
}

TEST_F(RunControllerTest, AStopWhileListingStartsNoWorker) {
    rig.window.albumText.clear();
    rig.window.topics = false;
    rig.site.communityAlbums = {"album-5_1"};
    // The callback at step 1 of the event pump requests a stop while the albums are being listed.
    rig.pump.at[1] = [&] { rig.stop.request(); }; // the close runs inside the listing
    run(2);
    EXPECT_TRUE(launcher.started.empty());
    // Listed items are not marked when a stop arrives before the launches.
    EXPECT_EQ(rig.protocol->markState("album-5_1"), MarkState::Unmarked);
    EXPECT_FALSE(monitor.isRunning());
}

TEST_F(RunControllerTest, AStopBetweenWorkerStartsStartsNoMore) {
    rig.window.albumText = "album-1_1\nalbum-1_2\nalbum-1_3";
    // Closing is set during the first worker's spacing wait, so only the first batch is launched.
    wait.during = [&] { rig.session.closing = true; };
    run(3);
    // Launches after the close stop, and the monitor never starts.
    EXPECT_EQ(launcher.started.size(), 1u);
    EXPECT_FALSE(monitor.isRunning());
    EXPECT_EQ(launcher.ends, 0); // they end on the stop request
}

TEST_F(RunControllerTest, NoRunStartsInsideARunStillStarting) {
    rig.site.communityAlbums = {"album-5_1"};
    rig.site.communityTopics = {"topic-5_2"};
    RunController starter = controller();
    // The wizard closed while it builds its lists, and "Собрать" pressed meanwhile.
    rig.pump.at[1] = [&] { starter.start(2); };
    starter.buildLists();
    EXPECT_EQ(rig.site.calls, (Items{"proxy", "sign-in", "albums:club5", "topics:club5"}));
    EXPECT_FALSE(rig.window.saw("pick-folder"));
    EXPECT_TRUE(launcher.started.empty());
    EXPECT_EQ(rig.protocol->markState("album-5_1"), MarkState::Unmarked);

    // Once buildLists has returned, the same controller starts normally: one album and one topic
    // give two launches.
    starter.start(2); // once the first has returned, a run starts as usual
    EXPECT_EQ(launcher.started.size(), 2u);
}

// The store holds one run at a time: while another copy's run goes on, neither a run nor the
// wizard's lists begin, and nothing of the store, the folder or the window changes. A run whose
// main copy has gone, or that ended, or that was this copy's own, is in nobody's way.
TEST_F(RunControllerTest, ARunGoingOnInAnotherCopyIsNeverTouched) {
    // A live process supplies a real process id for a run owned by another copy.
    QProcess other;
    other.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(other.waitForStarted());
    const auto alive = StampOfProcess(other.processId());
    ASSERT_TRUE(alive);
    ProcessStamp gone = *alive;
    // Same id but a different start time, so the stamp names a process that no longer exists.
    gone.startTime += 1; // the same id, another process
    const QString otherFolder = QStringLiteral("/data/club7/");
    // A fixed start time makes the formatted time in the refusal message predictable.
    const qint64 started = QDateTime(QDate(2024, 3, 1), QTime(9, 30, 5)).toMSecsSinceEpoch();
    const struct {
        const char *name;
        ProcessStamp owner;
        bool ended;
        bool forWizard;
        bool refused;
    } cases[] = {
        {"another copy's run", *alive, false, false, true},
        {"another copy's run, the wizard's lists", *alive, false, true, true},
        {"its copy has gone", gone, false, false, false},
        {"it has ended", *alive, true, false, false},
        {"this copy's own", CurrentProcessStamp(), false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RunRig local;
        FakeLauncher localLauncher;
        FakeResultFiles localResults;
        ProgressMonitor localMonitor{*local.context, localResults, localLauncher};
        Heartbeat localHeartbeat{*local.context, true};
        local.window.chosenFolder = local.path(QStringLiteral("out"));
        local.window.communityText = "club5";
        local.window.albumText = Cp1251("album-1_1\r\n");
        local.window.topics = false;
        // The planted run owns a pending mark and a folder, all of which must survive a refusal.
        local.protocol->resetRun({QStringLiteral("run-0"), FormatProcessStamp(c.owner)});
        local.protocol->describeRun({"club7", otherFolder, started});
        local.protocol->markPending("album-7_1");
        local.protocol->setOutputFolder(otherFolder);
        if (c.ended)
            local.protocol->endRun();
        RunController runs(*local.context, localLauncher, wait, localMonitor, localHeartbeat, false);
        if (c.forWizard)
            runs.buildLists();
        else
            runs.start(1);
        // Stops the case's monitor before the next case builds a new one.
        localMonitor.stop();

        // An accepted start replaces the run with a new id and launches its one album.
        if (!c.refused) {
            EXPECT_EQ(localLauncher.started.size(), 1u);
            EXPECT_NE(local.protocol->currentRun().id, QStringLiteral("run-0"));
            continue;
        }
        // The message names the other run's community, its folder and its start time, and is
        // logged once.
        EXPECT_EQ(local.reporter.logged,
                  (Items{Cp1251("Уже идет другой сбор сообщества club7 в папку /data/club7/ (начат 01.03.2024 "
                                "09:30:05). Два сбора одновременно мешают друг другу: дождитесь окончания этого "
                                "сбора или остановите его, затем начните новый.")}));
        EXPECT_EQ(local.window.events, c.forWizard ? Items{"wizard-done"} : Items{});
        EXPECT_TRUE(local.site.calls.empty());
        EXPECT_TRUE(localLauncher.started.empty());
        EXPECT_EQ(local.protocol->currentRun().id, QStringLiteral("run-0"));
        EXPECT_FALSE(local.protocol->isRunEnded());
        EXPECT_EQ(local.protocol->markState("album-7_1"), MarkState::Pending);
        EXPECT_EQ(local.protocol->outputFolder(), otherFolder);
        // The chosen folder is never even created.
        EXPECT_FALSE(QFileInfo::exists(local.window.chosenFolder));
    }
    // Ends the helper process so it does not outlive the test.
    other.kill();
    other.waitForFinished();
}

// A start that ends short of its monitor leaves its run ended: it stands in no later run's way.
TEST_F(RunControllerTest, AStartThatEndsShortOfItsMonitorEndsItsRun) {
    // A failing sign-in ends the start before its monitor.
    rig.site.signInFails = true;
    run(2);
    // The run is still recorded as this process's, and it is marked ended, so a later start is not
    // refused.
    EXPECT_EQ(rig.protocol->currentRun().owner, FormatProcessStamp(CurrentProcessStamp()));
    EXPECT_TRUE(rig.protocol->isRunEnded());
}

// The join of an interrupted run deleted the item files it took, its record in the store names
// the lines of each: a resumed run writes those files back (without the cities a begun city pass
// added) and harvests only the rest. A joined file that does not match its record gives nothing
// back: its items are harvested again and the file is left as it was.
TEST_F(RunControllerTest, AResumedRunTakesTheRowsOfAJoinedFileBackIntoItemFiles) {
    // Every row of the joined file and the item files starts with this header.
    const std::string header = "\"N\";\"Text\";\"City\";";
    const struct {
        const char *name;
        // The record splits the joined lines in order, by count: the first two lines go to
        // album-1_1 and the next one to album-1_2. When the city pass had begun, the city column
        // added to rows is removed on the way back. In the last case, the file holds two lines
        // where the record expects three, so nothing is written back and all three items are
        // launched.
        std::vector<std::string> joined; // the joined file's lines after its header
        bool citiesBegun;
        std::vector<JoinedItem> record;
        std::vector<std::string> first, second; // the item files written back, after the header
        QStringList started;
    } cases[] = {
        {"joined",
         {"\"1\";\"a;b\";", "\"2\";\"c\";", "\"1\";\"d\";"},
         false,
         {{"album-1_1", 2}, {"album-1_2", 1}},
         {"\"1\";\"a;b\";", "\"2\";\"c\";"},
         {"\"1\";\"d\";"},
         {"a", "album-1_3;"}},
        {"the city pass had begun",
         {"\"1\";\"a;b\";\"Казань\";", "\"2\";\"c\";", "\"1\";\"d\";\"Омск\";"},
         true,
         {{"album-1_1", 2}, {"album-1_2", 1}},
         {"\"1\";\"a;b\";", "\"2\";\"c\";"},
         {"\"1\";\"d\";"},
         {"a", "album-1_3;"}},
        {"another file took its name",
         {"\"1\";\"a;b\";", "\"2\";\"c\";"},
         false,
         {{"album-1_1", 2}, {"album-1_2", 1}},
         {},
         {},
         {"a", "album-1_1;album-1_2;album-1_3;"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RunRig local;
        FakeLauncher localLauncher;
        FakeResultFiles localResults;
        ProgressMonitor localMonitor{*local.context, localResults, localLauncher};
        Heartbeat localHeartbeat{*local.context, true};
        local.window.chosenFolder = local.path(QStringLiteral("out"));
        local.window.communityText = "club5";
        local.window.albumText = Cp1251("album-1_1\r\nalbum-1_2\r\nalbum-1_3\r\n");
        local.window.topics = false;
        const QString dest = local.window.chosenFolder + QLatin1Char('/');
        ASSERT_TRUE(QDir().mkpath(dest));
        // The joined file is written in CP1251, with the header first.
        std::vector<std::string> lines{Cp1251(header)};
        for (const std::string &line : c.joined)
            lines.push_back(Cp1251(line));
        SaveTextLines(dest + QStringLiteral("club5-albums.csv"), lines);
        // This registers the joined file's record: which items and how many lines each
        // contributed, and whether the city pass had begun.
        local.protocol->setJoinedItems(dest + QStringLiteral("club5-albums.csv"), {c.record, c.citiesBegun});
        local.protocol->setItemRecord("album-1_1", ItemRecord{ItemOutcome::Complete, 2, 0, 1, 3});
        RunController(*local.context, localLauncher, wait, localMonitor, localHeartbeat, false).start(1);
        localMonitor.stop();

        EXPECT_TRUE(local.window.saw("ask-resume"));
        ASSERT_EQ(localLauncher.started.size(), 1u);
        EXPECT_EQ(localLauncher.started[0], c.started);
        // The joined file is left byte for byte as it was in every case.
        EXPECT_EQ(ReadTextLines(dest + QStringLiteral("club5-albums.csv")), lines);
        for (const auto &[item, expected] : {std::pair{"album-1_1", c.first}, std::pair{"album-1_2", c.second}}) {
            const QString file = dest + QLatin1String(item) + QStringLiteral(".csv");
            EXPECT_EQ(QFileInfo::exists(file), !expected.empty()) << item;
            if (expected.empty())
                continue;
            std::vector<std::string> withHeader{Cp1251(header)};
            for (const std::string &line : expected)
                withHeader.push_back(Cp1251(line));
            EXPECT_EQ(ReadTextLines(file), withHeader) << item;
            // A written-back file counts as a finished item.
            EXPECT_EQ(local.protocol->markState(item), MarkState::Done) << item;
        }
        if (!c.first.empty()) {
            // The item's report record survives being written back.
            EXPECT_EQ(local.protocol->itemRecord("album-1_1"), (ItemRecord{ItemOutcome::Complete, 2, 0, 1, 3}));
        }
    }
}

TEST_F(RunControllerTest, NoSecondRunWhileOneIsWatched) {
    // A run is already being watched, so the start stops at once.
    rig.session.monitoring = true;
    rig.state.workItems = {"album-1_1"};
    run(2);
    // The only window event is the running state, and the store and work items stay as they were.
    EXPECT_EQ(rig.window.events, (Items{"running"}));
    EXPECT_TRUE(rig.protocol->isStopRequested());
    EXPECT_EQ(rig.state.workItems, (Items{"album-1_1"}));
}

} // namespace
} // namespace quorrel::test
