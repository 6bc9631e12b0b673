#pragma once

// What a copy keeps for the parts of a run.

#include "core/SettingsFile.h"
#include "run/WorkList.h"
#include "store/RunProtocol.h"

#include <QDateTime>
#include <QString>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quorrel {

// Pauses of a run when a page fails or the site pushes back: a failed or cut item (or list) is
// tried again after the base times the attempts made; a captcha or "too many requests" pauses
// every copy, first for the site pause, doubled at each repeat up to kSitePauseCapFactor times it
// (core/SettingLimits.h).
inline constexpr int kDefaultRetryPauseMs = 30000;
// Attempts of one item or list in all: the first and two more.
inline constexpr int kMaxAttempts = 3;

// How the building of one of the community's lists went, for the run's report.
struct ListRecord {
    bool albums = true;
    std::string address;                         // as the site addresses the list: "albums-<owner>", "board<owner>"
    int items = 0;                               // items listed
    ItemOutcome outcome = ItemOutcome::Complete; // Complete, Cut or Failed
    int attempts = 0;
    int seconds = 0;
    std::string reason{}; // why it is not complete, Windows-1251
};

struct RunState {
    QString settingsFile; // tools.ini (core/ProgramPaths.h)
    QString logFolder;    // holds log.txt, ending with "/"
    QString outputFolder; // receives the result files; the stored folder at start, may be empty
    QDateTime startTime;
    std::vector<std::string> workItems;          // album items first, then topic items
    int pageTimeoutSec = kDefaultPageTimeoutSec; // from tools.ini; no field in the window
    int loadMoreBoundSec = kDefaultLoadMoreBoundSec;
    int retryPauseMs = kDefaultRetryPauseMs;
    int sitePauseMs = kDefaultSitePauseMs;
    std::vector<ListRecord> lists;     // the lists the main copy built for this run, in order
    std::vector<RefusedEntry> refused; // the entries of the memos the run refused, for its report
    // Why the site took no more of the run (Windows-1251), for the items it left untouched; empty
    // while it takes them.
    std::string notReachedReason;
    // What the store said of the items whose files an interrupted run left in the output
    // folder, read before the new run clears it: a resumed run reports them as they were.
    std::map<std::string, ItemRecord> leftRecords;
    // The joined files of that run (whole paths) and the items each holds, read at the same time:
    // a resumed run writes those items' files back from them.
    std::vector<std::pair<QString, JoinRecord>> leftJoins;
    // A run on a store shared with worker hosts: its address (for the command lines of worker
    // copies) and this machine's name in the run's report. Empty: this machine's own store.
    QString sharedStoreAddress;
    QString hostName;
};

} // namespace quorrel
