/*
 * Builds and drives whole runs of the program against a demo site, then works out from the site's
 * catalogue what the output files should hold. WholeRun starts the site and copies the executable
 * from QUORREL_EXE into its own program folder, so worker processes can later be told apart by
 * their executable path. A run needs this order: check ready, optionally writeSettings and
 * setEnvironment, then one of the start methods, then waitForExit or closeMain, and only then read
 * the terminal text, the log, the store or the files. Settings kept in settings_ feed both the
 * command line and the environment at launch. ExpectedJoined rebuilds the joined rows from the
 * catalogue JSON, and ExpectedUniques, ExpectFile, ExpectResultFiles and ExpectReport compare them
 * with what the program wrote.
 */
#include "WholeRunRig.h"

#include "text/CommentCsv.h"
#include "text/Cp1251.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <csignal>
#include <map>
#include <set>

namespace quorrel::test {

namespace {

// A process that has ended or cannot be read gives an empty target, which never equals the copy's
// canonical path in workerPids.
QString ExecutableOf(qint64 pid) { return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget(); }

// The first entry of catalogue[kind] with a matching "item" wins; an unknown item gives an empty
// object, so ExpectedJoined writes no rows for it.
QJsonObject FindItem(const QJsonObject &catalogue, const QString &kind, const QString &item) {
    for (const QJsonValue &entry : catalogue.value(kind).toArray())
        if (entry.toObject().value(QStringLiteral("item")).toString() == item)
            return entry.toObject();
    return {};
}

// The city the profile page of the stored author id gives: a number is asked for as "id" + the
// number, anything else is the profile's own address ("id5", a short name).
QString CityOf(const QJsonObject &catalogue, const QString &authorId) {
    // For example "12" is numeric and matches the user numbered 12, while "id12" fails toInt and
    // matches that user through the "id" + number test; a short name can match only a user's link.
    bool numeric = false;
    const int number = authorId.toInt(&numeric);
    for (const QJsonValue &value : catalogue.value(QStringLiteral("users")).toArray()) {
        const QJsonObject user = value.toObject();
        const int userNumber = user.value(QStringLiteral("number")).toInt();
        if (numeric ? userNumber == number
                    : (user.value(QStringLiteral("link")).toString() == authorId ||
                       QStringLiteral("id") + QString::number(userNumber) == authorId))
            return user.value(QStringLiteral("city")).toString();
    }
    return {};
}

} // namespace

// Each check is followed by up to 50 ms of Qt events and a 100 ms sleep, and the deadline is
// looked at only after a false result, so a condition that is already true returns true even when
// timeoutMs is 0.
bool WaitFor(const std::function<bool()> &done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(100);
    }
    return true;
}

// On any failure startError_ is set and the remaining members stay empty, which ready() reports;
// the catalogue is parsed before defaultSettings, which reads the group name from it.
WholeRun::WholeRun(const QStringList &siteOptions) : site_(std::make_unique<DemoSite>(siteOptions)) {
    if (!site_->isRunning()) {
        startError_ = QStringLiteral("demo site: ") + site_->error();
        return;
    }
    catalogue_ = QJsonDocument::fromJson(site_->catalogue()).object();
    exe_ = program_.filePath(QStringLiteral("quorrel"));
    // The copy's path is what workerPids matches processes against; QFile::copy fails if the
    // destination already exists.
    if (!QFile::copy(qEnvironmentVariable("QUORREL_EXE"), exe_)) {
        startError_ = QStringLiteral("cannot copy QUORREL_EXE");
        return;
    }
    store_ = std::make_unique<RegistryStore>();
    // Starting from the defaults lets a test call start without writeSettings.
    settings_ = defaultSettings();
}

// The main copy is killed first so it cannot fork a worker after the sweep of /proc below.
WholeRun::~WholeRun() {
    // Nothing of this run outlives the test: the main copy, then any worker left.
    if (main_.state() != QProcess::NotRunning) {
        main_.kill();
        main_.waitForFinished(10000);
    }
    for (qint64 pid : workerPids())
        ::kill(static_cast<pid_t>(pid), SIGKILL);
}

// why receives the start error text, which is empty exactly when true is returned.
bool WholeRun::ready(std::string &why) const {
    why = startError_.toStdString();
    return startError_.isEmpty();
}

// MainSettings holds Windows-1251 bytes, so the group name is converted with ToCp1251 and
// collectArguments converts it back.
MainSettings WholeRun::defaultSettings() const {
    MainSettings s;
    s.login = "demo@example.com";
    s.password = "demo";
    s.community = ToCp1251(
        catalogue_.value(QStringLiteral("group")).toObject().value(QStringLiteral("name")).toString());
    s.delayMs = 200;
    return s;
}

// settings_ keeps the login and password: collectArguments puts the login on the command line and
// launch passes the password as QUORREL_PASSWORD. This must run before a start, which reads
// settings_.
void WholeRun::writeSettings(const MainSettings &settings) {
    // The file keeps what the command has no option for (the limits); the rest goes on the
    // command line, the password into the environment.
    settings_ = settings;
    MainSettings file = settings;
    file.login.clear();
    file.password.clear();
    SaveSettingsFile(program_.filePath(QStringLiteral("tools.ini")), file);
}

// An id memo is CRLF-separated Windows-1251 text; "a\r\nb\r\n" becomes "a,b", empty pieces
// dropped. An empty list adds no option, and "--no-albums" or "--no-topics" wins over any ids.
QStringList WholeRun::collectArguments(int workers) const {
    const auto ids = [](const std::string &memo) {
        return FromCp1251(memo).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).join(QLatin1Char(','));
    };
    QStringList arguments{QStringLiteral("collect"),   FromCp1251(settings_.community),
                          QStringLiteral("--out"),     outFolder(),
                          QStringLiteral("--workers"), QString::number(workers),
                          QStringLiteral("--delay"),   QString::number(settings_.delayMs),
                          QStringLiteral("--resume")};
    if (!settings_.withAlbums)
        arguments << QStringLiteral("--no-albums");
    else if (!ids(settings_.albumIds).isEmpty())
        arguments << QStringLiteral("--albums") << ids(settings_.albumIds);
    if (!settings_.withTopics)
        arguments << QStringLiteral("--no-topics");
    else if (!ids(settings_.topicIds).isEmpty())
        arguments << QStringLiteral("--topics") << ids(settings_.topicIds);
    if (settings_.withCity)
        arguments << QStringLiteral("--city");
    if (!settings_.excludedUsers.empty())
        arguments << QStringLiteral("--exclude") << program_.filePath(QStringLiteral("excluded.txt"));
    if (!settings_.login.empty())
        arguments << QStringLiteral("--login") << FromCp1251(settings_.login);
    return arguments;
}

bool WholeRun::start(int workers, const QStringList &extra) {
    // The exclusion list is written as UTF-8 with LF line ends; if it cannot be opened or written,
    // false comes back and nothing is launched.
    if (!settings_.excludedUsers.empty()) {
        QFile excluded(program_.filePath(QStringLiteral("excluded.txt")));
        if (!excluded.open(QIODevice::WriteOnly) ||
            excluded.write(
                FromCp1251(settings_.excludedUsers).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toUtf8()) < 0)
            return false;
    }
    return startWith(collectArguments(workers) + extra);
}

bool WholeRun::startWith(const QStringList &arguments) { return launch(exe_, arguments); }

// keepOutput_ stays set for any later launch, so standard output is kept from now on.
bool WholeRun::startInTerminal(int workers, const QStringList &extra) {
    keepOutput_ = true;
    // pty.spawn gives the program a pseudo-terminal as its terminal, and waitstatus_to_exitcode
    // passes its exit status on as python's own.
    const QString script = QStringLiteral(
        "import os, pty, sys; sys.exit(os.waitstatus_to_exitcode(pty.spawn(sys.argv[1:])))");
    return launch(QStringLiteral("python3"),
                  QStringList{QStringLiteral("-c"), script, exe_} + collectArguments(workers) + extra);
}

// unshare gives the shell a private mount namespace, so the tmpfs mounted over the output folder
// is seen only by this run. "sh" fills $0, then out, kept and size are $1 to $3; after "shift 3",
// "$@" is the executable and its arguments. The files are copied to keptFolder with cp -a after
// the program ends, because the tmpfs goes with the namespace; the shell exits with the program's
// status, or kNoSmallDisk if mount fails. sizeKiB 40 becomes size=40k.
bool WholeRun::startOnSmallDisk(int workers, int sizeKiB) {
    const QString script =
        QStringLiteral(
            "out=$1 kept=$2 size=$3; shift 3; mount -t tmpfs -o size=${size}k tmpfs \"$out\" || exit %1; \"$@\"; "
            "status=$?; cp -a \"$out\"/. \"$kept\"/; exit $status")
            .arg(kNoSmallDisk);
    return launch(QStringLiteral("unshare"),
                  QStringList{QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                              QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"), outFolder(),
                              keptFolder(), QString::number(sizeKiB), exe_} +
                      collectArguments(workers));
}

bool WholeRun::launch(const QString &program, const QStringList &arguments) {
    // Values given to setEnvironment are inserted last, so they override both the system's and the
    // two set here.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORREL_SITE"), site_->base());
    env.insert(QStringLiteral("QUORREL_PASSWORD"), FromCp1251(settings_.password));
    for (const QString &name : environment_.keys())
        env.insert(name, environment_.value(name));
    main_.setProcessEnvironment(env);
    if (!keepOutput_)
        main_.setStandardOutputFile(QProcess::nullDevice());
    // Both buffers are cleared so the text of an earlier launch is not mixed into this one.
    errors_.clear();
    output_.clear();
    main_.start(program, arguments);
    // Returns false if the process has not started within 30 seconds.
    return main_.waitForStarted(30000);
}

QString WholeRun::mainOutput() {
    // Reading drains QProcess's buffer, so each call appends what arrived since the last one and
    // returns all the text of this launch.
    output_ += QString::fromUtf8(main_.readAllStandardOutput());
    return output_;
}

// Decoded as UTF-8, like standard output; the accumulation works the same way.
QString WholeRun::mainErrors() {
    errors_ += QString::fromUtf8(main_.readAllStandardError());
    return errors_;
}

// Every numeric /proc entry other than the main copy is tested: it must run the copied executable,
// must not be a zombie, and must not carry the main copy's own command line.
std::vector<qint64> WholeRun::workerPids() const {
    std::vector<qint64> pids;
    const qint64 mainPid = main_.processId();
    const QString exe = QFileInfo(exe_).canonicalFilePath();
    // A child the main copy forks runs its program until it execs another (the web engine's
    // helpers, a tool): a copy with the main copy's own command line is no worker.
    const QStringList mainArguments = workerArguments(mainPid);
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || pid == mainPid || ExecutableOf(pid) != exe)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray line = stat.readAll();
            // The state letter follows the last ')' because the command name in parentheses may
            // itself hold ')'; in "123 (quorrel) Z 1 ..." the character at end + 2 is 'Z'.
            const int end = line.lastIndexOf(')');
            if (end > 0 && line.size() > end + 2 && line.at(end + 2) == 'Z')
                continue; // ended, not yet reaped
        }
        // When the main copy's command line cannot be read, this test is skipped and such a child
        // counts as a worker.
        if (!mainArguments.isEmpty() && workerArguments(pid) == mainArguments)
            continue;
        pids.push_back(pid);
    }
    return pids;
}

// The arguments are NUL-separated, so the trailing NUL adds an empty last element; both sides of
// the comparison in workerPids get it alike. An unreadable file gives an empty list.
QStringList WholeRun::workerArguments(qint64 pid) const {
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList arguments;
    for (const QByteArray &part : file.readAll().split('\0'))
        arguments << QString::fromLocal8Bit(part);
    return arguments;
}

// The log is read as Windows-1251; a missing log gives empty text, so waitForLog keeps polling
// until the file appears.
QString WholeRun::logText() const {
    QFile file(program_.filePath(QStringLiteral("log.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return FromCp1251(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

bool WholeRun::waitForLog(const QString &text, int timeoutMs) {
    return WaitFor([&] { return logText().contains(text); }, timeoutMs);
}

// terminate sends a termination request and waits; on timeout -1 comes back with the process still
// running, and the destructor kills it.
int WholeRun::closeMain(int timeoutMs) {
    if (main_.state() != QProcess::NotRunning) {
        main_.terminate();
        if (!main_.waitForFinished(timeoutMs))
            return -1;
    }
    // Drains the rest of standard error so mainErrors holds all of it after exit.
    mainErrors();
    return main_.exitStatus() == QProcess::NormalExit ? main_.exitCode() : -1;
}

// -1 means the wait timed out or the process did not exit normally, which the shortfall tests read
// as crashed or hung.
int WholeRun::waitForExit(int timeoutMs) {
    if (main_.state() != QProcess::NotRunning && !main_.waitForFinished(timeoutMs))
        return -1;
    mainErrors();
    return main_.exitStatus() == QProcess::NormalExit ? main_.exitCode() : -1;
}

// Gives -1 when the store has no value for the item; the shortfall test reads 1 as an item still
// pending.
int WholeRun::itemValue(const QString &item) {
    return store_->readRegInt(QStringLiteral("Ostrand"), QStringLiteral("Tessarine"), item, -1);
}

bool WholeRun::outputExists(const QString &name) const { return QFile::exists(outFolder() + name); }

// A row holds number, place, title, for albums the photo and its link, then date, text, author id,
// author name, the city when found, and a last empty field for the closing ";". An empty items
// list gives the header alone.
QList<QStringList> ExpectedJoined(const QJsonObject &catalogue, const QString &kind, const QStringList &items,
                                  const Expectation &how) {
    const bool albums = kind == QLatin1String("albums");
    const CommentKind commentKind = albums ? CommentKind::Album : CommentKind::Topic;
    const CityColumn city = how.withCity ? CityColumn::With : CityColumn::Without;
    QList<QStringList> rows{FromCp1251(HeaderLine(commentKind, city)).split(QLatin1Char(';'))};
    // A line names one person whole: by number, by "id" and number, or by link name in any case.
    const auto person = [](const QString &name) {
        const QString trimmed = name.trimmed();
        bool number = false;
        if (trimmed.startsWith(QLatin1String("id"), Qt::CaseInsensitive))
            trimmed.mid(2).toULongLong(&number);
        return number ? trimmed.mid(2) : trimmed.toUpper();
    };
    QStringList names;
    for (const QString &line : how.excludedUsers.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            names << person(line);
    const auto excluded = [&](const QJsonObject &c) {
        const QString link = c.value(QStringLiteral("authorLink")).toString();
        const QString id = c.value(QStringLiteral("authorId")).toString();
        return (!link.isEmpty() && names.contains(person(link))) || (!id.isEmpty() && names.contains(person(id)));
    };
    for (const QString &item : items) {
        const QJsonObject entry = FindItem(catalogue, kind, item);
        const QString place = how.base + item;
        // The title as text: the page's character references resolved.
        const QString title = AsStored(entry.value(QStringLiteral("title")).toString(), how.encoding);
        const QJsonArray list = entry.value(albums ? QStringLiteral("comments") : QStringLiteral("posts")).toArray();
        for (int k = 0; k < list.size(); ++k) {
            // A topic's posts are numbered from the one the page lists last.
            const int index = albums ? k : static_cast<int>(list.size()) - 1 - k;
            const QJsonObject c = list.at(index).toObject();
            // Numbers come from k, so an excluded comment leaves a gap: excluding the second of
            // three gives rows 1 and 3.
            if (excluded(c))
                continue;
            const auto s = [&c](const char *name) { return c.value(QLatin1String(name)).toString(); };
            QStringList row{QString::number(k + 1), place, title};
            if (albums)
                row << AsStored(s("photo"), how.encoding) << how.base + QStringLiteral("photo-") + s("photoId");
            row << AsStored(Dated(s("date")), how.encoding)
                << AsStored(how.quotesKept ? s("textHtml") : NoQuotes(s("textHtml")), how.encoding)
                << AsStored(s("authorId"), how.encoding) << AsStored(s("authorName"), how.encoding);
            // When no user matches, no field is appended at all, so the row is one field shorter
            // rather than holding an empty city.
            const QString authorCity = how.withCity ? CityOf(catalogue, AsStored(s("authorId"), how.encoding))
                                                    : QString();
            if (!authorCity.isEmpty())
                row << AsStored(authorCity, how.encoding);
            row << QString();
            rows << row;
        }
    }
    return rows;
}

// Columns are 1-based: for albums 2, 6, 8, 9, 10 are place, date, author id, author name and city,
// or the last empty field when there is no city. Rows repeating a place and author id are dropped
// after the first, and the header is always kept.
QList<QStringList> ExpectedUniques(const QString &kind, const QList<QStringList> &joined) {
    const bool albums = kind == QLatin1String("albums");
    const std::vector<int> fields = albums ? std::vector<int>{2, 6, 8, 9, 10} : std::vector<int>{2, 4, 6, 7, 8};
    QList<QStringList> rows;
    std::set<std::pair<QString, QString>> seen;
    for (int i = 0; i < joined.size(); ++i) {
        QStringList row;
        for (int f : fields)
            row << (f - 1 < joined[i].size() ? joined[i][f - 1] : QString());
        if (i > 0 && !seen.insert({row[0], row[2]}).second)
            continue;
        rows << row;
    }
    return rows;
}

// Rows are compared as text joined with " | "; the first differing row is described with both
// sides, "(none)" standing for a missing row, and an empty string means the two lists match.
std::string RowDifference(const QList<QStringList> &actual, const QList<QStringList> &expected) {
    const auto show = [](const QStringList &row) { return row.join(QStringLiteral(" | ")).toStdString(); };
    for (int i = 0; i < std::max(actual.size(), expected.size()); ++i) {
        const std::string a = i < actual.size() ? show(actual[i]) : "(none)";
        const std::string e = i < expected.size() ? show(expected[i]) : "(none)";
        if (a != e)
            return "row " + std::to_string(i) + " of " + std::to_string(actual.size()) + " (expected " +
                   std::to_string(expected.size()) + "):\n  actual:   " + a + "\n  expected: " + e;
    }
    return {};
}

namespace {

// Keeps the first occurrence of each entry in the catalogue's order; the report's list rows count
// the repeats, these lists do not.
QStringList unique(const QJsonArray &items) {
    QStringList list;
    for (const QJsonValue &item : items)
        if (!list.contains(item.toString()))
            list << item.toString();
    return list;
}

} // namespace

QStringList AlbumItems(const WholeRun &run) {
    return unique(run.catalogue().value(QStringLiteral("albumItems")).toArray());
}
QStringList TopicItems(const WholeRun &run) {
    return unique(run.catalogue().value(QStringLiteral("topicItems")).toArray());
}

QString Group(const WholeRun &run) {
    return run.catalogue().value(QStringLiteral("group")).toObject().value(QStringLiteral("name")).toString();
}

void ExpectFile(const QString &path, const QList<QStringList> &expected) {
    SCOPED_TRACE(path.toStdString());
    // An ASSERT here returns only from this function, so the caller goes on to its next check.
    const ReadBack file = ReadWithPython(path);
    ASSERT_TRUE(file.error.isEmpty()) << file.error.toStdString();
    // Every written file must end its lines with CRLF.
    EXPECT_TRUE(file.crlf);
    EXPECT_EQ(RowDifference(file.rows, expected), "");
}

// The joined files and their "small_" lists hold exactly the rows of these items.
void ExpectResultFiles(WholeRun &run, const QStringList &albums, const QStringList &topics, const Expectation &how) {
    const QString group = Group(run);
    for (const auto &[kind, items] :
         {std::pair{QStringLiteral("albums"), albums}, std::pair{QStringLiteral("topics"), topics}}) {
        const QList<QStringList> joined = ExpectedJoined(run.catalogue(), kind, items, how);
        const QString name = group + QLatin1Char('-') + kind + QStringLiteral(".csv");
        ExpectFile(run.outFolder() + name, joined);
        ExpectFile(run.outFolder() + QStringLiteral("small_") + name, ExpectedUniques(kind, joined));
    }
}

// The report: a row for each list built, then one per item with the rows its file got; the
// outcome of each item as given (complete when not named).
void ExpectReport(WholeRun &run, const QStringList &albums, const QStringList &topics, const Expectation &how,
                  const std::map<QString, QString> &outcomes) {
    const QString group = Group(run);
    const ReadBack file = ReadWithPython(run.outFolder() + group + QStringLiteral("-report.csv"));
    ASSERT_TRUE(file.error.isEmpty()) << file.error.toStdString();
    EXPECT_TRUE(file.crlf);
    const QString owner =
        run.catalogue().value(QStringLiteral("group")).toObject().value(QStringLiteral("owner")).toString();
    // The header row; the report's width, 10 fields or 11 with the host column, comes from it.
    QList<QStringList> expected{{"Идентификатор", "Вид", "Название", "Строк записано", "Строк исключено", "Результат",
                                 "Попыток", "Секунд", "причина"}};
    if (how.hostColumn)
        expected[0] << QStringLiteral("Узел");
    expected[0] << QString(); // every field ends with the separator
    const qsizetype fieldCount = expected[0].size();
    // With cities, a row for each joined file's city pass comes last.
    const int cityRows = how.withCity ? 2 : 0;
    // Layout: header, album list, topic list, each album and then each topic in the order given,
    // then the city rows, topics before albums. Two albums, one topic and cities make 3 + 3 + 2 =
    // 8 rows.
    ASSERT_EQ(file.rows.size(), 3 + albums.size() + topics.size() + cityRows) << RowDifference(file.rows, expected);
    for (int i = 0; i < cityRows; ++i) {
        const QStringList &fields = file.rows[3 + albums.size() + topics.size() + i];
        EXPECT_EQ(fields.mid(0, 2), (QStringList{group + (i == 0 ? "-topics.csv" : "-albums.csv"), "города"}));
        EXPECT_EQ(fields.value(5), QStringLiteral("полностью")) << fields.join('|').toStdString();
    }
    EXPECT_EQ(file.rows.mid(0, 1), expected);
    // A list row counts the entries the page listed, repeated ones included.
    const auto listed = [&run](const char *kind) {
        return QString::number(run.catalogue().value(QLatin1String(kind)).toArray().size());
    };
    EXPECT_EQ(file.rows[1].mid(0, 6), (QStringList{QStringLiteral("albums-") + owner, "список альбомов", "",
                                                   listed("albumItems"), "", "полностью"}));
    EXPECT_EQ(file.rows[2].mid(0, 6), (QStringList{QStringLiteral("board") + owner, "список обсуждений", "",
                                                   listed("topicItems"), "", "полностью"}));
    int row = 3;
    for (const QString &item : albums + topics) {
        SCOPED_TRACE(item.toStdString());
        const QStringList &fields = file.rows[row++];
        ASSERT_EQ(fields.size(), fieldCount);
        const auto outcome = outcomes.find(item);
        const QString word = outcome == outcomes.end() ? QStringLiteral("полностью") : outcome->second;
        EXPECT_EQ(fields[0], item);
        EXPECT_EQ(fields[1], albums.contains(item) ? QStringLiteral("альбом") : QStringLiteral("обсуждение"));
        EXPECT_EQ(fields[5], word);
        if (word == QLatin1String("полностью")) {
            const QString kind = albums.contains(item) ? QStringLiteral("albums") : QStringLiteral("topics");
            // A complete item's row count is its expected rows minus the header, found in one
            // attempt.
            EXPECT_EQ(fields[3].toInt(), ExpectedJoined(run.catalogue(), kind, {item}, how).size() - 1);
            EXPECT_EQ(fields[6], QStringLiteral("1"));
        }
    }
}

} // namespace quorrel::test
