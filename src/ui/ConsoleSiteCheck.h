#pragma once

// "quorrel check COMMUNITY [--login NAME]" from the terminal: the site check over the hidden
// window, its lines on standard output. Exit status: 0 when all was found, 1 when anything was
// missing, 3 when the check could not start (settings, sign-in), 128 + the signal when SIGINT or
// SIGTERM ended it.

#include "core/CollectCommand.h"
#include "ui/SiteCheck.h"
#include "ui/UnattendedRun.h"

#include <optional>

namespace quorrel {

class ConsoleSiteCheck : public UnattendedRun, private SiteCheckOutput {
public:
    ConsoleSiteCheck(MainWindow &window, CheckRequest request);

    // Puts the community and the sign-in into the window. 0 when the check can begin, otherwise
    // the exit status (the reason has been printed).
    int prepare();

    // The page under way is left, nothing more is checked, and the copy ends with 128 + signal.
    void onSignal(int signal);

    void begin() override;
    QString outputFolder() override { return {}; }
    bool resumeInterrupted() override { return false; }
    void message(const std::string &text) override;
    void failure(const std::string &text) override;
    void itemFinished(const std::string &) override {}
    void runCompleted(const RunReport &, bool) override {}

private:
    void line(const QString &text) override;
    void cannotStart(const QString &why) override;
    int refuse(const QString &why);

    MainWindow &window_;
    CheckRequest request_;
    std::optional<SiteCheck> check_;
    int signal_ = 0;
    bool running_ = false;
};

} // namespace quorrel
