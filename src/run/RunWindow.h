#pragma once

// The main window as a run sees it: the settings it reads, the look of a run, the dialogs, the
// timers. The window implements it; the run modules never touch a control themselves. Program
// texts are Windows-1251, paths are QString.

#include <QString>

#include <string>

namespace quorrel {

class ProgressSink;

class RunWindow {
public:
    virtual ~RunWindow() = default;

    // What the controls hold at the moment of the call.
    virtual bool collectAlbums() const = 0;     // CheckBox1
    virtual bool collectTopics() const = 0;     // CheckBox2
    virtual bool collectCities() const = 0;     // CheckBox3
    virtual std::string albumMemo() const = 0;  // Memo4
    virtual std::string topicMemo() const = 0;  // Memo5
    virtual std::string community() const = 0;  // LabeledEdit7
    virtual int delayMs() const = 0;            // SpinEdit1

    // Panel1 shown; cxButton1 and cxButton4 disabled.
    virtual void showRunning() = 0;
    // Panel1 hidden; cxButton1, cxButton4 and Panel2 enabled.
    virtual void restoreIdle() = 0;
    // A worker copy: cxButton1 and cxButton4 disabled.
    virtual void disableRunButtons() = 0;
    virtual ProgressSink &stageGauge() = 0; // Gauge2
    virtual ProgressSink &itemGauge() = 0;  // Gauge1
    virtual void fillItemGauge() = 0;       // Gauge1 to its maximum
    virtual void setElapsedText(const QString &text) = 0; // Label6
    virtual void setCaption(const QString &caption) = 0;
    // A worker copy shows its items, one per line, in Memo4 (albums) or Memo5 (topics).
    virtual void showWorkerItems(const QString &albumLines, const QString &topicLines) = 0;
    virtual void bringToFront() = 0;

    // The folder picker ("Укажите папку назначения"); false when the user cancelled, folder
    // then unchanged.
    virtual bool pickFolder(QString &folder) = 0;
    // The worker-count dialog: 2..20, or -1 when the user cancelled.
    virtual int askWorkerCount() = 0;
    // A message box with the application title and one OK button; returns when confirmed.
    virtual void showMessage(const std::string &text) = 0;
    virtual void openFolder(const QString &folder) = 0;

    // SaveINI: throws quorrel::Error when the settings file cannot be written.
    virtual void saveSettings() = 0;

    virtual void setMonitorRunning(bool running) = 0;   // Timer3
    virtual void stopWorkerTimer() = 0;                 // Timer5
    virtual void stopLoadMorePulse() = 0;               // Timer2
    virtual void setHeartbeatRunning(bool running) = 0; // Timer6

    // The wizard's lists are built: its progress timer stopped, its two buttons enabled.
    virtual void wizardListsDone() = 0;

    // The copy ends once control is back in its outermost message loop.
    virtual void quitApplication() = 0;
};

} // namespace quorrel
