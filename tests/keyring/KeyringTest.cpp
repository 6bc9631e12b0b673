// Where the sign-in and proxy passwords go: the keyring of a real Secret Service when one
// answers, the settings file (scrambled, as before) when none does. Each copy is a process of
// its own, as the window's worker copies are.

#include "PrivateSession.h"
#include "core/SettingsFile.h"
#include "keyring/SettingsPasswords.h"
#include "text/Cp1251.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <map>
#include <set>

namespace quorrel::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr int kProbeMs = 60000;

struct CopyRun {
    int exitCode = -1;
    QString out;
    qint64 ms = 0;
};

// One copy: the probe's settings steps in a process of its own.
CopyRun runCopy(const QProcessEnvironment &env, const QString &folder, const QStringList &steps) {
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    probe.start(QStringLiteral(KEYRING_PROBE_PATH), QStringList{folder + QStringLiteral("/tools.ini"), folder} + steps);
    CopyRun run;
    if (!probe.waitForFinished(kProbeMs)) {
        probe.kill();
        probe.waitForFinished();
        run.out = QStringLiteral("<probe hung>");
        return run;
    }
    run.ms = clock.elapsed();
    run.exitCode = probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
    run.out = QString::fromUtf8(probe.readAllStandardOutput());
    return run;
}

QString loaded(const QString &password, const QString &proxyPassword) {
    return QStringLiteral("password=") + password + QStringLiteral("\nproxypass=") + proxyPassword + QLatin1Char('\n');
}

// What secret-tool, not the program, finds in the keyring; std::nullopt when nothing.
std::optional<QString> keyringEntry(const PrivateSession &session, const QString &key) {
    QProcess tool;
    tool.setProcessEnvironment(session.environment());
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("server"),
                                               QStringLiteral("Quorrel"), QStringLiteral("user"), key});
    if (!tool.waitForFinished(kProbeMs) || tool.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "secret-tool did not run: " << tool.errorString().toStdString();
        return std::nullopt;
    }
    if (tool.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(tool.readAllStandardOutput());
}

MainSettings fileAsItStands(const QString &folder) {
    const std::optional<MainSettings> s = LoadSettingsFile(folder + QStringLiteral("/tools.ini"));
    EXPECT_TRUE(s.has_value());
    return s.value_or(MainSettings());
}

std::string readBack(const QString &file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

int fileKeepingNotes(const QString &folder) {
    QFile log(folder + QStringLiteral("/log.txt"));
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    const std::string text = log.readAll().toStdString();
    const std::string note = FileKeepingNote(folder + QStringLiteral("/tools.ini"));
    int count = 0;
    for (size_t at = text.find(note); at != std::string::npos; at = text.find(note, at + note.size()))
        ++count;
    return count;
}

#define NEED_KEYRING_DAEMON()                                                                                          \
    if (PrivateSession::keyringDaemon().isEmpty())                                                                     \
    GTEST_SKIP() << "gnome-keyring-daemon is not installed (scripts/install-deps.sh installs it)"

const QString kSignIn = QStringLiteral("пароль;1 x");
const QString kProxy = QStringLiteral("прокси");

TEST(KeyringSettings, PasswordsLiveInTheKeyringAndTheFileKeepsNone) {
    NEED_KEYRING_DAEMON();
    PrivateSession session(PrivateSession::Keyring::Unlocked);
    ASSERT_TRUE(session.failure().isEmpty()) << session.failure().toStdString();
    QTemporaryDir folder;

    ASSERT_EQ(runCopy(session.environment(), folder.path(), {"save", kSignIn, kProxy}).exitCode, 0);
    const MainSettings file = fileAsItStands(folder.path());
    EXPECT_EQ(file.password, "");
    EXPECT_EQ(file.proxyPassword, "");
    EXPECT_EQ(keyringEntry(session, "vk/password"), kSignIn);
    EXPECT_EQ(keyringEntry(session, "proxy/pass"), kProxy);
    // Another copy of the same session (a worker) gets them back.
    EXPECT_EQ(runCopy(session.environment(), folder.path(), {"load"}).out, loaded(kSignIn, kProxy));

    // A password cleared in the window is gone from the keyring, not read back from it.
    ASSERT_EQ(runCopy(session.environment(), folder.path(), {"save", "", kProxy}).exitCode, 0);
    EXPECT_EQ(keyringEntry(session, "vk/password"), std::nullopt);
    EXPECT_EQ(runCopy(session.environment(), folder.path(), {"load"}).out, loaded("", kProxy));
    EXPECT_EQ(fileKeepingNotes(folder.path()), 0);
    // A password that is not there is no failed read.
    EXPECT_THAT(readBack(folder.path() + QStringLiteral("/log.txt")),
                Not(HasSubstr(UnreadPasswordNote(kSignInPasswordKey))));
}

TEST(KeyringSettings, FileOfAnOlderCopyIsMovedIntoTheKeyringOnTheFirstSave) {
    NEED_KEYRING_DAEMON();
    PrivateSession session(PrivateSession::Keyring::Unlocked);
    ASSERT_TRUE(session.failure().isEmpty()) << session.failure().toStdString();
    QTemporaryDir folder;
    MainSettings old;
    old.login = "someone@example.org";
    old.password = ToCp1251(kSignIn);
    old.proxyPassword = ToCp1251(kProxy);
    SaveSettingsFile(folder.path() + QStringLiteral("/tools.ini"), old);

    // Loading reads them from the file and leaves it as it is.
    EXPECT_EQ(runCopy(session.environment(), folder.path(), {"load"}).out, loaded(kSignIn, kProxy));
    EXPECT_EQ(fileAsItStands(folder.path()).password, old.password);
    EXPECT_EQ(keyringEntry(session, "vk/password"), std::nullopt);

    // The window saves what it loaded before each run.
    ASSERT_EQ(runCopy(session.environment(), folder.path(), {"save", kSignIn, kProxy}).exitCode, 0);
    const MainSettings file = fileAsItStands(folder.path());
    EXPECT_EQ(file.password, "");
    EXPECT_EQ(file.proxyPassword, "");
    EXPECT_EQ(file.login, old.login); // the sign-in name stays in the file
    EXPECT_EQ(keyringEntry(session, "vk/password"), kSignIn);
    EXPECT_EQ(keyringEntry(session, "proxy/pass"), kProxy);
    EXPECT_EQ(runCopy(session.environment(), folder.path(), {"load"}).out, loaded(kSignIn, kProxy));
    EXPECT_EQ(fileKeepingNotes(folder.path()), 0);
}

// No keyring to be had, however it comes: the passwords stay in the file as before, and the
// log says where, once per copy; a hung keyring costs one bounded wait.
TEST(KeyringSettings, WithoutAnAnsweringKeyringTheFileKeepsThemAndTheLogSaysSoOnce) {
    enum class Way { BusWithoutKeyring, AddressLeadsNowhere, NoAddress, KeyringHangs };
    struct Case {
        const char *name;
        Way way;
        int notesAfterSecondCopy; // a keyring that keeps its name may still take them later
    };
    const Case cases[] = {
        {"a bus with no keyring", Way::BusWithoutKeyring, 2},
        {"an address where no bus is", Way::AddressLeadsNowhere, 2},
        {"no bus address at all", Way::NoAddress, 2},
        {"a keyring that never answers", Way::KeyringHangs, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.way == Way::KeyringHangs && PrivateSession::keyringDaemon().isEmpty()) {
            ADD_FAILURE() << "gnome-keyring-daemon is not installed (scripts/install-deps.sh installs it)";
            continue;
        }
        PrivateSession session(c.way == Way::KeyringHangs ? PrivateSession::Keyring::Unlocked
                                                          : PrivateSession::Keyring::None);
        ASSERT_TRUE(session.failure().isEmpty()) << session.failure().toStdString();
        QProcessEnvironment env = session.environment();
        if (c.way == Way::AddressLeadsNowhere)
            env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + session.configHome() + "/no-bus-here");
        if (c.way == Way::NoAddress)
            env.remove("DBUS_SESSION_BUS_ADDRESS");
        if (c.way == Way::KeyringHangs) {
            ASSERT_TRUE(session.freezeKeyring());
        }
        QTemporaryDir folder;

        const CopyRun first = runCopy(env, folder.path(), {"save", kSignIn, kProxy, "load", "load"});
        ASSERT_EQ(first.exitCode, 0) << first.out.toStdString();
        EXPECT_EQ(first.out, loaded(kSignIn, kProxy) + loaded(kSignIn, kProxy));
        EXPECT_LT(first.ms, 20000);
        const MainSettings file = fileAsItStands(folder.path());
        EXPECT_EQ(file.password, ToCp1251(kSignIn));
        EXPECT_EQ(file.proxyPassword, ToCp1251(kProxy));
        EXPECT_EQ(fileKeepingNotes(folder.path()), 1);

        EXPECT_EQ(runCopy(env, folder.path(), {"load"}).out, loaded(kSignIn, kProxy));
        EXPECT_EQ(fileKeepingNotes(folder.path()), c.notesAfterSecondCopy);

        // The keyring library wrote no plain-text store of its own in the keyring's place.
        EXPECT_THAT(QDir(session.configHome()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                    ::testing::IsEmpty());
        // And the log never holds a password.
        QFile log(folder.path() + QStringLiteral("/log.txt"));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QString text = FromCp1251(log.readAll().toStdString());
        EXPECT_THAT(text.toStdString(), Not(HasSubstr(kSignIn.toStdString())));
        EXPECT_THAT(text.toStdString(), Not(HasSubstr(kProxy.toStdString())));
    }
}

TEST(KeyringSettings, NothingIsSaidWhenThereIsNoPasswordToKeep) {
    PrivateSession session(PrivateSession::Keyring::None);
    ASSERT_TRUE(session.failure().isEmpty()) << session.failure().toStdString();
    QTemporaryDir folder;
    ASSERT_EQ(runCopy(session.environment(), folder.path(), {"save", "", "", "load"}).exitCode, 0);
    EXPECT_FALSE(QFile::exists(folder.path() + QStringLiteral("/log.txt")));
}

// A keyring that takes one password and refuses the other, kept in memory.
class RefusingStore : public SecretStore {
public:
    explicit RefusingStore(std::string refused) : refused_(std::move(refused)) {}
    bool available() override { return true; }
    SecretReading read(const std::string &key) override {
        SecretReading reading;
        if (key == unreadable)
            reading.outcome = SecretReading::Outcome::Failed;
        else if (const auto it = kept.find(key); it != kept.end())
            reading = {SecretReading::Outcome::Found, it->second};
        return reading;
    }
    bool write(const std::string &key, const std::string &value) override {
        if (key == refused_)
            return false;
        kept[key] = value;
        return true;
    }
    bool remove(const std::string &key) override { return kept.erase(key), true; }
    std::map<std::string, std::string> kept;
    std::string unreadable; // reads of this key fail

private:
    std::string refused_;
};

TEST(KeyringSettings, APasswordTheKeyringRefusesStaysInTheFile) {
    for (const char *refused : {"vk/password", "proxy/pass"}) {
        SCOPED_TRACE(refused);
        QTemporaryDir folder;
        const QString path = folder.path() + QStringLiteral("/tools.ini");
        RefusingStore store(refused);
        MainSettings s;
        s.password = "sign-in";
        s.proxyPassword = "proxy";
        SaveSettings(path, s, store, EventLog(folder.path()));

        const MainSettings file = fileAsItStands(folder.path());
        const bool signInRefused = std::string(refused) == "vk/password";
        EXPECT_EQ(file.password, signInRefused ? "sign-in" : "");
        EXPECT_EQ(file.proxyPassword, signInRefused ? "" : "proxy");
        EXPECT_EQ(store.kept.count(refused), 0u);
        EXPECT_EQ(fileKeepingNotes(folder.path()), 1);
        const std::optional<MainSettings> back = LoadSettings(path, store, EventLog(folder.path()));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->password, "sign-in");
        EXPECT_EQ(back->proxyPassword, "proxy");
        EXPECT_EQ(fileKeepingNotes(folder.path()), 1); // once per copy
    }
}

// A keyring that keeps both passwords but fails to give one back: the field shows empty, the
// log and the warnings say why, and saving the empty field keeps the stored password; a password
// typed afterwards replaces it, and clearing that one takes it away as usual.
TEST(KeyringSettings, APasswordTheKeyringFailsToGiveIsNeverTakenAway) {
    const struct {
        const char *key;
        std::string MainSettings::*field;
        const char *said; // UTF-8
    } cases[] = {
        {"vk/password", &MainSettings::password, "Не удалось прочитать пароль для входа на сайт"},
        {"proxy/pass", &MainSettings::proxyPassword, "Не удалось прочитать пароль прокси-сервера"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        QTemporaryDir folder;
        const QString path = folder.path() + QStringLiteral("/tools.ini");
        const EventLog log(folder.path());
        RefusingStore store("");
        store.kept = {{"vk/password", "sign-in"}, {"proxy/pass", "proxy"}};
        SaveSettingsFile(path, MainSettings{});
        store.unreadable = c.key;

        std::vector<std::string> warnings;
        MainSettings shown = LoadSettings(path, store, log, &warnings).value();
        EXPECT_EQ(shown.*c.field, "");
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0], UnreadPasswordNote(c.key));
        EXPECT_THAT(FromCp1251(warnings[0]).toStdString(), HasSubstr(c.said));
        EXPECT_THAT(FromCp1251(readBack(folder.path() + QStringLiteral("/log.txt"))).toStdString(), HasSubstr(c.said));

        SaveSettings(path, shown, store, log); // as before each run
        EXPECT_EQ(store.kept.at(c.key), c.key == std::string("vk/password") ? "sign-in" : "proxy");
        EXPECT_EQ(fileAsItStands(folder.path()).*c.field, "");

        shown.*c.field = "typed";
        SaveSettings(path, shown, store, log);
        EXPECT_EQ(store.kept.at(c.key), "typed");
        shown.*c.field = "";
        SaveSettings(path, shown, store, log);
        EXPECT_EQ(store.kept.count(c.key), 0u);
    }
}

} // namespace
} // namespace quorrel::test
