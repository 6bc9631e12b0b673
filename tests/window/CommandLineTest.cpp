/*
 * Tests how the program reads its command line. ParseCommandLine gives a copy its role, worker
 * batch, settings file, store address and diagnostic flag, while ParseProgramCommand sorts the
 * whole line into window, collect, check, serve, help, version or a refusal with a Russian reason.
 * The builders WorkerArguments, WorkerSettingsArguments and ClaimWorkerArguments are checked by
 * parsing their output back into the same worker. ExclusionFileUsers is checked on raw bytes in
 * several encodings. Every parsed list passes through withProgram, because both parsers take the
 * program path as the first element and skip it.
 */
#include "core/CommandLine.h"
#include "core/CollectCommand.h"
#include "text/Cp1251.h"
#include "text/StringUtil.h"

#include <gtest/gtest.h>

#include <QStringEncoder>

#include <optional>

using namespace quorrel;

namespace {

// One row of the role table: the parameters, then the role, batch and diagnostic flag the parser
// must give back.
struct LineCase {
    QStringList parameters; // after the program path
    Role role;
    QString batch;
    bool diagnostic;
};

// Prepends a fixed program path so the cases list only real parameters, as a real argv would carry
// them after the path.
QStringList withProgram(const QStringList &parameters) {
    return QStringList{QStringLiteral("/opt/quorrel/quorrel")} + parameters;
}

// The fields of a batch as a worker reads them: its Windows-1251 text split at ";", one field
// more than there are ";".
QStringList workerFields(const QString &batch) {
    // The batch is encoded to Windows-1251 before splitting, so the Cyrillic case checks that text
    // survives both conversions. The cases expect the count to be one more than the number of ";":
    // "A;B;" gives 3 and "" gives 1.
    const std::string text = ToCp1251(batch);
    QStringList fields;
    const int count = CountOccurrences(";", text);
    // Fields are numbered from 1, so i runs from 1 to the count inclusive.
    for (int i = 1; i <= count; ++i)
        fields << FromCp1251(GetField(";", text, i));
    return fields;
}

} // namespace

TEST(CommandLine, RoleBatchAndDiagnosticMode) {
    // The role letters match only in lower case and only as the whole first parameter, so "A",
    // "T", " a" and "albums" all stay Main. Diagnostic mode needs exactly "error", with nothing
    // after it. That is the only parameter for the main copy, or the one after the batch for a
    // worker. "t" with no batch is still a topics worker with an empty batch.
    const LineCase cases[] = {
        {{}, Role::Main, {}, false},
        {{"error"}, Role::Main, {}, true},
        {{"ERROR"}, Role::Main, {}, false},
        {{"error", "x"}, Role::Main, {}, false},
        {{"A"}, Role::Main, {}, false},
        {{"T", "x;"}, Role::Main, {}, false},
        {{" a"}, Role::Main, {}, false},
        {{"albums"}, Role::Main, {}, false},
        {{"a", "x;"}, Role::AlbumsWorker, "x;", false},
        {{"t", "A;B;", "error"}, Role::TopicsWorker, "A;B;", true},
        {{"a", "A;B;", "error", "x"}, Role::AlbumsWorker, "A;B;", false},
        {{"a", "A;B;", "Error"}, Role::AlbumsWorker, "A;B;", false},
        {{"t"}, Role::TopicsWorker, {}, false},
    };
    for (const LineCase &c : cases) {
        SCOPED_TRACE(c.parameters.join(' ').toStdString());
        // Both entry points are asked about the same line; their roles must agree, or a worker
        // could be started as a main copy.
        const CommandLine line = ParseCommandLine(withProgram(c.parameters));
        EXPECT_EQ(line.role, c.role);
        EXPECT_EQ(RoleFromArguments(withProgram(c.parameters)), c.role);
        EXPECT_EQ(line.batch, c.batch);
        EXPECT_EQ(line.diagnostic, c.diagnostic);
    }
}

// A one-element list holds only the program path, so a path named "error" or "a" sets no mode or
// role.
TEST(CommandLine, ProgramPathAloneIsNeverDiagnostic) {
    // The program's own path is not a parameter, even when it is called "error".
    EXPECT_FALSE(ParseCommandLine({QStringLiteral("error")}).diagnostic);
    EXPECT_EQ(ParseCommandLine({QStringLiteral("a")}).role, Role::Main);
}

// A trailing ";" leaves an empty last field, an empty batch is one empty field, and ";;" gives an
// empty field in the middle.
TEST(CommandLine, BatchFieldsAsTheWorkerReadsThem) {
    const struct {
        QString batch;
        QStringList fields;
    } cases[] = {
        {"A;B;", {"A", "B", ""}},      {"album-1_2", {"album-1_2"}}, {"", {""}},
        {"A;;B;", {"A", "", "B", ""}}, {"тема;B", {"тема", "B"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.batch.toStdString());
        EXPECT_EQ(workerFields(c.batch), c.fields);
    }
}

// Round trip: each item is written followed by ";" and "error" is appended last when diagnostic.
// Parsing that line must give back the role, the flag and the items.
TEST(CommandLine, WorkerArgumentsReadBackAsTheSameWorker) {
    const struct {
        Role role;
        QStringList items;
        bool diagnostic;
        QStringList arguments;
    } cases[] = {
        {Role::AlbumsWorker, {"A", "B"}, false, {"a", "A;B;"}},
        {Role::TopicsWorker, {"topic-1_2"}, true, {"t", "topic-1_2;", "error"}},
        {Role::AlbumsWorker, {}, true, {"a", "", "error"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // With no items the batch is the empty string, yet it still takes its place, so "error"
        // stays third.
        const QStringList arguments = WorkerArguments(c.role, c.items, c.diagnostic);
        EXPECT_EQ(arguments, c.arguments);
        const CommandLine line = ParseCommandLine(withProgram(arguments));
        EXPECT_EQ(line.role, c.role);
        EXPECT_EQ(line.diagnostic, c.diagnostic);
        QStringList items = workerFields(line.batch);
        // The empty field left by the trailing ";" is dropped, so {"A","B",""} compares equal to
        // {"A","B"}. An empty batch likewise becomes an empty list.
        items.removeAll(QString());
        EXPECT_EQ(items, c.items);
    }
}

// A mistyped command must not start a main copy that could disturb a run under way.
TEST(CommandLine, AFirstArgumentThatNamesNoRoleIsRefused) {
    // A line that names no role (only the program, "error", or a worker letter with its batch)
    // gives an empty unknown argument. Anything else is returned verbatim, including Qt-style
    // options such as "-platform" and the upper-case "A".
    const struct {
        QStringList arguments;
        const char *unknown;
    } cases[] = {
        {{"quorrel"}, ""},
        {{"quorrel", "error"}, ""},
        {{"quorrel", "a", "album-1_2;"}, ""},
        {{"quorrel", "t", "topic-1_2;", "error"}, ""},
        {{"quorrel", "x"}, "x"},
        {{"quorrel", "-x"}, "-x"},
        {{"quorrel", "--bogus=1"}, "--bogus=1"},
        {{"quorrel", "-platform", "offscreen"}, "-platform"},
        {{"quorrel", "A", "album-1_2;"}, "A"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const QString unknown = QString::fromUtf8(c.unknown);
        EXPECT_EQ(UnknownFirstArgument(c.arguments), unknown);
        // The program entry refuses it before any window or display is made.
        const ProgramCommand command = ParseProgramCommand(c.arguments);
        // An empty result means the window starts; otherwise the command is Invalid and its
        // problem quotes the argument.
        EXPECT_EQ(command.kind, unknown.isEmpty() ? CommandKind::Window : CommandKind::Invalid);
        if (!unknown.isEmpty()) {
            EXPECT_EQ(command.problem, QStringLiteral("неизвестный аргумент \"%1\"").arg(unknown));
        }
    }
}

// The command for runs from the terminal: what each option sets, and the lines refused with
// the reason the user reads before the usage.
TEST(CollectCommand, OptionsSetTheRequestAndMistakesAreRefusedWithTheirReason) {
    const auto parse = [](const QStringList &parameters) { return ParseProgramCommand(withProgram(parameters)); };

    // Defaults when only the community and --out are given: 2 workers, albums and topics on, no
    // city, delay, login or encoding given, and leftover files refused.
    const ProgramCommand plain = parse({"collect", "club1", "--out", "/tmp/o"});
    ASSERT_EQ(plain.kind, CommandKind::Collect) << plain.problem.toStdString();
    EXPECT_EQ(plain.collect.community, QStringLiteral("club1"));
    EXPECT_EQ(plain.collect.outputFolder, QStringLiteral("/tmp/o"));
    EXPECT_EQ(plain.collect.workers, 2);
    EXPECT_TRUE(plain.collect.withAlbums && plain.collect.withTopics);
    EXPECT_FALSE(plain.collect.withCity || plain.collect.delayMs || plain.collect.login || plain.collect.encoding);
    EXPECT_EQ(plain.collect.leftFiles, LeftFiles::Refuse);

    // Options may come before the community, take "=value" or a separate value, and the community
    // is kept as typed, even as a URL. "album-1_2, album-1_3" is split at the comma and the space
    // after it is dropped.
    const ProgramCommand full = parse({"collect",
                                       "--workers=16",
                                       "https://vk.com/club1",
                                       "--out",
                                       "o",
                                       "--no-topics",
                                       "--albums",
                                       "album-1_2, album-1_3",
                                       "--city",
                                       "--exclude",
                                       "ex.txt",
                                       "--delay",
                                       "1500",
                                       "--login",
                                       "me@x",
                                       "--fresh",
                                       "--settings",
                                       "s.ini",
                                       "--encoding",
                                       "UTF-8"});
    ASSERT_EQ(full.kind, CommandKind::Collect) << full.problem.toStdString();
    EXPECT_EQ(full.collect.community, QStringLiteral("https://vk.com/club1"));
    EXPECT_EQ(full.collect.workers, 16);
    EXPECT_TRUE(full.collect.withAlbums);
    EXPECT_FALSE(full.collect.withTopics);
    EXPECT_EQ(full.collect.albumIds, QStringList({"album-1_2", "album-1_3"}));
    EXPECT_TRUE(full.collect.withCity);
    EXPECT_EQ(full.collect.excludedUsersFile, QStringLiteral("ex.txt"));
    EXPECT_EQ(full.collect.delayMs, 1500);
    EXPECT_EQ(full.collect.login, QStringLiteral("me@x"));
    EXPECT_EQ(full.collect.leftFiles, LeftFiles::Fresh);
    EXPECT_EQ(full.collect.settingsFile, QStringLiteral("s.ini"));
    EXPECT_EQ(full.collect.encoding, OutputEncoding::Utf8);
    // The "=" form of --encoding accepts "windows-1251" as Cp1251.
    EXPECT_EQ(parse({"collect", "club1", "--out", "o", "--encoding=windows-1251"}).collect.encoding,
              OutputEncoding::Cp1251);

    struct Refused {
        QStringList parameters;
        const char *reason;
    };
    // Each refusal is matched by a fragment of its reason, not the whole text. Both out-of-range
    // numbers and a non-number for --workers fall under the same range message. A password on the
    // line is refused with a pointer to QUORREL_PASSWORD.
    const Refused refused[] = {
        {{"collect", "--out", "o"}, "не указано сообщество"},
        {{"collect", "club1"}, "--out DIR"},
        {{"collect", "club1", "--out"}, "после --out"},
        {{"collect", "club1", "club2", "--out", "o"}, "лишний аргумент club2"},
        {{"collect", "club1", "--out", "o", "--workers", "0"}, "от 1 до 20"},
        {{"collect", "club1", "--out", "o", "--workers", "21"}, "от 1 до 20"},
        {{"collect", "club1", "--out", "o", "--workers", "two"}, "от 1 до 20"},
        {{"collect", "club1", "--out", "o", "--delay", "100"}, "от 200 до 60000"},
        {{"collect", "club1", "--out", "o", "--albums", "a,,b"}, "через запятую"},
        {{"collect", "club1", "--out", "o", "--resume", "--fresh"}, "вместе"},
        {{"collect", "club1", "--out", "o", "--no-albums", "--no-topics"}, "собирать нечего"},
        {{"collect", "club1", "--out", "o", "--no-topics", "--topics", "topic-1_2"}, "--no-topics"},
        {{"collect", "club1", "--out", "o", "--city=yes"}, "не принимает значения"},
        {{"collect", "club1", "--out", "o", "--password", "secret"}, "QUORREL_PASSWORD"},
        {{"collect", "club1", "--out", "o", "--verbose"}, "неизвестный параметр --verbose"},
        {{"collect", "club1", "--out", "o", "--encoding", "koi8-r"}, "utf-8 или windows-1251"},
        {{"collect", "club1", "--out", "o", "--encoding"}, "utf-8 или windows-1251"},
        {{"collect", "club1", "--out", "o", "--encoding=utf8"}, "utf-8 или windows-1251"},
        {{"--version", "x"}, "лишний аргумент x"},
    };
    // Every refused line must be Invalid and its problem must contain the expected fragment; the
    // line and the problem are printed on failure.
    for (const Refused &r : refused) {
        const ProgramCommand command = parse(r.parameters);
        EXPECT_EQ(command.kind, CommandKind::Invalid) << r.parameters.join(' ').toStdString();
        EXPECT_TRUE(command.problem.contains(QString::fromUtf8(r.reason)))
            << r.parameters.join(' ').toStdString() << ": " << command.problem.toStdString();
    }

    // "error" and a worker line are not refused here: they open the window and are sorted out
    // later by ParseCommandLine.
    EXPECT_EQ(parse({"--help"}).kind, CommandKind::Help);
    EXPECT_EQ(parse({"--version"}).kind, CommandKind::Version);
    EXPECT_EQ(parse({}).kind, CommandKind::Window);
    EXPECT_EQ(parse({"error"}).kind, CommandKind::Window);
    EXPECT_EQ(parse({"a", "album-1_2;"}).kind, CommandKind::Window);
}

// The ranges the help states are the ones the parser holds to: each bound is taken, the number
// past it refused.
TEST(CollectCommand, TheHelpStatesTheRangesTheParserTakes) {
    const struct {
        const char *option;
        int low, high;
        const char *helpLine;
    } ranges[] = {
        {"--workers", 1, 20, "  --workers N        число потоков, от 1 до 20 (2)\n"},
        {"--delay", 200, 60000,
         "  --delay MS         задержка между страницами, мс, от 200 до 60000 (из файла настроек)\n"},
    };
    // Help and parser are checked together: the exact help line must appear, and each value one
    // below, at and one above the bounds is tried. For --workers that is 0, 1, 20 and 21, where
    // only 1 and 20 are accepted.
    const QString usage = CollectUsageText();
    for (const auto &r : ranges) {
        SCOPED_TRACE(r.option);
        EXPECT_TRUE(usage.contains(QString::fromUtf8(r.helpLine))) << usage.toStdString();
        for (const int value : {r.low - 1, r.low, r.high, r.high + 1}) {
            const ProgramCommand command = ParseProgramCommand(
                withProgram({"collect", "club1", "--out", "o", QString::fromLatin1(r.option), QString::number(value)}));
            // A value inside [low, high] must parse as Collect, and anything outside must be
            // Invalid.
            EXPECT_EQ(command.kind, value >= r.low && value <= r.high ? CommandKind::Collect : CommandKind::Invalid)
                << value;
        }
    }
}

// The site check takes the community and the sign-in only; it is never the diagnostic window,
// even for a community named "error".
TEST(CheckCommand, CommunityAndLoginOrTheMistakeWithItsReason) {
    const auto parse = [](const QStringList &parameters) { return ParseProgramCommand(withProgram(parameters)); };
    // The community is trimmed: " club1 " reads as "club1", and with no --login the login stays
    // unset.
    const ProgramCommand plain = parse({"check", " club1 "});
    ASSERT_EQ(plain.kind, CommandKind::Check) << plain.problem.toStdString();
    EXPECT_EQ(plain.check.community, QStringLiteral("club1"));
    EXPECT_FALSE(plain.check.login);
    // --login works before or after the community and in either the separate or the "=" form.
    for (const QStringList &parameters :
         {QStringList{"check", "--login", "me@x", "club1"}, QStringList{"check", "club1", "--login=me@x"}}) {
        const ProgramCommand named = parse(parameters);
        ASSERT_EQ(named.kind, CommandKind::Check) << named.problem.toStdString();
        EXPECT_EQ(named.check.community, QStringLiteral("club1"));
        EXPECT_EQ(named.check.login, QStringLiteral("me@x"));
    }
    const struct {
        QStringList parameters;
        const char *reason;
    } refused[] = {
        {{"check"}, "не указано сообщество"},
        {{"check", "club1", "club2"}, "лишний аргумент club2"},
        {{"check", "club1", "--login"}, "после --login"},
        {{"check", "club1", "--login="}, "после --login"},
        {{"check", "club1", "--out", "o"}, "неизвестный параметр --out"},
        {{"check", "club1", "--password=x"}, "QUORREL_PASSWORD"},
    };
    for (const auto &r : refused) {
        const ProgramCommand command = parse(r.parameters);
        EXPECT_EQ(command.kind, CommandKind::Invalid) << r.parameters.join(' ').toStdString();
        EXPECT_TRUE(command.problem.contains(QString::fromUtf8(r.reason)))
            << r.parameters.join(' ').toStdString() << ": " << command.problem.toStdString();
    }
    // "error" after check is a community name, so the line stays Main with no diagnostic mode.
    const CommandLine line = ParseCommandLine(withProgram({"check", "error"}));
    EXPECT_EQ(line.role, Role::Main);
    EXPECT_FALSE(line.diagnostic);
}

// A worker of a run from the terminal learns the run's settings file after its batch; the
// diagnostic flag stays last, and "error" inside a terminal command is only an argument.
TEST(CollectCommand, WorkerSettingsFileAndDiagnosticFlagAroundIt) {
    // The settings arguments go in at index 2, right after the role letter and batch, so "error"
    // stays last where the parser looks for it.
    QStringList worker = WorkerArguments(Role::AlbumsWorker, {QStringLiteral("album-1_2")}, true);
    const QStringList settings = WorkerSettingsArguments(QStringLiteral("/tmp/run/run.ini"));
    for (int i = 0; i < settings.size(); ++i)
        worker.insert(2 + i, settings.at(i));
    const CommandLine line = ParseCommandLine(withProgram(worker));
    EXPECT_EQ(line.role, Role::AlbumsWorker);
    EXPECT_EQ(line.batch, QStringLiteral("album-1_2;"));
    EXPECT_EQ(line.settingsFile, QStringLiteral("/tmp/run/run.ini"));
    EXPECT_TRUE(line.diagnostic);

    // "error" as the value of --out does not turn on diagnostic mode in a terminal command.
    const CommandLine collect = ParseCommandLine(withProgram({"collect", "club1", "--out", "error"}));
    EXPECT_EQ(collect.role, Role::Main);
    EXPECT_TRUE(collect.collect);
    EXPECT_FALSE(collect.diagnostic);
}

// An exclusion file is read as UTF-8 text only: one in UTF-16, in another code page or with a
// zero byte would otherwise exclude nobody without a word.
TEST(CollectCommand, ExclusionFileIsUtf8TextOrRefused) {
    // The names mix CRLF and LF, hold a blank line and have spaces around "durov". The expected
    // list shows that lines are trimmed and blank ones dropped.
    const QString names = QStringLiteral("id123\r\n\r\n  durov \nПётр\n");
    const QStringList users{QStringLiteral("id123"), QStringLiteral("durov"), QStringLiteral("Пётр")};
    const auto utf16 = [&](QStringConverter::Encoding encoding, bool bom) {
        QStringEncoder encoder(encoding, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        return QByteArray(encoder.encode(names));
    };
    struct Case {
        const char *what;
        QByteArray bytes;
        std::optional<QStringList> users;
    };
    // Empty bytes give an empty list, not a refusal, and a UTF-8 byte-order mark is accepted.
    // Every UTF-16 form is refused, even Latin text, because its zero bytes make it unacceptable.
    // Bytes that are not valid UTF-8, and a multi-byte sequence cut off at the end, are refused
    // too.
    const Case cases[] = {
        {"UTF-8", names.toUtf8(), users},
        {"UTF-8 with its byte-order mark", QByteArray("\xEF\xBB\xBF") + names.toUtf8(), users},
        {"empty", QByteArray(), QStringList()},
        {"UTF-16 LE with its mark", utf16(QStringConverter::Utf16LE, true), std::nullopt},
        {"UTF-16 LE without a mark", utf16(QStringConverter::Utf16LE, false), std::nullopt},
        {"UTF-16 BE without a mark", utf16(QStringConverter::Utf16BE, false), std::nullopt},
        {"Latin only in UTF-16 LE",
         QByteArray("i\0d\0"
                    "1\0\r\0\n\0",
                    10),
         std::nullopt},
        {"Windows-1251", QByteArray("id1\r\n\xCF\xB8\xF2\xF0\r\n"), std::nullopt},
        {"a sequence cut at the end", QByteArray("id1\r\n\xD0"), std::nullopt},
    };
    // A refusal is std::nullopt, so a refused file is told apart from one that excludes nobody.
    for (const Case &c : cases)
        EXPECT_EQ(ExclusionFileUsers(c.bytes), c.users) << c.what;
}

// A run on a store shared with worker hosts: "collect --store", "serve", and the claiming worker
// the main copy or a worker host starts.
TEST(SharedStoreCommands, StoreAddressWorkerHostAndClaimingWorker) {
    const auto parse = [](const QStringList &parameters) { return ParseProgramCommand(withProgram(parameters)); };
    const QString address = QStringLiteral("postgresql://q@db:5432/runs");

    // With --store, 0 local workers is allowed; without --store the same value is refused, as the
    // first refused case shows.
    const ProgramCommand shared = parse({"collect", "club1", "--out", "o", "--store", address, "--workers", "0"});
    ASSERT_EQ(shared.kind, CommandKind::Collect) << shared.problem.toStdString();
    EXPECT_EQ(shared.collect.storeAddress, address);
    EXPECT_EQ(shared.collect.workers, 0);
    // No --wait-hosts leaves the value unset rather than giving a default number.
    EXPECT_EQ(shared.collect.waitHostsSec, std::nullopt); // the settings file's
    EXPECT_EQ(parse({"collect", "club1", "--out", "o", "--store", address, "--wait-hosts", "20"}).collect.waitHostsSec,
              20);
    EXPECT_EQ(ParseCommandLine(withProgram({"collect", "club1", "--out", "o", "--store", address})).storeAddress,
              address);

    // serve takes "--store=address" as well as the separate form, and defaults to 2 workers when
    // --workers is absent.
    const ProgramCommand serve = parse({"serve", "--store=" + address, "--workers", "3", "--settings", "h.ini"});
    ASSERT_EQ(serve.kind, CommandKind::Serve) << serve.problem.toStdString();
    EXPECT_EQ(serve.serve.storeAddress, address);
    EXPECT_EQ(serve.serve.workers, 3);
    EXPECT_EQ(serve.serve.settingsFile, QStringLiteral("h.ini"));
    EXPECT_EQ(parse({"serve", "--store", address}).serve.workers, 2);

    // Refusals for the shared store: --source api with --store, a missing store address, and
    // --wait-hosts that is 0, has a unit or has no value. serve needs --store and at least one
    // worker, and takes no password or extra argument.
    const struct {
        QStringList parameters;
        const char *problemHas;
    } refused[] = {
        {{"collect", "club1", "--out", "o", "--workers", "0"}, "только вместе с --store"},
        {{"collect", "club1", "--out", "o", "--store", address, "--source", "api"}, "--source api"},
        {{"collect", "club1", "--out", "o", "--store"}, "--store"},
        {{"collect", "club1", "--out", "o", "--wait-hosts", "0"}, "--wait-hosts"},
        {{"collect", "club1", "--out", "o", "--wait-hosts", "10m"}, "--wait-hosts"},
        {{"collect", "club1", "--out", "o", "--wait-hosts"}, "--wait-hosts"},
        {{"serve"}, "--store"},
        {{"serve", "--store", address, "--workers", "0"}, "--workers"},
        {{"serve", "--store", address, "--password", "x"}, "парол"},
        {{"serve", "--store", address, "extra"}, "extra"},
    };
    for (const auto &c : refused) {
        const ProgramCommand command = parse(c.parameters);
        EXPECT_EQ(command.kind, CommandKind::Invalid) << c.parameters.join(' ').toStdString();
        EXPECT_TRUE(command.problem.contains(QString::fromUtf8(c.problemHas)))
            << c.parameters.join(' ').toStdString() << ": " << command.problem.toStdString();
    }

    // The terminal run's settings file and the passwords' option go right after the store, as
    // the launcher puts them.
    QStringList worker = ClaimWorkerArguments(address, QStringLiteral("run-7"), QString(), true);
    // Without the inserted option the claiming worker does not read secrets from stdin.
    EXPECT_FALSE(ParseCommandLine(withProgram(worker)).secretsOnStdin);
    // The three arguments go in at positions 3 to 5, right after the store address, as the comment
    // above describes; the diagnostic flag stays at the end.
    worker.insert(3, QStringLiteral("--settings"));
    worker.insert(4, QStringLiteral("/tmp/run/run.ini"));
    worker.insert(5, QStringLiteral("--secrets-on-stdin"));
    const CommandLine line = ParseCommandLine(withProgram(worker));
    EXPECT_EQ(line.role, Role::ClaimWorker);
    EXPECT_EQ(line.storeAddress, address);
    EXPECT_EQ(line.runId, QStringLiteral("run-7"));
    EXPECT_EQ(line.settingsFile, QStringLiteral("/tmp/run/run.ini"));
    EXPECT_TRUE(line.secretsOnStdin);
    EXPECT_TRUE(line.diagnostic);
    // "w" is taken as a known first argument, so the main copy does not refuse it.
    EXPECT_TRUE(UnknownFirstArgument(withProgram({"w"})).isEmpty());
}
