#pragma once

// The comments of one album or the posts of one discussion topic read through the site's API into
// the same file, row for row, that the page harvest writes.

#include "harvest/HarvestContext.h"
#include "text/CsvLayout.h"

#include <QDateTime>
#include <QString>

#include <string>

namespace quorrel {

namespace api {
class SiteApi;
}

// What an API harvest works with: no browser, and no pause between rows (the client keeps to
// the API's own rate).
struct ApiHarvestServices {
    RunProtocol &protocol;
    Reporter &reporter;
    MessagePump &pump;
    StopFlag &stop;
    ProgressSink &progress; // the item's gauge
};

// item: "album-<owner>_<id>" or "topic-<owner>_<id>", the site's address prefixes allowed. The
// file ItemCsvPath(settings.outputFolder, item) is written anew (an earlier attempt of this run is
// replaced), in settings.encoding, and the item marked done when asked.
// Outcomes: Refused for an item that cannot name its file or names no album or topic, and for one
// the API refuses for good (the reason its answer); Failed, with the reason, when the API gave no
// usable answer; Stopped once a stop is asked for. Any other ApiFailure (a refused token, a
// captcha, too many requests, ...) escapes for the run to decide; a failing save throws Error.
HarvestResult HarvestApiItem(api::SiteApi &api, ApiHarvestServices &services, const HarvestSettings &settings,
                             CommentKind kind, const std::string &item, ItemMark mark);

// A unixtime as the site's pages write an absolute date, in Moscow time as it was then:
// «12 дек 2012 в 18:40» (Windows-1251).
std::string PageDateOf(long long unixTime);

// A plain text as the pages' markup carries it: "&", "<", ">" and the no-break space as the
// browser writes them as references, a line break as "<br>". Double quotes stay.
QString PageTextOf(const QString &plain);

} // namespace quorrel
