#pragma once

// What a harvest of one album or topic works with: the copy's services, passed in rather than
// reached through the window, and the user's settings of the run.

#include "core/SettingLimits.h"
#include "store/ItemOutcome.h"
#include "text/OutputEncoding.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <string>

namespace quorrel {

class Browser;
class LoadMore;
class RunProtocol;
class Reporter;
class MessagePump;
class StopFlag;
class ProgressSink;

struct HarvestServices {
    Browser &browser;
    LoadMore &loadMore;
    RunProtocol &protocol;
    Reporter &reporter;
    MessagePump &pump;
    StopFlag &stop;
    ProgressSink &progress; // the item's gauge
};

struct HarvestSettings {
    std::string excludedUsers;                        // as typed (Windows-1251), a user a line, addresses allowed
    int delayMs = kDefaultDelayMs;                    // pause after every comment or post
    bool withCity = false;                            // a new file's header gets the city column
    QString outputFolder;                             // of the run, ending with "/"
    OutputEncoding encoding = OutputEncoding::Cp1251; // of the item files
    // Clock of the relative dates ("сегодня", "вчера"); empty means the system clock.
    std::function<QDateTime()> clock;
};

// Whether a harvest marks its item done in the shared key once the file is saved.
enum class ItemMark { MarkDone, LeavePending };

// What came instead of the page expected.
enum class PageTrouble { None, Captcha, RateLimit, SignInWall, Error };
struct HarvestResult {
    ItemOutcome outcome = ItemOutcome::Complete;
    PageTrouble trouble = PageTrouble::None; // set with Failed when the page was classified
    int rowsWritten = 0;                     // rows in the saved file from this harvest
    int rowsExcluded = 0;                    // rows left out by the exclusion list
    // Why the harvest is not Complete, in the words of its log line (Windows-1251); empty when
    // the worker names the reason from the outcome and the trouble.
    std::string reason{};
    // Entries read whose date, text and author all came out empty (the markup drifted): not in
    // the file, and not counted in rowsWritten.
    int rowsEmpty{};
    // Rows written with a character the output encoding cannot hold (written as "?").
    int rowsLossy{};
    // A failed item the site asked to be left alone this long (flood control on it): not tried
    // again sooner, the other items going on meanwhile.
    int retryAfterMs{};
};

} // namespace quorrel
