/*
 * Tests for the settings store: the byte scrambling and Base64 that hide sign-in data, and the
 * CRLF sectioned file that LoadSettingsFile reads and SaveSettingsFile writes. Each file test
 * works on tools.ini in its own temporary folder, writes raw bytes or a MainSettings, then
 * compares loaded fields, exact file bytes, permission bits or warning texts. Loading is checked
 * to keep going past bad values with defaults and warnings, and saving to keep foreign lines,
 * follow links, refuse when the file was never read, and leave the old file whole on failure.
 * Tests needing other rights or limits run their step in a child through runInChild.
 */
#include "core/SettingsFile.h"

#include "FileHelpers.h"
#include "text/Cp1251.h"
#include "text/Error.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>

using namespace quorrel;
using namespace quorrel::test;
using namespace std::string_literals;

namespace {

// A tuple of references to every compared field, so two settings can be checked with one == and
// gtest prints both sides on a mismatch; a field left out here goes unchecked by every test that
// uses it.
auto fields(const MainSettings &s) {
    return std::tie(s.login, s.password, s.community, s.delayMs, s.withCity, s.excludedUsers, s.withAlbums, s.albumIds,
                    s.withTopics, s.topicIds, s.proxyActive, s.proxyUser, s.proxyPassword, s.proxyServer, s.proxyPort,
                    s.pageTimeoutSec, s.loadMoreBoundSec, s.outputEncoding);
}

// What a file that exists but lacks every key gives.
MainSettings readingDefaults() {
    // A default MainSettings has album saving on (the saved bytes below show withalbums=1 without
    // setting it), but a file lacking the keys loads both album and topic flags as off.
    MainSettings s;
    s.withAlbums = false;
    s.withTopics = false;
    return s;
}

// "1\r\n2\r\n...": a memo of identifiers, about `bytes` long, without a final line break.
std::string idList(size_t bytes, int first = 1000000) {
    // Ids count up from `first` and are joined by CRLF; the loop stops once the size reaches
    // `bytes`, so the result may overshoot by up to one id plus its break, e.g. idList(10) gives
    // "1000000\r\n1000001", 16 bytes.
    std::string out;
    for (int id = first; out.size() < bytes; ++id)
        out += (out.empty() ? "" : "\r\n") + std::to_string(id);
    return out;
}

// Each byte value 0 to 255 once, in order, NUL included.
std::string everyByte() {
    std::string out;
    for (int b = 0; b < 256; ++b)
        out.push_back(char(b));
    return out;
}

// Deterministic binary noise, NUL and line-end bytes included.
std::string noise(size_t size) {
    // A fixed seed makes the bytes the same on every run, so a failing case can be repeated.
    std::string out(size, '\0');
    uint32_t x = 12345;
    for (char &c : out) {
        // Linear congruential step; the char conversion keeps bits 16 to 23 of the state as the
        // output byte.
        x = x * 1103515245u + 12345u;
        c = char(x >> 16);
    }
    return out;
}

// The result is 0 if stat fails, since `info` starts zeroed.
mode_t modeOf(const QString &path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    // Keeps the permission bits and the set-id and sticky bits, dropping the file type.
    return info.st_mode & 07777;
}

// ---- scramble and Base64 ----

TEST(Scramble, AddsTheKeyByteOfTheNextPositionModulo256) {
    // ScrambleText adds, modulo 256, the key byte at the next position, wrapping to the key's
    // start: 'a' (0x61) + 'y' (0x79) = 0xDA, and in the second case 0xF0 + 'b' (0x62) = 0x152,
    // which keeps 0x52, 'R'.
    struct Case {
        std::string text, key, scrambled;
    } cases[] = {{"abc", "xyz", "\xDA\xDC\xDB"},    // positions 1, 2, 3 take key bytes 2, 3, 1
                 {"\xF0\x01", "ab", "R\x62"},       // 0xF0 + 'b' wraps; 0x01 + 'a'
                 {"aaaa", "b", "\xC3\xC3\xC3\xC3"}, // a one-letter key is used everywhere
                 {"", "xyz", ""},
                 {"text", "", "text"}}; // no key, nothing to do
    for (const auto &c : cases) {
        // Each case is checked both ways: scrambling gives the expected bytes and unscrambling
        // them (last argument true) gives the text back.
        EXPECT_EQ(ScrambleText(c.text, c.key, false), c.scrambled) << c.text;
        EXPECT_EQ(ScrambleText(c.scrambled, c.key, true), c.text) << c.text;
    }
}

TEST(Scramble, TheBuildKeyIsSeventeenLowerCaseLettersAndEveryByteComesBack) {
    // Length and alphabet are all the test fixes about the built-in key; its letters are not
    // compared.
    ASSERT_EQ(ScrambleKey().size(), 17u);
    for (char c : ScrambleKey())
        EXPECT_TRUE(c >= 'a' && c <= 'z');
    // Two rounds of all 256 bytes put each byte value under more than one key offset.
    const std::string bytes = everyByte() + everyByte();
    EXPECT_NE(ScrambleText(bytes, ScrambleKey(), false), bytes);
    EXPECT_EQ(ScrambleText(ScrambleText(bytes, ScrambleKey(), false), ScrambleKey(), true), bytes);
}

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
    // Standard padded Base64 vectors; the last one shows a NUL byte is carried, which needs the s
    // suffix so the literal keeps it.
    const std::pair<std::string, std::string> vectors[] = {{"", ""},
                                                           {"f", "Zg=="},
                                                           {"fo", "Zm8="},
                                                           {"foo", "Zm9v"},
                                                           {"foob", "Zm9vYg=="},
                                                           {"fooba", "Zm9vYmE="},
                                                           {"foobar", "Zm9vYmFy"},
                                                           {"\xFF\xFE\x00"s, "//4A"}};
    for (const auto &[plain, encoded] : vectors) {
        EXPECT_EQ(Base64Encode(plain), encoded);
        EXPECT_EQ(Base64Decode(encoded), plain);
    }
    EXPECT_EQ(Base64Decode(Base64Encode(everyByte())), everyByte());
}

TEST(Base64, DecodingSkipsStrangersAndStopsAtPadding) {
    // The decoder skips every character outside the Base64 alphabet, stops at the first "=" and
    // drops a trailing group of one to three characters that has no padding.
    const std::pair<std::string, std::string> cases[] = {
        {"Zm9v\r\nYmFy", "foobar"}, // line breaks skipped
        {"Zm 9v!*", "foo"},         // any other character skipped
        {"\xC0\xC1Zm9v", "foo"},    // bytes above ASCII too
        {"Zg==Zm9v", "f"},          // decoding ends after the first padded group
        {"Zm8=Zm9v", "fo"},
        {"Zm=v", "f"}, // "=" third: one byte
        {"Z=9v", ""},  // "=" in the first two places: nothing
        {"====", ""},
        {"Zm9vY", "foo"}, // an incomplete last group is dropped
        {"Zm9vYmF", "foo"}};
    // The input is streamed on failure so the failing case is named.
    for (const auto &[text, bytes] : cases)
        EXPECT_EQ(Base64Decode(text), bytes) << text;
}

// ---- the settings file ----

class SettingsFileTest : public testing::Test {
protected:
    // The folder and all in it go away when each test ends, so tests never see each other's files.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("tools.ini"));
};

// One round-trip case: a test name and the changes it makes to a default MainSettings before
// saving.
struct RoundTrip {
    const char *name;
    std::function<void(MainSettings &)> fill;
};

class SettingsRoundTrip : public SettingsFileTest, public testing::WithParamInterface<RoundTrip> {};

// Saves, loads and requires every compared field to come back unchanged.
TEST_P(SettingsRoundTrip, LoadsBackWhatWasSaved) {
    MainSettings saved;
    GetParam().fill(saved);
    SaveSettingsFile(path, saved);
    const auto loaded = LoadSettingsFile(path);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(fields(*loaded), fields(saved));
}

// The name lambda turns each case's name into the test name suffix, e.g.
// SettingsRoundTrip.LoadsBackWhatWasSaved/EmptyPassword.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsRoundTrip,
    testing::Values(RoundTrip{"DesignDefaults", [](MainSettings &) {}},
                    RoundTrip{"CyrillicSignIn",
                              [](MainSettings &s) {
                                  s.login = Cp1251("Вася Пупкин");
                                  s.password = Cp1251("пароль ЁёЪ №1");
                              }},
                    RoundTrip{"EveryBytePassword", [](MainSettings &s) { s.password = everyByte(); }},
                    RoundTrip{"EmptyPassword", [](MainSettings &s) { s.login = "someone"; }},
                    RoundTrip{"ThreeLinesWithoutFinalBreak", [](MainSettings &s) { s.albumIds = "111\r\n222\r\n333"; }},
                    RoundTrip{"FinalBreakKept", [](MainSettings &s) { s.topicIds = "-5_1\r\n-5_2\r\n"; }},
                    RoundTrip{"FieldLongerThan2047",
                              [](MainSettings &s) { s.excludedUsers = idList(2100) + Cp1251("\r\nконец"); }},
                    RoundTrip{"FieldOf100kB",
                              [](MainSettings &s) {
                                  s.albumIds = idList(100 * 1024);
                                  s.topicIds = idList(100 * 1024, 5000000);
                              }},
                    RoundTrip{"PlainTextsAndFlags",
                              [](MainSettings &s) {
                                  s.community = Cp1251("https://vk.com/club1?x=Клуб");
                                  s.delayMs = 60000;
                                  s.withCity = true;
                                  s.withAlbums = false;
                                  s.withTopics = false;
                                  s.proxyActive = true;
                                  s.proxyUser = Cp1251("пользователь");
                                  s.proxyPassword = "p=a;s s#";
                                  s.proxyServer = "proxy.example.org";
                                  s.proxyPort = "31x28";
                              }},
                    RoundTrip{"DelayOutsideTheSpinRange", [](MainSettings &s) { s.delayMs = 100; }},
                    RoundTrip{"Utf8Files", [](MainSettings &s) { s.outputEncoding = OutputEncoding::Utf8; }},
                    RoundTrip{"PageAndLoadMoreLimits",
                              [](MainSettings &s) {
                                  s.pageTimeoutSec = 120;
                                  s.loadMoreBoundSec = 5;
                              }},
                    // Blanks and quotes at the ends of a plain value survive: they are written quoted.
                    RoundTrip{"BlanksAndQuotesAtTheEnds",
                              [](MainSettings &s) {
                                  s.proxyPassword = " secret ";
                                  s.proxyUser = "\"quoted\"";
                                  s.community = "'club'";
                                  s.proxyServer = "\t";
                              }}),
    [](const auto &paramInfo) { return std::string(paramInfo.param.name); });

// Pins the exact bytes of a save: section and key order, CRLF ends, lower-case keys, flags as 1 or
// 0, id lists in Base64, and the api and store sections SaveSettingsFile adds with fixed values
// though MainSettings has no fields for them.
TEST_F(SettingsFileTest, WritesSectionsAndKeysInTheirOrderOwnerOnly) {
    MainSettings s;
    s.community = "club1";
    s.delayMs = 750;
    s.withCity = true;
    s.excludedUsers = "1\r\n2";
    s.withTopics = false;
    s.topicIds = "5";
    s.proxyActive = true;
    s.proxyUser = "me";
    s.proxyServer = "proxy.test";
    s.proxyPort = "3128";
    SaveSettingsFile(path, s);
    // "MQ0KMg==" is the Base64 of the four bytes "1\r\n2" and "NQ==" of "5"; sign-in values are
    // empty here, so their scrambled Base64 is empty too.
    EXPECT_EQ(readBytes(path), "[vk]\r\nusername=\r\npassword=\r\n"
                               "[param]\r\ngroup=club1\r\nsleep=750\r\nwithcity=1\r\nwithoutids=MQ0KMg==\r\n"
                               "withalbums=1\r\nwithtopics=0\r\npagetimeout=60\r\nloadmorebound=30\r\n"
                               "encoding=windows-1251\r\n"
                               "[copy-param]\r\nalbums=\r\ntopics=NQ==\r\n"
                               "[proxy]\r\nactive=1\r\nuser=me\r\npassword=\r\nserver=proxy.test\r\nport=3128\r\n"
                               "[api]\r\nuse=0\r\ntoken=\r\nrate=3\r\n"
                               "[store]\r\naddress=\r\nhost=\r\nwaithosts=600\r\n");
    // The file is readable and writable by its owner only.
    EXPECT_EQ(modeOf(path), 0600u);

    // Also when an older file was readable by everyone.
    ::chmod(QFile::encodeName(path).constData(), 0644);
    // Saving again after widening the mode must narrow it back, so an existing file's mode is not
    // kept.
    SaveSettingsFile(path, s);
    EXPECT_EQ(modeOf(path), 0600u);
}

// Builds the form sign-in data and passwords take in the file: scrambled with the built-in key,
// then Base64.
std::string scrambled(const std::string &text) { return Base64Encode(ScrambleText(text, ScrambleKey(), false)); }

// Checks that no clear sign-in or password text appears and that the exact scrambled forms sit
// under username= and the proxy's password=.
TEST_F(SettingsFileTest, TheSignInAndThePasswordsAreNotStoredInTheClear) {
    MainSettings s;
    s.login = "someone@example.org";
    s.password = "hunter2hunter2";
    s.proxyUser = "proxyuser";
    s.proxyPassword = "proxysecret";
    SaveSettingsFile(path, s);
    const std::string bytes = readBytes(path);
    EXPECT_EQ(bytes.find("someone"), std::string::npos);
    EXPECT_EQ(bytes.find("hunter2"), std::string::npos);
    EXPECT_EQ(bytes.find("proxysecret"), std::string::npos) << bytes;
    // The searched text includes the value and its line end, so a bare "password=" key elsewhere
    // cannot satisfy the check.
    EXPECT_NE(bytes.find("username=" + scrambled(s.login) + "\r\n"), std::string::npos);
    // The proxy password is looked for by its scrambled value because the vk section also has a
    // password key.
    EXPECT_NE(bytes.find("\r\npassword=" + scrambled(s.proxyPassword) + "\r\n"), std::string::npos) << bytes;
    EXPECT_EQ(LoadSettingsFile(path)->proxyPassword, "proxysecret");
}

// A file of an older copy keeps the proxy password in the clear under proxy/pass: it is read,
// and the next save keeps it scrambled only.
TEST_F(SettingsFileTest, AnOlderPlainProxyPasswordIsReadAndSavedScrambled) {
    // Each case is a proxy section body and the password that loading must give; the cases show a
    // non-empty plain pass written after the scrambled key wins, while an empty plain one before
    // it does not.
    const struct {
        const char *what;
        std::string proxySection;
        std::string read;
    } cases[] = {
        {"plain only", "pass=old secret\r\n", "old secret"},
        {"quoted plain", "pass=\" old secret \"\r\n", " old secret "},
        {"scrambled only", "password=" + scrambled("new secret") + "\r\n", "new secret"},
        {"an empty plain key beside the scrambled one", "pass=\r\npassword=" + scrambled("new secret") + "\r\n",
         "new secret"},
        // An older copy saved the file last: its plain value is the one the user typed.
        {"plain written after the scrambled one", "password=" + scrambled("earlier") + "\r\npass=later\r\n", "later"},
    };
    // Every case is checked twice: the load, and then a save followed by a reload that must give
    // the same value.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Other keys around the password make sure the proxy section is read past it.
        writeBytes(path, "[proxy]\r\nactive=1\r\n" + c.proxySection + "server=p.test\r\n");
        const std::optional<MainSettings> loaded = LoadSettingsFile(path);
        ASSERT_TRUE(loaded.has_value());
        EXPECT_EQ(loaded->proxyPassword, c.read);

        SaveSettingsFile(path, *loaded);
        const std::string bytes = readBytes(path);
        EXPECT_EQ(bytes.find("secret"), std::string::npos) << bytes;
        EXPECT_EQ(bytes.find("\r\npass="), std::string::npos) << bytes;
        // Searching from the [proxy] header onward ties the match to the proxy's key rather than
        // the vk section's password line.
        EXPECT_NE(bytes.find("\r\npassword=" + scrambled(c.read) + "\r\n", bytes.find("[proxy]")), std::string::npos)
            << bytes;
        EXPECT_EQ(LoadSettingsFile(path)->proxyPassword, c.read);
    }
}

TEST_F(SettingsFileTest, SavingKeepsWhatElseTheFileHolds) {
    // Section and key names in a different case, a comment line, an unknown key and an unknown
    // section, all of which the save must keep.
    writeBytes(path, "; kept\r\n[Param]\r\nSleep=1\r\nmine=yes\r\n[other]\r\nx=1\r\n");
    SaveSettingsFile(path, MainSettings{});
    const std::string bytes = readBytes(path);
    // rfind at 0 is a starts-with test: the comment and [Param] keep their place and spelling,
    // Sleep is rewritten in place as sleep=500, and mine=yes stays after it.
    EXPECT_EQ(bytes.rfind("; kept\r\n[Param]\r\nsleep=500\r\nmine=yes\r\n", 0), 0u) << bytes;
    EXPECT_NE(bytes.find("[other]\r\nx=1\r\n"), std::string::npos);
    EXPECT_EQ(LoadSettingsFile(path)->delayMs, 500);
}

// A missing file gives nullopt rather than an exception or defaults.
TEST_F(SettingsFileTest, AMissingFileGivesNothing) {
    EXPECT_EQ(LoadSettingsFile(path), std::nullopt);
    // Also when the folder on the way is missing.
    EXPECT_EQ(LoadSettingsFile(dir.filePath(QStringLiteral("no/such/folder/tools.ini"))), std::nullopt);
}

// ---- a file that exists but cannot be read ----

std::string loadCatching(const QString &path) {
    // Maps the outcome to "read", "missing" or the error text; other exceptions are not caught and
    // fail the test.
    try {
        return LoadSettingsFile(path) ? "read" : "missing";
    } catch (const SettingsReadError &e) {
        return e.what();
    }
}

// Gives "saved" or the text of any Error, the base type, so each refusal can be compared as a
// string.
std::string saveCatching(const QString &path, const MainSettings &s) {
    try {
        SaveSettingsFile(path, s);
        return "saved";
    } catch (const Error &e) {
        return e.what();
    }
}

// In a forked child without root's right to read and write everything.
std::string asOrdinaryUser(const std::function<std::string()> &fn) {
    // Runs `fn` in a child and returns its string; under root the child first gives up its groups,
    // group and user, in that order, since once the user is changed the group calls would be
    // refused.
    return runInChild([&] {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            return std::string("<cannot drop root>");
        return fn();
    });
}

// The user learns which file and why, and saving over it changes nothing: what the file holds
// was never read, so writing the window's values there would lose it.
TEST_F(SettingsFileTest, AFileThatCannotBeReadIsNamedWithItsReasonAndNeverReplaced) {
    // Saving refuses with one English message for each case here, while loading explains the
    // reason in Russian.
    const std::string refusal = "Unable to write to " + path.toStdString();
    MainSettings fresh;
    fresh.community = "fresh";

    // A folder of that name.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("tools.ini")));
    // A folder named tools.ini: loading throws a read error naming the path and that it is a
    // folder.
    EXPECT_EQ(loadCatching(path),
              Cp1251("Не удалось прочитать файл настроек ") + path.toStdString() + Cp1251(": это папка, а не файл."));
    EXPECT_EQ(saveCatching(path, fresh), refusal);
    EXPECT_TRUE(QFileInfo(path).isDir());
    ASSERT_TRUE(QDir(dir.path()).rmdir(QStringLiteral("tools.ini")));

    // A file its user may not read (nor write); the folder lets anybody make files.
    writeBytes(path, "[param]\r\ngroup=mine\r\n");
    ::chmod(QFile::encodeName(path).constData(), 0200);
    ::chmod(QFile::encodeName(dir.path()).constData(), 0777);
    // Loading and saving each run as the ordinary user, since root could read the 0200 file
    // anyway; the folder is opened to all so that user may make files in it.
    const std::string loaded = asOrdinaryUser([&] { return loadCatching(path); });
    const std::string saved = asOrdinaryUser([&] { return saveCatching(path, fresh); });
    ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
    ::chmod(QFile::encodeName(path).constData(), 0600);

    // Modes are restored before any check, so a failing check cannot leave a folder the temporary
    // folder cannot remove.
    EXPECT_EQ(loaded,
              Cp1251("Не удалось прочитать файл настроек ") + path.toStdString() + Cp1251(": нет прав на чтение."));
    EXPECT_EQ(saved, refusal);
    EXPECT_EQ(readBytes(path), "[param]\r\ngroup=mine\r\n");
    // Only the file and its lock file remain: the refused save left no written copy beside them.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("tools.ini"), QStringLiteral("tools.ini.lock")}));
}

// tools.ini may be a link to the user's real file elsewhere: saving writes the real file, as a
// whole and by renaming as ever, and leaves the link in place.
TEST_F(SettingsFileTest, ALinkIsWrittenThroughToItsTargetAndStays) {
    // The real folder holds targets and the links folder holds links; the checks below compare
    // each link's text before and after saving.
    QDir top(dir.path());
    ASSERT_TRUE(top.mkdir(QStringLiteral("real")) && top.mkdir(QStringLiteral("links")));
    const auto at = [&](const char *name) { return dir.filePath(QString::fromLatin1(name)); };
    const auto link = [&](const char *name, const QString &points) {
        ASSERT_EQ(::symlink(QFile::encodeName(points).constData(), QFile::encodeName(at(name)).constData()), 0) << name;
    };
    struct Case {
        const char *what;
        const char *link;
        const char *target;
        bool targetExists;
    };
    // Each case names the path saved through, the file that must receive the content, and whether
    // that file exists with older content first.
    const Case cases[] = {
        {"relative link", "tools.ini", "real/tools.ini", true},
        {"absolute link", "links/absolute.ini", "real/absolute.ini", true},
        {"link to a link", "links/twice.ini", "real/twice.ini", true},
        {"link to a file not made yet", "links/new.ini", "real/new.ini", false},
    };
    // Relative link texts are read from the link's own folder, so "hop.ini" here means
    // links/hop.ini and "../real/..." goes up from links.
    link("tools.ini", QStringLiteral("real/tools.ini"));
    link("links/absolute.ini", at("real/absolute.ini"));
    // links/twice.ini points at links/hop.ini, which points at real/twice.ini: two hops to
    // resolve.
    link("links/twice.ini", QStringLiteral("hop.ini"));
    link("links/hop.ini", QStringLiteral("../real/twice.ini"));
    link("links/new.ini", QStringLiteral("../real/new.ini"));

    for (const Case &c : cases) {
        const QString linkPath = at(c.link), target = at(c.target);
        // The link's text is captured before saving, so a link replaced by a plain file or pointed
        // elsewhere would show as a mismatch.
        const QString linkText = QFile::symLinkTarget(linkPath);
        if (c.targetExists)
            writeBytes(target, "; mine\r\n[param]\r\ngroup=old\r\n");
        MainSettings s;
        s.community = c.what;
        SaveSettingsFile(linkPath, s);

        EXPECT_TRUE(QFileInfo(linkPath).isSymLink()) << c.what;
        // The same link text after saving means the link was left as it was.
        EXPECT_EQ(QFile::symLinkTarget(linkPath), linkText) << c.what;
        const std::string bytes = readBytes(target);
        EXPECT_NE(bytes.find("group="s + c.what + "\r\n"), std::string::npos) << c.what << ": " << bytes;
        if (c.targetExists) {
            EXPECT_EQ(bytes.rfind("; mine\r\n[param]\r\n", 0), 0u) << c.what;
        }
        // The target, not the link, gets the owner-only mode.
        EXPECT_EQ(modeOf(target), 0600u) << c.what;
        // value() throws on nullopt, failing the test instead of reading an empty optional.
        EXPECT_EQ(LoadSettingsFile(linkPath).value().community, c.what);
    }
    // Nothing else left behind: no half-written copy, no plain file in place of a link.
    EXPECT_EQ(QDir(at("real")).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("absolute.ini"), QStringLiteral("new.ini"), QStringLiteral("tools.ini"),
                           QStringLiteral("twice.ini")}));
    // System is included so a link whose target is missing is listed too; any .lock file there is
    // allowed.
    for (const QString &name : QDir(at("links")).entryList(QDir::Files | QDir::Hidden | QDir::System))
        EXPECT_TRUE(name.endsWith(QStringLiteral(".lock")) || QFileInfo(at("links") + "/" + name).isSymLink())
            << name.toStdString();
}

// One read case: a name, the raw file bytes, and the changes from readingDefaults that loading
// must show.
struct ReadCase {
    const char *name;
    std::string file;
    std::function<void(MainSettings &)> expect; // changes from the reading defaults
};

class SettingsRead : public SettingsFileTest, public testing::WithParamInterface<ReadCase> {};

// Whatever the file holds, what can be read is read, the rest keeps its default, and saving
// over it then loses nothing of what was loaded.
TEST_P(SettingsRead, LoadsWhatItCanAndKeepsTheDefaultsForTheRest) {
    writeBytes(path, GetParam().file);
    // Expected values start from what a keyless file gives, not from a default MainSettings.
    MainSettings expected = readingDefaults();
    GetParam().expect(expected);
    const auto loaded = LoadSettingsFile(path);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(fields(*loaded), fields(expected));

    // A save of the loaded values, reloaded, must give the same fields, so nothing read is lost by
    // writing it back.
    SaveSettingsFile(path, *loaded);
    EXPECT_EQ(fields(LoadSettingsFile(path).value()), fields(expected));
}

// Cases cover the range rules: a delay below the window's range is kept as stored and hex is read
// (0x3E8 is 1000), while page timeout and load-more bound outside 1 to 3600 keep their defaults.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsRead,
    testing::Values(
        ReadCase{"EmptyFile", "", [](MainSettings &) {}}, ReadCase{"OnlyASection", "[vk]\r\n", [](MainSettings &) {}},
        ReadCase{"DelayBelowTheRangeAsStored", "[param]\r\nsleep=100\r\n", [](MainSettings &s) { s.delayMs = 100; }},
        ReadCase{"DelayHex", "[param]\r\nsleep=0x3E8\r\n", [](MainSettings &s) { s.delayMs = 1000; }},
        ReadCase{"SleepNotANumber", "[param]\r\nsleep=abc\r\n", [](MainSettings &) {}},
        ReadCase{"LimitsAtTheEndsOfTheRange", "[param]\r\npagetimeout=1\r\nloadmorebound=3600\r\n",
                 [](MainSettings &s) {
                     s.pageTimeoutSec = 1;
                     s.loadMoreBoundSec = 3600;
                 }},
        ReadCase{"LimitsOutsideTheRangeKeepTheDefaults", "[param]\r\npagetimeout=0\r\nloadmorebound=-7\r\n",
                 [](MainSettings &) {}},
        ReadCase{"LimitsAboveTheRangeKeepTheDefaults", "[param]\r\npagetimeout=3601\r\nloadmorebound=99999\r\n",
                 [](MainSettings &) {}},
        ReadCase{"LimitsNotANumber", "[param]\r\npagetimeout=soon\r\nloadmorebound=\r\n", [](MainSettings &) {}},
        ReadCase{"FlagsAreIntegers",
                 "[param]\r\nwithcity=-1\r\nwithalbums=2\r\nwithtopics=0x0\r\n[proxy]\r\nactive=yes\r\n",
                 [](MainSettings &s) {
                     // Any non-zero integer is on (-1 and 2 here) and 0x0 is off; active=yes is no
                     // integer, so the proxy stays inactive.
                     s.withCity = true;
                     s.withAlbums = true;
                 }},
        // A flag that is no integer keeps the window's default, which ticks both kinds.
        ReadCase{"FlagsThatAreNoIntegers",
                 "[param]\r\nwithcity=yes\r\nwithalbums=yes\r\nwithtopics=\r\n[proxy]\r\nactive=on\r\n",
                 [](MainSettings &s) {
                     // A key present with a non-integer or empty value keeps the window's default,
                     // on, unlike a missing key, which gives off.
                     s.withAlbums = true;
                     s.withTopics = true;
                 }},
        ReadCase{"EncodingInAnyCase", "[param]\r\nencoding=UTF-8\r\n",
                 [](MainSettings &s) { s.outputEncoding = OutputEncoding::Utf8; }},
        ReadCase{"UnknownEncodingKeepsTheDefault", "[param]\r\nencoding=koi8-r\r\n", [](MainSettings &) {}},
        ReadCase{"OnlyTheProxySection", "[proxy]\r\nactive=1\r\nport=8080\r\n",
                 [](MainSettings &s) {
                     s.proxyActive = true;
                     s.proxyPort = "8080";
                 }},
        ReadCase{"LinesWithoutEquals", "garbage\r\n[param]\r\nsleep\r\nwithcity 1\r\n=\r\nsleep=700\r\n",
                 [](MainSettings &s) { s.delayMs = 700; }},
        ReadCase{"BrokenBase64",
                 "[copy-param]\r\nalbums=QUJD*R\r\ntopics=QU=JD\r\n[vk]\r\nusername=%%%\r\npassword=Q\r\n",
                 [](MainSettings &s) {
                     // "QUJD*R" skips the star and drops the lone trailing R, giving "ABC";
                     // "QU=JD" stops at its padding after one byte; username and password decode
                     // to nothing and so load empty.
                     s.albumIds = "ABC";
                     s.topicIds = "A";
                 }},
        ReadCase{"BinaryNoise", noise(64 * 1024) + "\r\n[param]\r\nsleep=700\r\n",
                 [](MainSettings &s) { s.delayMs = 700; }},
        ReadCase{"NulBytesInTheMiddle", "[param]\0\r\ngroup=a\0b\r\nsleep=7\0\r\n"s,
                 [](MainSettings &s) { s.community = "a\0b"s; }},
        ReadCase{"MegabyteLines",
                 "[param]\r\ngroup=" + std::string(3 << 20, 'g') + "\r\n" + std::string(2 << 20, '[') +
                     "\r\nsleep=700\r\n[copy-param]\r\nalbums=" + Base64Encode(idList(1 << 20)) + "\r\n",
                 [](MainSettings &s) {
                     // A 3 MiB value is kept whole, and a 2 MiB line of brackets between keys does
                     // not end the param section, so the later sleep is still read.
                     s.community = std::string(3 << 20, 'g');
                     s.delayMs = 700;
                     s.albumIds = idList(1 << 20);
                 }}),
    [](const auto &paramInfo) { return std::string(paramInfo.param.name); });

// A value that is not used is named in one warning each; missing keys and usable values give none.
TEST_F(SettingsFileTest, EveryUnusableValueIsNamedInAWarning) {
    // Each case gives a file and the keys, as section/key in the expected order, that warnings
    // must name; the order in the second case differs from the order of lines in the file.
    const struct {
        const char *file;
        std::vector<std::string> keys;
    } cases[] = {
        {"[param]\r\nwithalbums=yes\r\nloadmorebound=-7\r\n", {"param/withalbums", "param/loadmorebound"}},
        {"[param]\r\npagetimeout=soon\r\nwithcity=\r\n[proxy]\r\nactive=x\r\n",
         {"param/withcity", "proxy/active", "param/pagetimeout"}},
        {"[param]\r\nwithalbums=0\r\nwithtopics=-1\r\npagetimeout=0x3C\r\nloadmorebound=3600\r\n", {}},
        {"[param]\r\nsleep=fast\r\nwithcity=1\r\n", {"param/sleep"}},
        {"[param]\r\nsleep=\r\n", {"param/sleep"}},
        {"[param]\r\nsleep=0x3E8\r\n", {}},
        {"[param]\r\nencoding=koi8-r\r\n", {"param/encoding"}},
        {"[param]\r\nencoding=\r\n", {"param/encoding"}},
        {"[param]\r\nencoding=windows-1251\r\n", {}},
    };
    // The same warnings vector is new for every case, so counts do not add up across cases.
    for (const auto &c : cases) {
        writeBytes(path, c.file);
        std::vector<std::string> warnings;
        ASSERT_TRUE(LoadSettingsFile(path, &warnings).has_value());
        // Warnings with nothing to say must not appear: an empty sleep or encoding warns, a
        // missing key does not, and 0x3C (60) or 3600 are usable.
        ASSERT_EQ(warnings.size(), c.keys.size()) << c.file;
        for (std::size_t i = 0; i < warnings.size(); ++i)
            EXPECT_NE(warnings[i].find(" " + c.keys[i] + " "), std::string::npos) << warnings[i];
    }
}

// A file that is no settings file (random bytes, another kind of file in its place) gives one
// warning naming it and saying that the defaults are used; an empty file and a sound one none.
TEST_F(SettingsFileTest, AFileThatIsNoSettingsFileIsNamedInOneWarning) {
    // Warnings are Cp1251 bytes, so the path is converted the same way before it is searched for.
    const std::string name = ToCp1251(path);
    const struct {
        const char *what;
        std::string file;
        const char *said; // UTF-8; empty: no warning
    } cases[] = {
        {"random bytes", noise(4096), "(в нем двоичные данные, а не текст): используются настройки по умолчанию."},
        {"text of another kind", "Dear diary,\r\ntoday = sunny\r\n",
         "(в нем нет ни одного ее параметра): используются настройки по умолчанию."},
        {"a settings file with NUL bytes", "[param]\r\ngroup=club1\0\r\n"s,
         "поврежден (в нем двоичные данные, а не текст): настройки, которые не удалось прочитать, взяты по "
         "умолчанию."},
        {"empty", "", ""},
        {"blank lines", "\r\n \t\r\n", ""},
        {"a settings file", "[proxy]\r\nserver=p.test\r\n", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path, c.file);
        std::vector<std::string> warnings;
        ASSERT_TRUE(LoadSettingsFile(path, &warnings).has_value());
        // An empty expected text means no warning; the streamed front() is only evaluated when the
        // check fails, when the vector has an element.
        if (*c.said == '\0') {
            EXPECT_TRUE(warnings.empty()) << warnings.front();
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u);
        // The single warning must start with the file's name and then carry the case's reason and
        // what is used instead.
        EXPECT_EQ(warnings[0].rfind(Cp1251("Файл настроек ") + name + " ", 0), 0u) << warnings[0];
        EXPECT_NE(warnings[0].find(Cp1251(c.said)), std::string::npos) << FromCp1251(warnings[0]).toStdString();
    }
}

// ---- refused writes ----

std::string expectedRefusal(const QString &path) { return "Unable to write to " + path.toStdString(); }

// Sorted by name so two listings compare equal regardless of the order the folder gives.
QStringList filesIn(const QDir &dir) { return dir.entryList(QDir::Files | QDir::Hidden, QDir::Name); }

// A save into a folder that does not exist is refused with the path in the message.
TEST_F(SettingsFileTest, AMissingFolderIsReported) {
    const QString missing = dir.filePath(QStringLiteral("gone/tools.ini"));
    EXPECT_EQ(saveCatching(missing, MainSettings{}), expectedRefusal(missing));
}

// The file is made readable and the folder read-only, so the file can be read but nothing new can
// be made or renamed in the folder.
TEST_F(SettingsFileTest, AReadOnlyFolderIsReportedAndTheOldFileStays) {
    MainSettings old;
    old.community = "old";
    SaveSettingsFile(path, old);
    const std::string before = readBytes(path);
    ::chmod(QFile::encodeName(path).constData(), 0644);
    ::chmod(QFile::encodeName(dir.path()).constData(), 0555);

    // The child drops root before saving, since root could still write into the read-only folder.
    MainSettings fresh;
    fresh.community = "new";
    // In a child, which drops root's right to write anywhere first.
    const std::string outcome = runInChild([&] {
        // Same order as in asOrdinaryUser: groups, then group, then user.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            return std::string("<cannot drop root>");
        return saveCatching(path, fresh);
    });
    ::chmod(QFile::encodeName(dir.path()).constData(), 0700);

    // The folder is writable again before the checks, and the old bytes must be untouched.
    EXPECT_EQ(outcome, expectedRefusal(path));
    EXPECT_TRUE(readBytes(path) == before) << "the old file changed";
}

// The save must fail partway through writing, and afterwards the folder must hold the same file
// names and the old file the same bytes.
TEST_F(SettingsFileTest, AWriteThatFailsHalfwayLeavesTheOldFileWholeAndNoLeftovers) {
    MainSettings old;
    old.community = "old";
    SaveSettingsFile(path, old);
    const std::string before = readBytes(path);
    const QStringList filesBefore = filesIn(QDir(dir.path()));

    // 512 kB of ids, longer still once in Base64, far past the 16 kB limit.
    MainSettings big;
    big.albumIds = idList(512 * 1024);
    // A file size limit stands in for a full disk: the first 16 kB get written, then no more.
    const std::string outcome = runInChild([&] {
        // Ignoring SIGXFSZ makes a write past the limit fail with an error the save can report,
        // instead of the signal ending the child.
        std::signal(SIGXFSZ, SIG_IGN);
        // The limit is set inside the child only, so the parent's later file checks are not
        // limited.
        const rlimit limit{16 * 1024, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return std::string("<no limit>");
        return saveCatching(path, big);
    });

    EXPECT_EQ(outcome, expectedRefusal(path));
    // `before` is compared with ==, not EXPECT_EQ, so a failure does not print both large buffers.
    EXPECT_TRUE(readBytes(path) == before) << "the old file changed";
    EXPECT_EQ(filesIn(QDir(dir.path())), filesBefore);
}

// ---- readers and writers at the same moment ----

TEST_F(SettingsFileTest, AReaderNeverSeesHalfAFile) {
    // Two settings differing in every compared field and in size, so any mix of their bytes loads
    // as neither.
    MainSettings a, b;
    a.login = Cp1251("первый");
    a.albumIds = idList(300 * 1024);
    a.delayMs = 1111;
    b.login = "second";
    b.albumIds = idList(200 * 1024, 7000000);
    b.topicIds = idList(50 * 1024);
    b.delayMs = 2222;
    SaveSettingsFile(path, a);

    // Shared with the reader thread; atomics keep the loop flag and the counts free of data races.
    std::atomic<bool> writing{true};
    std::atomic<int> reads{0}, torn{0};
    // Counts a read as torn when the file is missing or its fields match neither a nor b.
    std::thread reader([&] {
        while (writing) {
            const auto got = LoadSettingsFile(path);
            if (!got || (fields(*got) != fields(a) && fields(*got) != fields(b)))
                ++torn;
            ++reads;
        }
    });
    // Writes alternate, b first, and go on until both 40 writes and 40 reads have happened, so the
    // reader overlaps many saves.
    for (int writes = 0; writes < 40 || reads < 40; ++writes)
        SaveSettingsFile(path, writes % 2 ? a : b);
    writing = false;
    reader.join();
    // The count of reads is printed so a pass with too few reads can be seen.
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
}

// The lock is advisory: while it is held a second lock on the same path is not owned and
// IsFileLocked reports it, yet SaveSettingsFile still writes.
TEST_F(SettingsFileTest, TheWriteLockIsSeenAndDoesNotStopAWriter) {
    EXPECT_FALSE(IsFileLocked(path));
    {
        // The lock is released at the end of this block, as the final check shows.
        SettingsWriteLock held(path);
        ASSERT_TRUE(held.owned());
        EXPECT_TRUE(IsFileLocked(path));
        // The temporary second lock is not owned while the first is held.
        EXPECT_FALSE(SettingsWriteLock(path).owned());
        // The window has waited its bound and uses the file anyway.
        MainSettings s;
        s.community = "anyway";
        // Saving while the lock is held neither waits for it nor drops it.
        SaveSettingsFile(path, s);
        EXPECT_EQ(LoadSettingsFile(path)->community, "anyway");
        EXPECT_TRUE(IsFileLocked(path));
    }
    EXPECT_FALSE(IsFileLocked(path));
}

// WaitWhileFileLocked takes the path, a callback, a number of checks and the pause between them,
// and returns true once the file is not locked.
TEST_F(SettingsFileTest, WaitingForTheLockLetsTheWindowWorkAndIsBounded) {
    int calls = 0;
    // With no lock the first check succeeds, so the callback never runs.
    EXPECT_TRUE(WaitWhileFileLocked(
        path, [&] { ++calls; }, 50, std::chrono::milliseconds(1)));
    EXPECT_EQ(calls, 0);

    auto held = std::make_unique<SettingsWriteLock>(path);
    // Held throughout: after five checks it gives up and returns false.
    EXPECT_FALSE(WaitWhileFileLocked(
        path, [&] { ++calls; }, 5, std::chrono::milliseconds(1)));
    EXPECT_EQ(calls, 4); // five tests, messages handled between them

    calls = 0;
    // The callback releases the lock on its second call, so the third check finds the file free
    // and returns true after two calls.
    EXPECT_TRUE(WaitWhileFileLocked(
        path,
        [&] {
            if (++calls == 2)
                held.reset(); // the other copy finishes its write
        },
        50, std::chrono::milliseconds(1)));
    EXPECT_EQ(calls, 2);
}

} // namespace
