#pragma once

// What a run shows and asks, as the run host hands it to whoever watches the copy: the window,
// the terminal command, or the log of a worker copy. The host owns the run; a client only shows
// its state, answers its questions and passes the user's actions back to the host. Program texts
// are Windows-1251, paths are QString.

#include "catalogue/CatalogueList.h"
#include "core/SettingsFile.h"
#include "store/RunTypes.h"

#include <QByteArray>
#include <QString>

#include <string>
#include <vector>

namespace quorrel {

class ProgressSink;
struct RunReport;

class RunClient {
public:
    virtual ~RunClient() = default;

    // The host's settings changed from elsewhere (loaded, set by the terminal or the wizard).
    virtual void showSettings(const MainSettings &settings) { (void)settings; }
    // Before a run the host asks for: the client hands the host what it shows, a value still
    // being typed settled as the field would settle it.
    virtual void settleSettings() {}

    // The look of a run (see RunWindow).
    virtual void showRunning() {}
    virtual void restoreIdle() {}
    // The stage and item gauges; null when the client shows none.
    virtual ProgressSink *stageGauge() { return nullptr; }
    virtual ProgressSink *itemGauge() { return nullptr; }
    virtual void fillItemGauge() {}
    virtual void setElapsedText(const QString &text) { (void)text; }
    virtual void setCaption(const QString &caption) { (void)caption; }
    virtual void bringToFront() {}

    // The questions of a run: the output folder (false when cancelled), the number of workers
    // (-1 when cancelled), whether to go on from an interrupted run's files.
    virtual bool pickFolder(QString &folder) = 0;
    virtual int askWorkerCount() = 0;
    virtual bool askResume() = 0;
    // A message the user confirms, and the output folder shown to the user.
    virtual void showMessage(const std::string &text) = 0;
    virtual void openFolder(const QString &folder) { (void)folder; }

    // The notices of a run: a failure that ends or spoils it (logged by the client), and a
    // recoverable page problem or progress notice seen in diagnostic mode only.
    virtual void reportFailure(const std::string &message) = 0;
    virtual void showNotice(const std::string &heading, const std::string &detail) {
        (void)heading;
        (void)detail;
    }
    // A wait of the run (see Reporter::tellWait): the line, logged by the client.
    virtual void tellWait(const std::string &line) { (void)line; }

    // The API asks for the text of a captcha: its picture (empty when it could not be fetched)
    // and the picture's address. The text read off it, or empty when nobody answers (the run
    // then stops as without an answer).
    virtual QString answerCaptcha(const QByteArray &picture, const QString &address) {
        (void)picture;
        (void)address;
        return {};
    }

    // The wizard's lists: one built (as far as it got), and the building over.
    virtual void showListed(bool albums, const CatalogueList &listed) {
        (void)albums;
        (void)listed;
    }
    virtual void wizardListsDone() {}

    // The copy ends once control is back in its outermost message loop.
    virtual void quitApplication() = 0;

    // A watched run: an item seen done for the first time; the run over with its report.
    virtual void itemFinished(const std::string &item) { (void)item; }
    // The worker hosts serving the run on a shared store, whenever that changes.
    virtual void showHosts(const std::vector<HostBeat> &hosts) { (void)hosts; }
    virtual void runCompleted(const RunReport &report, bool resultsWritten) {
        (void)report;
        (void)resultsWritten;
    }
    virtual void runStopped() {}
};

} // namespace quorrel
