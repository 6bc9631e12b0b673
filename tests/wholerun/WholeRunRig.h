#pragma once

// A whole run of the real program: the executable copied into a program folder of its own (its
// tools.ini and log.txt live beside it), the demo site, the store of the test's configuration
// folder (inherited by every copy), an output folder, and the main copy started from the
// command line ("quorrel collect"), with the settings of the test as its options.

#include "core/SettingsFile.h"
#include "store/RegistryStore.h"
#include "support/CsvReadBack.h"
#include "support/DemoSite.h"

#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quorrel::test {

// Handles messages until done() or the time is up; true when done.
bool WaitFor(const std::function<bool()> &done, int timeoutMs);

class WholeRun {
public:
    explicit WholeRun(const QStringList &siteOptions);
    ~WholeRun();

    bool ready(std::string &why) const;
    DemoSite &site() { return *site_; }
    const QJsonObject &catalogue() const { return catalogue_; }
    RegistryStore &store() { return *store_; }
    QString outFolder() const { return out_.path() + QLatin1Char('/'); }
    QString programFolder() const { return program_.path(); }

    // The demo community with the demo credentials; the caller adjusts the rest.
    MainSettings defaultSettings() const;
    void writeSettings(const MainSettings &settings);

    // An environment variable for the main copy (and so its workers), set before start().
    void setEnvironment(const QString &name, const QString &value) { environment_.insert(name, value); }
    // Starts the main copy with that many workers, going on from an interrupted run in the
    // output folder, with the extra arguments after the others; false when it did not start.
    bool start(int workers, const QStringList &extra = {});
    // Starts the main copy with these arguments (after the program).
    bool startWith(const QStringList &arguments);
    // Starts the main copy as start() does, on a pseudo-terminal of its own (python3's pty
    // module): its standard input, output and error are that terminal, whose output comes to
    // mainOutput() (kept) and whose input is what typeIn() writes.
    bool startInTerminal(int workers, const QStringList &extra = {});
    void typeIn(const QByteArray &keys) { main_.write(keys); }
    // Starts the main copy as start() does, in a mount namespace of its own where the output
    // folder is a fresh tmpfs of sizeKiB, shared by the worker copies it starts. When the main
    // copy ends, the folder's files are copied to keptFolder() (the mount goes with the
    // namespace) and the exit code is the main copy's; kNoSmallDisk when no tmpfs could be made.
    bool startOnSmallDisk(int workers, int sizeKiB);
    QString keptFolder() const { return kept_.path() + QLatin1Char('/'); }
    static constexpr int kNoSmallDisk = 97;
    // The command line start() gives the main copy, after the program.
    QStringList collectArguments(int workers) const;
    qint64 mainPid() const { return main_.processId(); }
    // Worker copies of this program folder that are still running.
    std::vector<qint64> workerPids() const;
    QStringList workerArguments(qint64 pid) const;

    // log.txt as text; waits for a line holding the text (UTF-8 literal).
    QString logText() const;
    bool waitForLog(const QString &text, int timeoutMs);

    // SIGTERM to the main copy, then waits for it to end: its exit code, -1 on a crash or a hang.
    // A main copy already ended gives its exit code.
    int closeMain(int timeoutMs = 60000);
    // Waits for the main copy to end by itself: its exit code, -1 on a crash or a hang.
    int waitForExit(int timeoutMs = 60000);
    // What the main copy wrote on standard error so far.
    QString mainErrors();
    // Standard output is kept for mainOutput() when asked before start (else it is discarded).
    void keepOutput() { keepOutput_ = true; }
    QString mainOutput();
    bool mainRunning() const { return main_.state() != QProcess::NotRunning; }

    // The item's value in the shared key: 0 done, 1 pending, -1 missing.
    int itemValue(const QString &item);
    bool outputExists(const QString &name) const;

private:
    bool launch(const QString &program, const QStringList &arguments);

    std::unique_ptr<DemoSite> site_;
    QJsonObject catalogue_;
    QTemporaryDir program_;
    QTemporaryDir out_;
    QTemporaryDir kept_;
    QString exe_;
    std::unique_ptr<RegistryStore> store_;
    QProcess main_;
    QProcessEnvironment environment_;
    MainSettings settings_;
    QString startError_;
    QString errors_;
    bool keepOutput_ = false;
    QString output_;
};

// What the files of a run must hold, from the site's catalogue.
struct Expectation {
    QString base;          // the site's base address
    QString excludedUsers; // the excluded users' memo text as the harvest sees it (site prefix removed), a user a line
    bool withCity = false;
    bool quotesKept = false; // the texts' double quotes, which the pages lose and the API keeps
    bool hostColumn = false; // a shared store's run: the report names the host of each item last
    OutputEncoding encoding = OutputEncoding::Cp1251; // of the files: what a value becomes there
};

// Rows of the joined file of the kind ("albums" or "topics") for the given items in order,
// header first, as Python's csv reads them.
QList<QStringList> ExpectedJoined(const QJsonObject &catalogue, const QString &kind, const QStringList &items,
                                  const Expectation &how);
// The unique-commenter list of a joined file's rows.
QList<QStringList> ExpectedUniques(const QString &kind, const QList<QStringList> &joined);

// A readable difference between two row lists, empty when they are equal.
std::string RowDifference(const QList<QStringList> &actual, const QList<QStringList> &expected);

// The catalogue's albums and topics, each once, in the order the site lists them; the group's name.
QStringList AlbumItems(const WholeRun &run);
QStringList TopicItems(const WholeRun &run);
QString Group(const WholeRun &run);

// The file, read back by Python's csv module, holds exactly these rows, with CR LF line ends.
void ExpectFile(const QString &path, const QList<QStringList> &expected);
// The joined files and their "small_" lists hold exactly the rows of these items.
void ExpectResultFiles(WholeRun &run, const QStringList &albums, const QStringList &topics, const Expectation &how);
// The report: a row for each list built, then one per item with the rows its file got; the
// outcome of each item as given (complete when not named).
void ExpectReport(WholeRun &run, const QStringList &albums, const QStringList &topics, const Expectation &how,
                  const std::map<QString, QString> &outcomes);

} // namespace quorrel::test
