// The build installed with cmake --install into a fresh prefix: the program and the files a Linux
// desktop looks for (menu entry, icon, software-centre description), accepted by the desktop's
// own validators, and a program that starts from where it was installed.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <memory>

namespace {

const QString kId = QStringLiteral(QUORREL_APP_ID);

struct Ran {
    bool finished = false;
    int code = -1;
    QString output; // standard output and error together
};

Ran runProgram(const QString &program, const QStringList &arguments, int timeoutMs = 120000) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Ran ran;
    ran.finished = process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit;
    if (!ran.finished)
        process.kill();
    ran.code = process.exitCode();
    ran.output = QString::fromUtf8(process.readAll());
    return ran;
}

QString readText(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The value of key= in the [Desktop Entry] group (the only group of the file).
QString desktopValue(const QString &entry, const QString &key) {
    const QRegularExpression line(QStringLiteral("^") + QRegularExpression::escape(key) + QStringLiteral("=(.*)$"),
                                  QRegularExpression::MultilineOption);
    return line.match(entry).captured(1).trimmed();
}

class InstallTest : public ::testing::Test {
protected:
    // One install for all the tests: it copies the whole program.
    static void SetUpTestSuite() {
        prefix_ = std::make_unique<QTemporaryDir>();
        installed_ = runProgram(QStringLiteral(QUORREL_CMAKE_COMMAND),
                                {QStringLiteral("--install"), QStringLiteral(QUORREL_BUILD_DIR),
                                 QStringLiteral("--prefix"), prefix_->path()});
    }
    static void TearDownTestSuite() { prefix_.reset(); }
    void SetUp() override {
        ASSERT_TRUE(prefix_->isValid());
        ASSERT_TRUE(installed_.finished && installed_.code == 0) << installed_.output.toStdString();
    }

    static QString at(const QString &relative) { return prefix_->path() + QLatin1Char('/') + relative; }
    static QString desktopFile() {
        return at(QStringLiteral("share/applications/") + kId + QStringLiteral(".desktop"));
    }
    static QString iconFile() {
        return at(QStringLiteral("share/icons/hicolor/scalable/apps/") + kId + QStringLiteral(".svg"));
    }
    static QString metainfoFile() {
        return at(QStringLiteral("share/metainfo/") + kId + QStringLiteral(".metainfo.xml"));
    }
    static QString serveUnit() { return at(QStringLiteral(QUORREL_SERVE_UNIT)); }
    static QString serveExample() { return at(QStringLiteral(QUORREL_SERVE_EXAMPLE)); }

    static std::unique_ptr<QTemporaryDir> prefix_;
    static Ran installed_;
};

std::unique_ptr<QTemporaryDir> InstallTest::prefix_;
Ran InstallTest::installed_;

TEST_F(InstallTest, ThePrefixGetsTheProgramItsDesktopFilesAndServiceAndNothingElse) {
    QSet<QString> files;
    for (QDirIterator it(prefix_->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        files << QDir(prefix_->path()).relativeFilePath(it.next());
    const QSet<QString> expected{QStringLiteral("bin/quorrel"),
                                 QDir(prefix_->path()).relativeFilePath(desktopFile()),
                                 QDir(prefix_->path()).relativeFilePath(iconFile()),
                                 QDir(prefix_->path()).relativeFilePath(metainfoFile()),
                                 QStringLiteral(QUORREL_SERVE_UNIT),
                                 QStringLiteral(QUORREL_SERVE_EXAMPLE)};
    EXPECT_EQ(files, expected) << QStringList(files.values()).join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(QFileInfo(at(QStringLiteral("bin/quorrel"))).isExecutable());
}

TEST_F(InstallTest, TheDesktopsValidatorsFindNeitherErrorNorWarning) {
    struct Case {
        const char *tool;
        QStringList arguments;
    };
    const Case cases[] = {
        {"desktop-file-validate", {desktopFile()}},
        {"appstreamcli", {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfoFile()}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tool);
        const QString tool = QStandardPaths::findExecutable(QString::fromUtf8(c.tool));
        ASSERT_FALSE(tool.isEmpty()) << c.tool << " is missing: scripts/install-deps.sh installs it";
        const Ran ran = runProgram(tool, c.arguments);
        EXPECT_TRUE(ran.finished);
        EXPECT_EQ(ran.code, 0) << ran.output.toStdString();
        // desktop-file-validate says nothing about a sound file; appstreamcli tags its findings.
        const QRegularExpression finding(QStringLiteral("^(E|W): |error|warning"),
                                         QRegularExpression::MultilineOption |
                                             QRegularExpression::CaseInsensitiveOption);
        EXPECT_FALSE(finding.match(ran.output).hasMatch()) << ran.output.toStdString();
    }
}

// The menu entry starts the installed program and shows the installed icon; the software
// centre's description points at the entry and names this version.
TEST_F(InstallTest, TheFilesNameEachOtherAndTheProgram) {
    const QString entry = readText(desktopFile());
    ASSERT_FALSE(entry.isEmpty());
    const QString exec = desktopValue(entry, QStringLiteral("Exec")).section(QLatin1Char(' '), 0, 0);
    EXPECT_TRUE(QFileInfo(at(QStringLiteral("bin/") + exec)).isExecutable()) << exec.toStdString();
    EXPECT_EQ(desktopValue(entry, QStringLiteral("Icon")), QFileInfo(iconFile()).completeBaseName());

    QFile icon(iconFile());
    ASSERT_TRUE(icon.open(QIODevice::ReadOnly));
    QXmlStreamReader svg(&icon);
    ASSERT_TRUE(svg.readNextStartElement());
    EXPECT_EQ(svg.name(), QStringLiteral("svg"));
    while (!svg.atEnd())
        svg.readNext();
    EXPECT_FALSE(svg.hasError()) << svg.errorString().toStdString();

    QFile metainfo(metainfoFile());
    ASSERT_TRUE(metainfo.open(QIODevice::ReadOnly));
    QString launchable, release, id;
    QXmlStreamReader xml(&metainfo);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QStringLiteral("id"))
            id = xml.readElementText();
        else if (xml.name() == QStringLiteral("launchable"))
            launchable = xml.readElementText();
        else if (xml.name() == QStringLiteral("release") && release.isEmpty())
            release = xml.attributes().value(QStringLiteral("version")).toString();
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(id, kId);
    EXPECT_EQ(launchable, QFileInfo(desktopFile()).fileName());
    EXPECT_EQ(release, QStringLiteral(QUORREL_PROJECT_VERSION));
}

// The variables the program's sources read, by the names quoted in them.
QSet<QString> VariablesTheProgramReads() {
    static const QRegularExpression kQuoted(QStringLiteral("\"(QUORREL_[A-Z_]+)\""));
    QSet<QString> names;
    QDirIterator it(qEnvironmentVariable("QUORREL_SOURCE_DIR") + QStringLiteral("/src"),
                    {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QRegularExpressionMatchIterator found = kQuoted.globalMatch(readText(it.next()));
        while (found.hasNext())
            names.insert(found.next().captured(1));
    }
    return names;
}

// The worker host's unit starts "serve" of the program installed beside it, with what the example
// of its environment file documents, ends it by SIGTERM, and passes systemd's own check. The
// example and the README name every variable a host or its workers read.
TEST_F(InstallTest, TheServiceUnitStartsTheInstalledHostAndPassesSystemdsCheck) {
    const QString unit = readText(serveUnit());
    ASSERT_FALSE(unit.isEmpty());
    const QStringList exec = desktopValue(unit, QStringLiteral("ExecStart")).split(QLatin1Char(' '));
    ASSERT_GE(exec.size(), 2);
    EXPECT_EQ(exec.at(0), at(QStringLiteral("bin/quorrel")));
    EXPECT_EQ(exec.at(1), QStringLiteral("serve"));
    EXPECT_EQ(desktopValue(unit, QStringLiteral("KillSignal")), QStringLiteral("SIGTERM"));
    EXPECT_EQ(desktopValue(unit, QStringLiteral("EnvironmentFile")), QStringLiteral("/etc/default/quorrel-serve"));
    EXPECT_FALSE(desktopValue(unit, QStringLiteral("User")).isEmpty()); // never root
    for (const char *variable : {"${QUORREL_STORE_ADDRESS}", "${QUORREL_SERVE_WORKERS}"})
        EXPECT_TRUE(exec.contains(QLatin1String(variable))) << variable;
    const QString example = readText(serveExample());
    const QString readme = readText(qEnvironmentVariable("QUORREL_SOURCE_DIR") + QStringLiteral("/README.md"));
    QSet<QString> variables = VariablesTheProgramReads();
    ASSERT_TRUE(variables.contains(QStringLiteral("QUORREL_STORE_PASSWORD"))) << "no sources under QUORREL_SOURCE_DIR";
    variables.remove(QStringLiteral("QUORREL_TOKEN"));       // "collect --source api" alone, never a host
    variables.remove(QStringLiteral("QUORREL_WORKER_NOTE")); // set by the host for its own workers
    variables << QStringLiteral("QUORREL_STORE_ADDRESS") << QStringLiteral("QUORREL_SERVE_WORKERS")
              << QStringLiteral("QUORREL_SERVE_OPTIONS");
    for (const QString &variable : variables) {
        EXPECT_TRUE(example.contains(variable + QLatin1Char('='))) << variable.toStdString();
        EXPECT_TRUE(readme.contains(QStringLiteral("`") + variable + QStringLiteral("`"))) << variable.toStdString();
    }

    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    ASSERT_FALSE(analyze.isEmpty()) << "systemd-analyze is missing: scripts/install-deps.sh installs it";
    const Ran ran = runProgram(analyze, {QStringLiteral("verify"), QStringLiteral("--man=no"), serveUnit()});
    EXPECT_TRUE(ran.finished);
    EXPECT_EQ(ran.code, 0) << ran.output.toStdString();
    EXPECT_TRUE(ran.output.trimmed().isEmpty()) << ran.output.toStdString();
}

// Run from the prefix, with no build folder in sight of it: the program finds its libraries and
// tells its version (the same executable is what it starts for its worker copies).
TEST_F(InstallTest, TheInstalledProgramTellsItsVersion) {
    const Ran ran = runProgram(at(QStringLiteral("bin/quorrel")), {QStringLiteral("--version")}, 30000);
    EXPECT_TRUE(ran.finished);
    EXPECT_EQ(ran.code, 0) << ran.output.toStdString();
    EXPECT_TRUE(ran.output.contains(QStringLiteral(QUORREL_PROJECT_VERSION))) << ran.output.toStdString();
}

} // namespace
