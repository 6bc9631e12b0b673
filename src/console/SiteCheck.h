#pragma once

// The site check: whether the site still has the markup the program reads. Through the window's
// browser and site modules it does what a run does once: sign in, build both lists, harvest the
// first album and the first topic into a folder of its own (the user's output folder, the run's
// records and the items' marks stay as they are) and look up one commenter's city. Every page
// and every value cut out of it gets a line (found, or missing with the marker that cut it),
// then one line of summary. The terminal command and the window show the same lines.

#include <QString>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace quorrel {

class RunHost;
class PageNotRecognised;

// Where the check's lines go.
class SiteCheckOutput {
public:
    virtual ~SiteCheckOutput() = default;
    virtual void line(const QString &text) = 0;
    // The check could not begin or go on (a folder, the sign-in): the reason, one line.
    virtual void cannotStart(const QString &why) = 0;
};

class SiteCheck {
public:
    // The status of a check that a stop request ended before its summary.
    static constexpr int kStopped = -1;

    // community: as the user typed it. Sign-in, delay and proxy are the host's.
    SiteCheck(RunHost &host, QString community, SiteCheckOutput &output);

    // 0 when everything was found, 1 when anything was missing, 3 when the check could not
    // start, kStopped when the copy's stop request ended it ("Проверка прервана." was shown).
    int run();

private:
    bool stopped() const;
    int checkAll();
    std::string checkList(bool albums); // the first item, "" when none
    // Adds the item's commenters (author ids) not yet in commenters.
    void checkItem(bool albums, const std::string &item, std::vector<std::string> &commenters);
    void checkProfiles(const std::vector<std::string> &commenters);
    void communityFound();
    void notRecognised(const PageNotRecognised &e);
    void missing(const QString &line);
    void print(const QString &line);

    RunHost &host_;
    QString community_;
    SiteCheckOutput &output_;
    QTemporaryDir folder_;
    int missing_ = 0;
    bool communityTold_ = false;
};

} // namespace quorrel
