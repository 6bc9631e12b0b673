#pragma once

// A run that nobody watches through the window: what a user would answer in a dialog, and
// where the messages of the run go instead of message boxes.

#include <QString>

#include <string>

namespace quorrel {

struct RunReport;

class UnattendedRun {
public:
    virtual ~UnattendedRun() = default;

    // The window became active for the first time: the run starts.
    virtual void begin() = 0;
    // The folder picker's answer.
    virtual QString outputFolder() = 0;
    // "Продолжить прерванный сбор?": true to go on from the files an interrupted run left.
    virtual bool resumeInterrupted() = 0;
    // A message box's text (Windows-1251), and a failure the window would report in a box.
    virtual void message(const std::string &text) = 0;
    virtual void failure(const std::string &text) = 0;
    // The run's progress and its end (see RunWindow).
    virtual void itemFinished(const std::string &item) = 0;
    virtual void runCompleted(const RunReport &report, bool resultsWritten) = 0;
};

} // namespace quorrel
