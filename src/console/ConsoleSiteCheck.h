#pragma once

// "quorrel check COMMUNITY [--login NAME]" from the terminal: the site check over the run host,
// no window, its lines on standard output. Exit status: 0 when all was found, 1 when anything was
// missing, 3 when the check could not start (settings, sign-in), 128 + the signal when SIGINT or
// SIGTERM ended it.

#include "console/SiteCheck.h"
#include "core/CollectCommand.h"
#include "host/RunClient.h"

#include <optional>

namespace quorrel {

class RunHost;

class ConsoleSiteCheck : public RunClient, private SiteCheckOutput {
public:
    ConsoleSiteCheck(RunHost &host, CheckRequest request);

    // Puts the community and the sign-in into the host's settings. 0 when the check can begin, otherwise
    // the exit status (the reason has been printed).
    int prepare();

    // The page under way is left, nothing more is checked, and the copy ends with 128 + signal.
    void onSignal(int signal);

    // The check runs (once the host is ready, from the copy's event loop).
    void begin();

    // RunClient: the check asks nothing; messages go to the log, failures also to standard error.
    bool pickFolder(QString &) override { return false; }
    int askWorkerCount() override { return -1; }
    bool askResume() override { return false; }
    void showMessage(const std::string &text) override;
    void reportFailure(const std::string &text) override;
    void quitApplication() override;

private:
    void line(const QString &text) override;
    void cannotStart(const QString &why) override;
    int refuse(const QString &why);

    RunHost &host_;
    CheckRequest request_;
    std::optional<SiteCheck> check_;
    int signal_ = 0;
    bool running_ = false;
};

} // namespace quorrel
