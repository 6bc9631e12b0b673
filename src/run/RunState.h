#pragma once

// What a copy keeps for the parts of a run.

#include "core/SettingsFile.h"

#include <QDateTime>
#include <QString>
#include <string>
#include <vector>

namespace quorrel {

struct RunState {
    QString programFolder; // folder of tools.ini and log.txt, ending with "/"
    QString outputFolder;  // receives the result files; the stored folder at start, may be empty
    QDateTime startTime;
    std::vector<std::string> workItems;          // album items first, then topic items
    int pageTimeoutSec = kDefaultPageTimeoutSec; // from tools.ini; no field in the window
    int loadMoreBoundSec = kDefaultLoadMoreBoundSec;
};

} // namespace quorrel
