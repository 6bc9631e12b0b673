// The run host without a window: its settings as data, the notices and gauges it hands its
// client, a worker's start from its role and its stop on a bad proxy port, the settings a run
// from the terminal gives its workers, the wizard's work on the host, and a request to end from
// outside.

#include "host/RunHost.h"
#include "core/EventLog.h"
#include "core/ProgramPaths.h"
#include "core/SecretHandoff.h"
#include "core/SettingsFile.h"
#include "host/HostWizard.h"
#include "host/RunClient.h"
#include "host/RunMachinery.h"
#include "run/WorkerDriver.h"
#include "store/RegistryStore.h"
#include "store/RunProtocol.h"
#include "support/FakeSite.h"
#include "text/Cp1251.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using namespace quorrel;

namespace {

class Gauge : public ProgressSink {
public:
    std::vector<std::string> calls;
    void setRange(int maximum) override { calls.push_back("range " + std::to_string(maximum)); }
    void setPosition(int position) override { calls.push_back("position " + std::to_string(position)); }
    void advance() override { calls.push_back("advance"); }
};

// What a client was shown and told, in order.
class RecordingClient : public RunClient {
public:
    std::vector<MainSettings> shown;
    std::vector<std::string> told;
    Gauge stage;
    Gauge item;
    bool withGauges = true;

    void showSettings(const MainSettings &settings) override { shown.push_back(settings); }
    void settleSettings() override { told.push_back("settle"); }
    void restoreIdle() override { told.push_back("idle"); }
    ProgressSink *stageGauge() override { return withGauges ? &stage : nullptr; }
    ProgressSink *itemGauge() override { return withGauges ? &item : nullptr; }
    bool pickFolder(QString &) override {
        told.push_back("folder");
        return false;
    }
    int askWorkerCount() override { return -1; }
    bool askResume() override { return false; }
    void showMessage(const std::string &text) override { told.push_back("message " + text); }
    void reportFailure(const std::string &message) override { told.push_back("failure " + message); }
    void showNotice(const std::string &heading, const std::string &detail) override {
        told.push_back("notice " + heading + " / " + detail);
    }
    void quitApplication() override { told.push_back("quit"); }
};

class RunHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        store_ = std::make_unique<RegistryStore>(dir_.filePath(QStringLiteral("registry.sqlite")));
    }

    QString folder() const { return dir_.path() + QLatin1Char('/'); }

    std::unique_ptr<RunHost> makeHost(const QStringList &arguments = {}) {
        return std::make_unique<RunHost>(ParseCommandLine(QStringList{QStringLiteral("quorrel")} + arguments), *store_,
                                         PortablePaths(folder()), [](MessagePump &, Reporter &, int) {
                                             return HostBrowser{std::make_unique<test::FakeBrowser>(), {}};
                                         });
    }

    QString log() const {
        QFile file(folder() + QStringLiteral("log.txt"));
        return file.open(QIODevice::ReadOnly) ? FromCp1251(file.readAll().toStdString()) : QString();
    }

    QTemporaryDir dir_;
    std::unique_ptr<RegistryStore> store_;
};

// The host holds what a window's fields would hold: the delay within the field's range, the
// lines of a list ending in CR LF however they came.
TEST_F(RunHostTest, SettingsAreSettledAsTheFieldsWouldHoldThem) {
    struct Case {
        int delayMs;
        std::string albums;
        int heldDelayMs;
        std::string heldAlbums;
    };
    const Case cases[] = {
        {500, "1_2\r\n1_3", 500, "1_2\r\n1_3"},
        {50, "1_2\n1_3", 200, "1_2\r\n1_3"},
        {70000, "1_2\r1_3\n", 60000, "1_2\r\n1_3\r\n"},
        {200, "", 200, ""},
    };
    auto host = makeHost();
    RecordingClient client;
    host->setClient(&client);
    for (const Case &c : cases) {
        MainSettings s = host->settings();
        s.delayMs = c.delayMs;
        s.albumIds = c.albums;
        s.topicIds = c.albums;
        s.excludedUsers = c.albums;
        host->replaceSettings(s);
        EXPECT_EQ(host->settings().delayMs, c.heldDelayMs) << c.delayMs;
        EXPECT_EQ(host->settings().albumIds, c.heldAlbums) << c.albums;
        EXPECT_EQ(host->settings().topicIds, c.heldAlbums) << c.albums;
        EXPECT_EQ(host->settings().excludedUsers, c.heldAlbums) << c.albums;
        ASSERT_FALSE(client.shown.empty());
        EXPECT_EQ(client.shown.back().delayMs, c.heldDelayMs); // the client shows what the host holds
    }
    EXPECT_EQ(client.shown.size(), std::size(cases));

    // Taken from a client's own fields, the settings are kept as they are and not shown back.
    MainSettings typed = host->settings();
    typed.community = "club7";
    host->setSettings(typed);
    EXPECT_EQ(host->settings().community, "club7");
    EXPECT_EQ(client.shown.size(), std::size(cases));
}

// The notices of a run reach the client; with no client they go to the log. The gauges of a run
// are the client's, or none.
TEST_F(RunHostTest, NoticesAndGaugesGoToTheClient) {
    auto host = makeHost();
    RecordingClient client;
    host->setClient(&client);
    Reporter &reporter = *host;
    reporter.reportFailure(Cp1251("Ошибка"));
    reporter.showNotice(Cp1251("Это не ошибка!"), Cp1251("Вход выполнен"));
    EXPECT_EQ(client.told,
              (std::vector<std::string>{Cp1251("failure Ошибка"), Cp1251("notice Это не ошибка! / Вход выполнен")}));
    host->stageGauge().setRange(3);
    host->itemGauge().advance();
    host->itemGauge().setPosition(2);
    EXPECT_EQ(client.stage.calls, (std::vector<std::string>{"range 3"}));
    EXPECT_EQ(client.item.calls, (std::vector<std::string>{"advance", "position 2"}));
    client.withGauges = false;
    host->itemGauge().advance(); // a client without gauges: nothing to move, nothing fails
    EXPECT_EQ(client.item.calls.size(), 2u);

    // No client: failures go to the log, notices only in diagnostic mode.
    host->setClient(nullptr);
    reporter.reportFailure(Cp1251("Без окна"));
    reporter.showNotice(Cp1251("Заметка"), Cp1251("обычная"));
    auto diagnostic = makeHost({QStringLiteral("error")});
    static_cast<Reporter &>(*diagnostic).showNotice(Cp1251("Заметка"), Cp1251("диагностики"));
    EXPECT_TRUE(log().contains(QStringLiteral("] Без окна\r\n"))) << log().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("] Заметка диагностики\r\n"))) << log().toStdString();
    EXPECT_FALSE(log().contains(QStringLiteral("обычная"))) << log().toStdString();
    EXPECT_EQ(client.told.size(), 2u);
}

// A worker begins by waiting at the start gate for the items of its command line, with the
// settings of its one kind (the other kind off); it asks nobody anything. Once the gate opens it
// works its batch once, in order, and ends the copy: on a site without pages each item fails, and
// the log names it.
TEST_F(RunHostTest, AWorkerBeginsWaitingForTheItemsOfItsRole) {
    struct Case {
        const char *role;
        bool albums;
        bool topics;
    };
    for (const Case c : {Case{"a", true, false}, Case{"t", false, true}}) {
        SCOPED_TRACE(c.role);
        RunProtocol(*store_).resetRun(); // the gate closed
        qputenv("QUORREL_RETRY_PAUSE_MS", "1");
        auto host = makeHost({QLatin1String(c.role), QStringLiteral("1_2;1_3;")});
        qunsetenv("QUORREL_RETRY_PAUSE_MS");
        RecordingClient client;
        host->setClient(&client);
        ASSERT_TRUE(host->settings().withAlbums && host->settings().withTopics); // the defaults
        ASSERT_TRUE(host->beginWorker());
        EXPECT_EQ(host->settings().withAlbums, c.albums);
        EXPECT_EQ(host->settings().withTopics, c.topics);
        WorkerDriver *driver = host->run().workerDriver();
        ASSERT_NE(driver, nullptr);
        EXPECT_TRUE(driver->isWaiting());
        driver->tick(); // the gate still closed
        EXPECT_TRUE(driver->isWaiting());
        EXPECT_TRUE(client.told.empty());

        RunProtocol(*store_).openGate();
        driver->tick();
        EXPECT_FALSE(driver->isWaiting());
        ASSERT_FALSE(client.told.empty());
        EXPECT_EQ(client.told.back(), "quit");
        const QString failed = QStringLiteral("] Не удалось собрать %1: страница не загрузилась\r\n");
        const QString logged = log();
        EXPECT_TRUE(logged.indexOf(failed.arg(QLatin1String("1_2"))) >= 0 &&
                    logged.indexOf(failed.arg(QLatin1String("1_2"))) < logged.indexOf(failed.arg(QLatin1String("1_3"))))
            << logged.toStdString();
        const std::size_t told = client.told.size();
        driver->tick(); // a late tick starts nothing again
        EXPECT_EQ(client.told.size(), told);
        QFile::remove(folder() + QStringLiteral("log.txt"));
    }
}

// A worker runs unattended: a proxy port that is no port stops it before anything is harvested,
// said in the log only (nobody would answer a box, and the whole run would wait); its item stays
// pending. A main copy says it to its client and goes back to idle.
TEST_F(RunHostTest, ABadProxyPortStopsAWorkerSaidInTheLogOnly) {
    struct Case {
        const char *port;
        const char *role;
    };
    for (const Case c : {Case{"80x", "t"}, Case{"99999", "a"}, Case{"0", "t"}}) {
        SCOPED_TRACE(c.port);
        QFile file(folder() + QStringLiteral("tools.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            QByteArray("[param]\r\nwithalbums=1\r\nwithtopics=1\r\n[proxy]\r\nactive=1\r\nserver=proxy.test\r\nport=") +
            c.port + "\r\n");
        file.close();
        RunProtocol(*store_).markPending("1_2");
        auto host = makeHost({QLatin1String(c.role), QStringLiteral("1_2;")});
        RecordingClient client;
        host->setClient(&client);
        EXPECT_FALSE(host->beginWorker());
        EXPECT_TRUE(client.told.empty());                                   // no box, no failure shown
        EXPECT_EQ(host->settings().withAlbums, c.role == std::string("a")); // its one kind all the same
        EXPECT_EQ(host->settings().withTopics, c.role == std::string("t"));
        ASSERT_NE(host->run().workerDriver(), nullptr);
        EXPECT_FALSE(host->run().workerDriver()->isWaiting()); // nothing is harvested
        EXPECT_TRUE(
            log().contains(QStringLiteral("Ошибка подключения к прокси серверу! Неверный порт прокси сервера: «") +
                           QLatin1String(c.port) + QStringLiteral("».")))
            << log().toStdString();
        EXPECT_FALSE(RunProtocol(*store_).isDone("1_2"));
    }

    auto main = makeHost();
    RecordingClient client;
    main->setClient(&client);
    main->beginMain();
    EXPECT_EQ(client.told, (std::vector<std::string>{Cp1251("failure Ошибка подключения к прокси серверу!"), "idle"}));
    EXPECT_TRUE(main->settings().withAlbums && main->settings().withTopics);
}

// Standard input reads these bytes while the object lives, as a worker's does from the pipe its
// parent handed it.
class HandedStdin {
public:
    explicit HandedStdin(const QByteArray &bytes) {
        int ends[2];
        if (::pipe(ends) != 0)
            return;
        ok_ = ::write(ends[1], bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
        ::close(ends[1]);
        saved_ = ::dup(STDIN_FILENO);
        ok_ = ok_ && saved_ >= 0 && ::dup2(ends[0], STDIN_FILENO) == STDIN_FILENO;
        ::close(ends[0]);
    }
    ~HandedStdin() {
        if (saved_ >= 0) {
            ::dup2(saved_, STDIN_FILENO);
            ::close(saved_);
        }
    }
    HandedStdin(const HandedStdin &) = delete;
    HandedStdin &operator=(const HandedStdin &) = delete;
    bool ok() const { return ok_; }

private:
    int saved_ = -1;
    bool ok_ = false;
};

// A run from the terminal gives its workers its settings in a file without the passwords; a
// worker started on that file takes the passwords handed on its standard input, never those of
// the environment, and a handoff it cannot read leaves it without any.
TEST_F(RunHostTest, WorkersGetTheRunSettingsWithThePasswordsOutsideTheFile) {
    auto main = makeHost();
    MainSettings s = main->settings();
    s.login = "demo@example.com";
    s.password = Cp1251("секрет");
    s.proxyPassword = "proxy-secret";
    s.community = "club1";
    s.delayMs = 300;
    s.outputEncoding = OutputEncoding::Utf8;
    main->replaceSettings(s);
    const QString runFile = folder() + QStringLiteral("run.ini");
    main->setRunSettingsFile(runFile);
    main->saveSettings();
    EXPECT_FALSE(QFile::exists(folder() + QStringLiteral("tools.ini"))); // the settings file stays as it is
    const std::optional<MainSettings> written = LoadSettingsFile(runFile);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->password, "");
    EXPECT_EQ(written->proxyPassword, "");
    EXPECT_EQ(written->login, "demo@example.com");

    struct Case {
        const char *name;
        QByteArray handed;
        std::string password;
        std::string proxyPassword;
        bool complaint;
    };
    const Case cases[] = {
        {"handed", EncodeSecretHandoff(s), s.password, s.proxyPassword, false},
        {"not a handoff", QByteArray("secret"), "", "", true},
    };
    qputenv(kPasswordVariable, "from-environment");
    qputenv(kProxyPasswordVariable, "from-environment");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<RunHost> worker;
        {
            HandedStdin input(c.handed);
            ASSERT_TRUE(input.ok());
            worker = makeHost({QStringLiteral("a"), QStringLiteral("1_2;"), QStringLiteral("--settings"), runFile,
                               QLatin1String(kSecretsOnStdinOption)});
        }
        EXPECT_EQ(worker->settings().password, c.password);
        EXPECT_EQ(worker->settings().proxyPassword, c.proxyPassword);
        EXPECT_EQ(worker->settings().community, "club1");
        EXPECT_EQ(worker->settings().delayMs, 300);
        EXPECT_EQ(worker->settings().outputEncoding, OutputEncoding::Utf8);
        EXPECT_EQ(log().contains(QStringLiteral("Поток не получил пароли")), c.complaint) << log().toStdString();
    }
    qunsetenv(kPasswordVariable);
    qunsetenv(kProxyPasswordVariable);
}

// The wizard's steps set the host's settings as the window then shows them: the sign-in and the
// community, the whole community, and the ticked items appended a line each after what the lists
// held. Its run settles the client's settings before it asks for the folder.
TEST_F(RunHostTest, TheWizardSetsTheHostsSettingsAndStartsItsRun) {
    auto host = makeHost();
    RecordingClient client;
    host->setClient(&client);
    HostWizard wizard(*host);

    wizard.setSignIn(QStringLiteral("demo@example.com"), QStringLiteral("пароль"));
    wizard.setCommunity(QStringLiteral("club1"));
    EXPECT_EQ(host->settings().login, "demo@example.com");
    EXPECT_EQ(host->settings().password, Cp1251("пароль"));
    EXPECT_EQ(wizard.password(), QStringLiteral("пароль"));
    EXPECT_EQ(wizard.community(), QStringLiteral("club1"));
    ASSERT_FALSE(client.shown.empty());
    EXPECT_EQ(client.shown.back().login, "demo@example.com");

    struct Case {
        std::string held;
        QStringList ids;
        bool collect;
        std::string list;
    };
    const Case cases[] = {
        {"", {QStringLiteral("1_5"), QStringLiteral("1_6")}, true, "1_5\r\n1_6"},
        {"1_2", {QStringLiteral("1_5")}, true, "1_2\r\n1_5"},
        {"1_2\r\n", {QStringLiteral("1_5")}, true, "1_2\r\n\r\n1_5"}, // a text box's new line after the empty last
        {"1_2", {}, false, "1_2"},
    };
    for (const Case &c : cases) {
        MainSettings s = host->settings();
        s.albumIds = c.held;
        s.topicIds = c.held;
        s.withAlbums = !c.collect;
        s.withTopics = !c.collect;
        host->replaceSettings(s);
        wizard.addAlbumSelection(c.collect, c.ids);
        wizard.addTopicSelection(c.collect, c.ids);
        EXPECT_EQ(host->settings().albumIds, c.list) << c.held;
        EXPECT_EQ(host->settings().topicIds, c.list) << c.held;
        EXPECT_EQ(host->settings().withAlbums, c.collect) << c.held;
        EXPECT_EQ(host->settings().withTopics, c.collect) << c.held;
        EXPECT_EQ(client.shown.back().albumIds, c.list) << c.held; // the window shows what the host holds
    }

    wizard.collectWholeCommunity();
    EXPECT_TRUE(host->settings().withAlbums && host->settings().withTopics);
    EXPECT_EQ(host->settings().albumIds, "");
    EXPECT_EQ(host->settings().topicIds, "");

    client.told.clear();
    wizard.startRun();
    EXPECT_EQ(client.told, (std::vector<std::string>{"settle", "folder"}));
    wizard.restoreIdle();
    EXPECT_EQ(client.told.back(), "idle");
}

// A request to end from outside (SIGTERM): a worker stops as on the shared stop request, a main
// copy closes as a window does (its settings saved); both then quit.
TEST_F(RunHostTest, ARequestToEndStopsAWorkerAndClosesAMainCopy) {
    auto worker = makeHost({QStringLiteral("a"), QStringLiteral("1_2;")});
    RecordingClient workerClient;
    worker->setClient(&workerClient);
    worker->requestEnd();
    EXPECT_TRUE(worker->run().stopRequest().stopRequested());
    EXPECT_EQ(workerClient.told, std::vector<std::string>{"quit"});
    EXPECT_FALSE(QFile::exists(folder() + QStringLiteral("tools.ini")));

    auto main = makeHost();
    RecordingClient mainClient;
    main->setClient(&mainClient);
    main->requestEnd();
    EXPECT_EQ(mainClient.told, std::vector<std::string>{"quit"});
    EXPECT_TRUE(QFile::exists(folder() + QStringLiteral("tools.ini")));
}

} // namespace
