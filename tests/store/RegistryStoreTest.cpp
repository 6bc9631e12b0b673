/*
 * Tests RegistryStore, a store of values kept in one database file and addressed by vendor, key
 * and name. The StoreTest fixture gives each test a fresh file in its own temporary folder.
 * Parameterised suites pin four things: how value kinds convert on a round trip, which reads of
 * another type throw, which writes are refused without leaving anything behind, and that names
 * match regardless of letter case. Plain tests cover defaults for missing keys and names, deleting
 * a key, values surviving a closed connection, the default path and its file permissions, the
 * error for a folder that cannot be made, and the version string's shape.
 */
#include "store/RegistryStore.h"
#include "core/Process.h"
#include "text/Cp1251.h"
#include "text/Error.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <limits>
#include <memory>
#include <ostream>

using namespace quorrel;

// Found by gtest through argument-dependent lookup, so a failed QVariant comparison prints its
// type name and text instead of raw bytes.
static void PrintTo(const QVariant &value, std::ostream *out) {
    *out << value.typeName() << "(" << value.toString().toStdString() << ")";
}
// Quotes the text so that empty and whitespace-only strings stay visible in failure output.
static void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

// These are the vendor and the two key names every test writes under. Most round trips use
// program, while the mismatch, refused-write and delete tests use shared.
const QString vendor = QStringLiteral("Ostrand");
const QString shared = QStringLiteral("Tessarine");
const QString program = QStringLiteral("Quorrel");

// Every test gets a new file, so no value written by one test can be read by another.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // If the temporary folder could not be made, the assertion ends the test before a store is
        // opened at a bad path.
        ASSERT_TRUE(dir.isValid());
        store = std::make_unique<RegistryStore>(dir.filePath(QStringLiteral("registry.sqlite")));
    }
    // dir is declared before store, so it is destroyed after it. The store therefore closes its
    // file before the folder holding it is removed.
    QTemporaryDir dir;
    std::unique_ptr<RegistryStore> store;
};

// Each row writes a value with writeKind, reads it back with a default and readKind, and expects
// both the value and the exact type of expected.
struct RoundTrip {
    const char *label;
    QString name;
    QVariant written;
    int writeKind;
    QVariant defaultValue;
    int readKind;
    QVariant expected;
};

class StoreRoundTrip : public StoreTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(StoreRoundTrip, ReadsBackWhatTheKindStored) {
    const RoundTrip &c = GetParam();
    store->writeRegValue(vendor, program, c.name, c.written, c.writeKind);
    const QVariant read = store->readRegValue(vendor, program, c.name, c.defaultValue, c.readKind);
    // QVariant equality may treat different numeric types, such as int and qlonglong, as equal, so
    // the type is checked on its own first.
    EXPECT_EQ(read.typeId(), c.expected.typeId()) << c.label;
    EXPECT_EQ(read, c.expected) << c.label;
}

// 1 << 40 is 1099511627776, which is past the range of a 32-bit int, so this row shows integers
// keep 64 bits.
const qlonglong wide = qlonglong(1) << 40;

// Labels hold spaces and punctuation that gtest does not allow in test names, so each case is
// named by its index instead. Rows with an invalid or empty default, like the last one, take their
// type from what is stored. A boolean read as an integer gives 1, and a null QString is stored as
// empty text.
INSTANTIATE_TEST_SUITE_P(
    Kinds, StoreRoundTrip,
    ::testing::Values(RoundTrip{"integer, kind from the type", "run", 1, KindAuto, 0, KindAuto, 1},
                      RoundTrip{"negative integer", "run", -7, KindAuto, 0, KindAuto, -7},
                      RoundTrip{"integer beyond 32 bits", "run", wide, KindAuto, 0, KindAuto, wide},
                      RoundTrip{"text, kind from the type", "ToDir", QStringLiteral("/home/u/out/"), KindAuto,
                                QString(), KindAuto, QStringLiteral("/home/u/out/")},
                      RoundTrip{"empty text is a text, not a missing value", "ToDir", QStringLiteral(""), KindAuto,
                                QStringLiteral("x"), KindAuto, QStringLiteral("")},
                      RoundTrip{"null text is stored as empty text", "ToDir", QString(), KindAuto, QStringLiteral("x"),
                                KindAuto, QStringLiteral("")},
                      RoundTrip{"Russian title", "title-album-1_2", QString::fromUtf8("Фото со встречи «Ёлка»"),
                                KindAuto, QString(), KindAuto, QString::fromUtf8("Фото со встречи «Ёлка»")},
                      RoundTrip{"SQL punctuation in name and value", "it's \"x\"; DROP TABLE reg_value; --",
                                QStringLiteral("'); DELETE FROM reg_value; --"), KindAuto, QString(), KindAuto,
                                QStringLiteral("'); DELETE FROM reg_value; --")},
                      RoundTrip{"text written as integer kind", "run", QStringLiteral("42"), KindInteger, 0,
                                KindInteger, 42},
                      RoundTrip{"number written as text kind, read as text kind", "n", 42, KindText, 0, KindText,
                                QStringLiteral("42")},
                      RoundTrip{"floating point", "f", 2.5, KindFloat, 0.0, KindFloat, 2.5},
                      RoundTrip{"floating point by auto keeps its fraction", "f", 0.25, KindAuto, 0.0, KindAuto, 0.25},
                      RoundTrip{"boolean", "b", true, KindBoolean, false, KindBoolean, true},
                      RoundTrip{"boolean read as integer", "b", true, KindBoolean, 0, KindInteger, 1},
                      RoundTrip{"integer read as boolean", "b", 0, KindInteger, true, KindBoolean, false},
                      RoundTrip{"empty default follows what is stored", "x", QStringLiteral("abc"), KindAuto,
                                QVariant(), KindAuto, QStringLiteral("abc")}),
    [](const auto &paramInfo) { return std::to_string(paramInfo.index); });

// Each row writes a value with the default kind and reads it with a default or kind of another
// type. Kind 7 is outside the known kinds and must throw too.
struct Mismatch {
    const char *label;
    QVariant written;
    QVariant defaultValue;
    int readKind;
};

class StoreMismatch : public StoreTest, public ::testing::WithParamInterface<Mismatch> {};

TEST_P(StoreMismatch, ReadOfAnotherTypeThrows) {
    const Mismatch &c = GetParam();
    store->writeRegValue(vendor, shared, QStringLiteral("v"), c.written);
    EXPECT_THROW(store->readRegValue(vendor, shared, QStringLiteral("v"), c.defaultValue, c.readKind), Error)
        << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Types, StoreMismatch,
    ::testing::Values(Mismatch{"integer read with a text default", 1, QString(), KindAuto},
                      Mismatch{"text read with a numeric default", QStringLiteral("1"), 0, KindAuto},
                      Mismatch{"text read as integer", QStringLiteral("1"), QString(), KindInteger},
                      Mismatch{"integer read as text", 1, 0, KindText},
                      Mismatch{"text read as boolean", QStringLiteral("true"), false, KindBoolean},
                      Mismatch{"floating point read as integer", 1.5, 0, KindInteger},
                      Mismatch{"integer read as floating point", 1, 0, KindFloat}, Mismatch{"unknown kind", 1, 0, 7}));

// Each row is a value and kind that writeRegValue must reject. Kind 9 is an unknown kind.
struct Refused {
    const char *label;
    QVariant value;
    int kind;
};

class StoreRefusedWrite : public StoreTest, public ::testing::WithParamInterface<Refused> {};

TEST_P(StoreRefusedWrite, ThrowsAndStoresNothing) {
    const Refused &c = GetParam();
    EXPECT_THROW(store->writeRegValue(vendor, shared, QStringLiteral("v"), c.value, c.kind), Error) << c.label;
    // A default comes back only when the whole key is missing; a missing name under an existing
    // key reads as invalid, as the missing-key test shows. Getting 17 here therefore proves the
    // refused write did not even create the key.
    EXPECT_EQ(store->readRegValue(vendor, shared, QStringLiteral("v"), 17), QVariant(17)) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Values, StoreRefusedWrite,
    ::testing::Values(Refused{"text that is no number as integer", QStringLiteral("abc"), KindInteger},
                      Refused{"empty value by auto", QVariant(), KindAuto},
                      Refused{"empty value as integer", QVariant(), KindInteger},
                      Refused{"list by auto", QStringList{QStringLiteral("a")}, KindAuto},
                      Refused{"not a number as floating point", std::numeric_limits<double>::quiet_NaN(), KindFloat},
                      Refused{"unknown kind", 1, 9}));

// Each row writes under one spelling of vendor, key and name and reads under another that differs
// only in letter case.
struct NameCase {
    QString writtenVendor, writtenKey, writtenName;
    QString readVendor, readKey, readName;
};

class StoreNameCase : public StoreTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(StoreNameCase, NamesIgnoreLetterCase) {
    const NameCase &c = GetParam();
    store->writeRegValue(c.writtenVendor, c.writtenKey, c.writtenName, 5);
    EXPECT_EQ(store->readRegValue(c.readVendor, c.readKey, c.readName, 0), QVariant(5));
    // A write under the other spelling replaces the value instead of adding a second one.
    store->writeRegValue(c.readVendor, c.readKey, c.readName, 6);
    EXPECT_EQ(store->readRegValue(c.writtenVendor, c.writtenKey, c.writtenName, 0), QVariant(6));
}

// The last row mixes cases of Cyrillic letters, including Ё and ё, so folding must go beyond
// ASCII.
INSTANTIATE_TEST_SUITE_P(Names, StoreNameCase,
                         ::testing::Values(NameCase{"Ostrand", "Quorrel", "ToDir", "Ostrand", "Quorrel", "todir"},
                                           NameCase{"Ostrand", "Quorrel", "title-album-1_2", "Ostrand", "Quorrel",
                                                    "TITLE-ALBUM-1_2"},
                                           NameCase{"Ostrand", "Tessarine", "is_run", "OSTRAND", "tessarine", "IS_RUN"},
                                           NameCase{"Ostrand", "Quorrel", QString::fromUtf8("Папка-Ё"), "Ostrand",
                                                    "Quorrel", QString::fromUtf8("пАПКА-ё")}));

// This separates two cases: a missing key gives the caller's default, while a missing name under
// an existing key gives an invalid QVariant.
TEST_F(StoreTest, MissingKeyGivesTheDefaultAndMissingValueGivesEmpty) {
    EXPECT_EQ(store->readRegValue(vendor, program, QStringLiteral("ToDir"), QStringLiteral("dflt")),
              QVariant(QStringLiteral("dflt")));
    EXPECT_EQ(store->readRegValue(vendor, shared, QStringLiteral("killall"), 17), QVariant(17));

    store->writeRegValue(vendor, shared, QStringLiteral("run"), 0);
    const QVariant killall = store->readRegValue(vendor, shared, QStringLiteral("killall"), 17);
    // Once the run value exists, the key shared exists, so killall reads as invalid rather than
    // 17. An invalid QVariant converts to 0 and to empty text.
    EXPECT_FALSE(killall.isValid());
    EXPECT_EQ(killall.toInt(), 0);
    EXPECT_EQ(killall.toString(), QString());
    EXPECT_EQ(store->readRegInt(vendor, shared, QStringLiteral("killall")), 0);
    // The key program has not been written yet, so readRegText gives empty text for a missing key,
    // not an error.
    EXPECT_EQ(store->readRegText(vendor, program, QStringLiteral("ToDir")), QString());
    // The other key is still missing.
    EXPECT_EQ(store->readRegValue(vendor, program, QStringLiteral("run"), 17), QVariant(17));
}

TEST_F(StoreTest, DeleteRemovesOneKeyWholeAndAWriteRecreatesIt) {
    // Deleting a key that does not exist is allowed.
    EXPECT_NO_THROW(store->deleteRegKey(vendor, shared)); // missing key: no error

    store->writeRegValue(vendor, shared, QStringLiteral("run"), 1);
    store->writeRegValue(vendor, shared, QStringLiteral("killall"), 1);
    store->writeRegValue(vendor, shared, QStringLiteral("album-1_2"), 0);
    store->writeRegValue(vendor, program, QStringLiteral("run"), QStringLiteral("other key"));
    store->writeRegValue(vendor, program, QStringLiteral("ToDir"), QStringLiteral("/out/"));

    // The upper-case spelling still removes shared, because key names ignore case as in
    // StoreNameCase. Only that key goes; program keeps both of its values.
    store->deleteRegKey(vendor, QStringLiteral("TESSARINE"));
    for (const char *name : {"run", "killall", "album-1_2"})
        EXPECT_EQ(store->readRegValue(vendor, shared, QString::fromLatin1(name), -1), QVariant(-1)) << name;
    EXPECT_EQ(store->readRegText(vendor, program, QStringLiteral("run")), QStringLiteral("other key"));
    EXPECT_EQ(store->readRegText(vendor, program, QStringLiteral("ToDir")), QStringLiteral("/out/"));

    // Writing one name recreates the key, so another name under it now reads as an invalid value
    // instead of the default -1.
    store->writeRegValue(vendor, shared, QStringLiteral("run"), 0);
    EXPECT_EQ(store->readRegValue(vendor, shared, QStringLiteral("run"), -1), QVariant(0));
    EXPECT_FALSE(store->readRegValue(vendor, shared, QStringLiteral("killall"), -1).isValid());
}

TEST_F(StoreTest, ValuesOutliveTheConnection) {
    store->writeRegValue(vendor, program, QStringLiteral("ToDir"), QStringLiteral("/kept/"));
    // Resetting the pointer closes the first connection before a second store opens the same file,
    // so the value must come from the file itself.
    store.reset();
    RegistryStore again(dir.filePath(QStringLiteral("registry.sqlite")));
    EXPECT_EQ(again.readRegText(vendor, program, QStringLiteral("ToDir")), QStringLiteral("/kept/"));
}

// Needs XDG_CONFIG_HOME set in the environment. The default path is that folder, then Ostrand,
// then registry.sqlite. Both sides go through absoluteFilePath so that relative or differently
// written paths still compare equal.
TEST(StoreFile, DefaultPathFollowsTheConfigFolderAndIsPrivate) {
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    ASSERT_FALSE(configHome.isEmpty());
    const QString path = RegistryStore::defaultPath();
    EXPECT_EQ(QFileInfo(path).absoluteFilePath(),
              QFileInfo(configHome + QStringLiteral("/Ostrand/registry.sqlite")).absoluteFilePath());

    RegistryStore store;
    // The write makes the store create its files, so their permissions can be checked.
    store.writeRegValue(vendor, program, QStringLiteral("ToDir"), QStringLiteral("/private/"));
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther;
    // The -wal and -shm companion files must exist while this store is open. Each file, like the
    // main one, must let the owner read and write and give group and others nothing.
    for (const QString &file : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
        ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
        const QFileDevice::Permissions permissions = QFile::permissions(file);
        EXPECT_EQ(permissions & ownerOnly, ownerOnly) << file.toStdString();
        EXPECT_EQ(permissions & others, QFileDevice::Permissions()) << file.toStdString();
    }
}

// A file where the store's folder should be: the folder cannot be made, and the message says so.
TEST(StoreFile, AFolderThatCannotBeMadeIsReportedWithItsPath) {
    // A plain file named plain blocks creating the folder plain/Ostrand beneath it.
    QTemporaryDir dir;
    QFile plain(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("not a folder");
    plain.close();
    const QString path = dir.filePath(QStringLiteral("plain/Ostrand/registry.sqlite"));
    try {
        RegistryStore store(path);
        ADD_FAILURE() << "opened " << path.toStdString();
    } catch (const Error &error) {
        // Error text is held as CP1251 bytes, so it is decoded before it is searched for Cyrillic
        // words.
        const QString message = FromCp1251(error.what());
        // The message must name the folder that could not be made, meaning the store path minus
        // its file name, along with the Russian words for failing to create a folder.
        EXPECT_TRUE(message.contains(QFileInfo(path).path())) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8("Не удалось создать папку"))) << message.toStdString();
    }
    // The 12 bytes are "not a folder", so the blocking file was neither truncated nor replaced.
    EXPECT_EQ(QFileInfo(plain.fileName()).size(), 12);
}

// GetExeVersion must give exactly four dot-separated decimal numbers and nothing else.
TEST(StoreUtilities, VersionHasFourNumbers) {
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$")).match(GetExeVersion()).hasMatch())
        << GetExeVersion().toStdString();
}

} // namespace
