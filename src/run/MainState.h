#pragma once

// What the main window keeps for every part of a run, one set per copy.

#include "core/SettingsFile.h"

#include <QDateTime>
#include <QString>
#include <string>
#include <vector>

namespace quorrel {

struct MainState {
    QString ProgramFolder;  // folder of the executable, ending with "/": tools.ini, log.txt
    QString DestFolder;     // receives the result files; from "ToDir" at start, may be empty
    QString CurrentCsvFile; // file of the work item being harvested
    QDateTime RunStartTime;
    std::vector<std::string> WorkItems;      // album items first, then topic items
    std::vector<std::string> WizardAlbumIds; // parallel to the wizard's album list
    std::vector<std::string> WizardTopicIds; // parallel to the wizard's topic list
    int PageTimeoutSec = kDefaultPageTimeoutSec; // from tools.ini; no field in the window
    int LoadMoreBoundSec = kDefaultLoadMoreBoundSec;
};

} // namespace quorrel
