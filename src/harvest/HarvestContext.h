#pragma once

// What a harvest of one album or topic works with: the copy's services, passed in rather than
// reached through the window, and the user's settings of the run.

#include <QDateTime>
#include <QString>

#include <functional>
#include <string>

namespace quorrel {

class Browser;
class LoadMore;
class RegistryStore;
class Reporter;
class MessagePump;
class StopFlag;
class ProgressSink;

struct HarvestServices {
    Browser &browser;
    LoadMore &loadMore;
    RegistryStore &store;
    Reporter &reporter;
    MessagePump &pump;
    StopFlag &stop;
    ProgressSink &progress; // the item's gauge
};

struct HarvestSettings {
    std::string exclusion; // excluded users as typed (Windows-1251), addresses allowed
    int delayMs = 500;     // pause after every comment or post
    bool withCity = false; // a new file's header gets the city column
    QString destFolder;    // output folder of the run
    // Clock of the relative dates ("сегодня", "вчера"); empty means the system clock.
    std::function<QDateTime()> clock;
};

// Whether a harvest marks its item done in the shared key once the file is saved.
enum class ItemMark { MarkDone, LeavePending };

enum class HarvestOutcome {
    Done,       // file saved and, when asked, the item marked done
    Stopped,    // a stop was requested: nothing saved, item left pending
    PageFailed, // the item's page did not load: nothing saved, item left pending
    Refused,    // the identifier cannot name a file in the output folder: nothing done
};

} // namespace quorrel
