#pragma once

// "quorrel check COMMUNITY": whether the site still has the markup the program reads. The main
// window's browser and site modules, unseen, do what a run does once: sign in, build both lists,
// harvest the first album and the first topic into a folder of its own (the user's output
// folder, the run's records and the items' marks stay as they are) and look up one commenter's
// city. Every page and every value cut out of it gets a line on standard output (found, or
// missing with the marker that cut it), then one line of summary. Exit status: 0 when all was
// found, 1 when anything was missing, 3 when the check could not start (settings, sign-in).

#include "core/CollectCommand.h"
#include "ui/UnattendedRun.h"

#include <QString>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace quorrel {

class MainWindow;
class PageNotRecognised;

class SiteCheck : public UnattendedRun {
public:
    SiteCheck(MainWindow &window, CheckRequest request);

    // Puts the community and the sign-in into the window. 0 when the check can begin, otherwise
    // the exit status (the reason has been printed).
    int prepare();

    // SIGINT or SIGTERM: the page under way is left, nothing more is checked, and the copy ends
    // with 128 + the signal.
    void onSignal(int signal);

    void begin() override;
    QString outputFolder() override { return folder_.path(); }
    bool resumeInterrupted() override { return false; }
    void message(const std::string &text) override;
    void failure(const std::string &text) override;
    void itemFinished(const std::string &) override {}
    void runCompleted(const RunReport &, bool) override {}

private:
    int run();                          // the exit status
    std::string checkList(bool albums); // the first item, "" when none
    // Adds the item's commenters (author ids) not yet in commenters.
    void checkItem(bool albums, const std::string &item, std::vector<std::string> &commenters);
    void checkProfiles(const std::vector<std::string> &commenters);
    void communityFound();
    void notRecognised(const PageNotRecognised &e);
    void missing(const QString &line);
    void print(const QString &line);

    MainWindow &window_;
    CheckRequest request_;
    QTemporaryDir folder_;
    int missing_ = 0;
    int signal_ = 0;
    bool running_ = false;
    bool communityTold_ = false;
};

} // namespace quorrel
