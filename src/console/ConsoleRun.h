#pragma once

// A run from the terminal ("quorrel collect"): a client of the run host with no window. The
// host holds the settings of the run (the settings file's, with the command's options over
// them); what a user would answer comes from the command, messages and progress go to standard
// error, and the copy ends with an exit status that says how the run went:
//   0  every item complete;
//   1  the run finished, but the report holds items or lists that are not complete;
//   3  the run could not start (one line says what and what to do);
//   128 + the signal after SIGINT or SIGTERM, once the workers have stopped; a signal that comes
//       while the files are being joined lets them be finished, and the status is then the
//       run's own (0 or 1), unless the city pass was asked for and may have been cut short.
// The workers get the run's settings in a file of their own (no password in it) and the
// passwords on their standard input, never in their environment or on their command line. The
// proxy password comes from QUORREL_PROXY_PASSWORD when it is set.

#include "core/CollectCommand.h"
#include "host/RunClient.h"

#include <QElapsedTimer>
#include <QTimer>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace quorrel {

class RunHost;
class RunSettingsFolder;
struct MainSettings;
struct ReportRow;

inline constexpr int kExitComplete = 0;
inline constexpr int kExitNotComplete = 1;
inline constexpr int kExitBadCommand = 2;
inline constexpr int kExitNotStarted = 3;

// The password of a sign-in named on the command line (--login): QUORREL_PASSWORD, else the
// settings file's when it names the same login, else typed on the terminal without echo; false
// when there is none.
bool CommandLinePassword(const QString &login, const MainSettings &settings, QString &password);

class ConsoleRun : public RunClient {
public:
    ConsoleRun(RunHost &host, CollectRequest request);
    ~ConsoleRun() override;
    ConsoleRun(const ConsoleRun &) = delete;
    ConsoleRun &operator=(const ConsoleRun &) = delete;

    // Puts the command's options into the host's settings and readies the workers' settings. 0
    // when the run can begin, otherwise the exit status (the reason has been printed).
    int prepare();

    // SIGINT or SIGTERM: the run stops as when the window is closed; the copy ends once its
    // workers have. A second signal ends the workers at once.
    void onSignal(int signal);

    // The run starts (once the host is ready, from the copy's event loop).
    void begin();

    // RunClient: the answers come from the command; messages and failures go to the log and
    // standard error.
    bool pickFolder(QString &folder) override;
    int askWorkerCount() override { return request_.workers; }
    bool askResume() override;
    void showMessage(const std::string &text) override;
    void reportFailure(const std::string &text) override;
    // A line on standard error (and in the log) at every wait of the run.
    void tellWait(const std::string &line) override;
    // With a keyboard (standard input a terminal): the picture saved to a file of the temporary
    // folder, named, and the text read from the terminal. Without one, no answer.
    QString answerCaptcha(const QByteArray &picture, const QString &address) override;
    void quitApplication() override;
    void itemFinished(const std::string &item) override;
    void showHosts(const std::vector<HostBeat> &hosts) override;
    void runCompleted(const RunReport &report, bool resultsWritten) override;
    // The workers are waited for, then the status says the run is not complete.
    void runStopped() override;

private:
    void tell(const ReportRow &row); // once per item
    int workItemCount() const;
    void print(const QString &text);
    // A line typed on the terminal, the copy's messages handled meanwhile; empty on a signal.
    QString readTypedLine();
    void showLive();
    void windDown();
    void finish(int status);

    RunHost &host_;
    CollectRequest request_;
    QString folder_;
    std::unique_ptr<RunSettingsFolder> runSettings_;
    bool terminal_ = false;
    bool liveShown_ = false;
    bool beginning_ = false;
    bool finished_ = false;
    int signal_ = 0;
    bool signalWhileCompleting_ = false; // the first signal came while the files were being joined
    int done_ = 0;
    long long rows_ = 0;
    std::set<std::string> told_;
    QTimer liveTimer_;
    QTimer windDownTimer_;
    QElapsedTimer windingDown_;
};

} // namespace quorrel
