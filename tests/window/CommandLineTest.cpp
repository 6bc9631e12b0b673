#include "core/CommandLine.h"
#include "text/Cp1251.h"
#include "text/StringUtil.h"

#include <gtest/gtest.h>

using namespace quorrel;

namespace {

struct LineCase {
    QStringList parameters; // after the program path
    Role role;
    QString batch;
    bool diagnostic;
};

QStringList withProgram(const QStringList &parameters) {
    return QStringList{QStringLiteral("/opt/quorrel/quorrel")} + parameters;
}

// The fields of a batch as a worker reads them: its Windows-1251 text split at ";", one field
// more than there are ";".
QStringList workerFields(const QString &batch) {
    const std::string text = toCp1251(batch);
    QStringList fields;
    const int count = CountOccurrences(";", text);
    for (int i = 1; i <= count; ++i)
        fields << fromCp1251(GetField(";", text, i));
    return fields;
}

} // namespace

TEST(CommandLine, RoleBatchAndDiagnosticMode) {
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
        const CommandLine line = ParseCommandLine(withProgram(c.parameters));
        EXPECT_EQ(line.role, c.role);
        EXPECT_EQ(RoleFromArguments(withProgram(c.parameters)), c.role);
        EXPECT_EQ(line.batch, c.batch);
        EXPECT_EQ(line.diagnostic, c.diagnostic);
    }
}

TEST(CommandLine, ProgramPathAloneIsNeverDiagnostic) {
    // The program's own path is not a parameter, even when it is called "error".
    EXPECT_FALSE(ParseCommandLine({QStringLiteral("error")}).diagnostic);
    EXPECT_EQ(ParseCommandLine({QStringLiteral("a")}).role, Role::Main);
}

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
        const QStringList arguments = WorkerArguments(c.role, c.items, c.diagnostic);
        EXPECT_EQ(arguments, c.arguments);
        const CommandLine line = ParseCommandLine(withProgram(arguments));
        EXPECT_EQ(line.role, c.role);
        EXPECT_EQ(line.diagnostic, c.diagnostic);
        QStringList items = workerFields(line.batch);
        items.removeAll(QString());
        EXPECT_EQ(items, c.items);
    }
}

// A mistyped command must not start a main copy that could disturb a run under way.
TEST(CommandLine, AFirstArgumentThatNamesNoRoleIsRefused) {
    const struct {
        QStringList arguments;
        const char *unknown;
    } cases[] = {
        {{"quorrel"}, ""},
        {{"quorrel", "error"}, ""},
        {{"quorrel", "a", "album-1_2;"}, ""},
        {{"quorrel", "t", "topic-1_2;", "error"}, ""},
        {{"quorrel", "-platform", "offscreen"}, ""},
        {{"quorrel", "x"}, "x"},
        {{"quorrel", "A", "album-1_2;"}, "A"},
        {{"quorrel", "collect", "club1"}, "collect"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(UnknownFirstArgument(c.arguments), QString::fromUtf8(c.unknown));
    }
    EXPECT_TRUE(UsageText(QStringLiteral("x")).contains(QStringLiteral("\"x\"")));
}
