#pragma once

// The copy as a run sees it: the settings it holds, the look of a run, the dialogs. The run host
// implements it (host/HostAdapters.h) and hands the look and the questions to its client; the
// run modules never touch a control themselves. Program texts are Windows-1251, paths are
// QString.

#include "catalogue/CatalogueList.h"
#include "core/SettingsFile.h"
#include "store/RunTypes.h"

#include <QString>

#include <string>
#include <vector>

namespace quorrel {

class ProgressSink;
struct RunReport;

class RunWindow {
public:
    virtual ~RunWindow() = default;

    // The settings as the window holds them at the moment of the call.
    virtual MainSettings settings() const = 0;

    // The wait panel shown; the run and wizard buttons disabled.
    virtual void showRunning() = 0;
    // The wait panel hidden; the run and wizard buttons and the settings enabled.
    virtual void restoreIdle() = 0;
    virtual ProgressSink &stageGauge() = 0;
    virtual ProgressSink &itemGauge() = 0;
    virtual void fillItemGauge() = 0; // the item gauge to its maximum
    virtual void setElapsedText(const QString &text) = 0;
    virtual void setCaption(const QString &caption) = 0;
    virtual void bringToFront() = 0;

    // The folder picker ("Укажите папку назначения"); false when the user cancelled, folder
    // then unchanged.
    virtual bool pickFolder(QString &folder) = 0;
    // The worker-count dialog: kMinAskedWorkers .. kMaxWorkers, or -1 when the user cancelled.
    virtual int askWorkerCount() = 0;
    // "Продолжить прерванный сбор?" with Yes and No; true for Yes. Unattended: Yes, so that
    // nothing already collected is fetched again.
    virtual bool askResume() = 0;
    // A message box with the application title and one OK button; returns when confirmed.
    virtual void showMessage(const std::string &text) = 0;
    virtual void openFolder(const QString &folder) = 0;

    // Writes the settings file; throws quorrel::Error when it cannot be written.
    virtual void saveSettings() = 0;

    // A community list built for the wizard (albums or topics), shown as far as it got; called
    // also when the building failed part way.
    virtual void showListed(bool albums, const CatalogueList &listed) = 0;
    // The wizard's list building is over (built or failed).
    virtual void wizardListsDone() = 0;

    // The copy ends once control is back in its outermost message loop.
    virtual void quitApplication() = 0;

    // A watched run: an item was seen marked done for the first time in this run.
    virtual void itemFinished(const std::string &item) { (void)item; }
    // A watched run on a shared store: the worker hosts serving it now, whenever that changes.
    virtual void showHosts(const std::vector<HostBeat> &hosts) { (void)hosts; }
    // The watched run is over: its report, and whether every result file was written.
    virtual void runCompleted(const RunReport &report, bool resultsWritten) {
        (void)report;
        (void)resultsWritten;
    }
    // The watched run was stopped before its end, the reason told: its workers are leaving and
    // nothing is joined.
    virtual void runStopped() {}
};

} // namespace quorrel
