#include "run/PostResultFiles.h"

#include "core/SetAside.h"
#include "post/ApiCities.h"
#include "post/CommenterCities.h"
#include "post/JoinItemFiles.h"
#include "post/UniqueCommenters.h"
#include "store/RunProtocol.h"
#include "text/Error.h"
#include "text/TextFile.h"

#include <QFile>

namespace quorrel {

PostResultFiles::PostResultFiles(CityLookup &lookup, const StopFlag &stop, MessagePump &pump, ProgressSink &gauge)
    : lookup_(lookup), stop_(stop), pump_(pump), gauge_(gauge) {}

JoinedFile PostResultFiles::joinItemFiles(const std::vector<std::string> &workItems, const QString &destFolder,
                                          CommentKind kind, const QString &joinedFileName) {
    // An item file that could not be deleted is joined all the same; it only stays on disk.
    JoinResult result = JoinItemFiles(workItems, destFolder, kind == CommentKind::Album ? "album" : "topic",
                                      joinedFileName);
    return {std::move(result.notDeleted), result.setAside};
}

CityPass PostResultFiles::addCities(CommentKind kind, const QString &joinedFile) {
    if (api::SiteApi *api = api_ ? api_() : nullptr)
        return AddApiCommenterCities(*api, kind, joinedFile, joinedFile, OutputEncoding::Cp1251, stop_, pump_, gauge_);
    return AddCommenterCities(kind, joinedFile, joinedFile, lookup_, stop_, pump_, gauge_);
}

QString PostResultFiles::writeUniqueList(CommentKind kind, const QString &joinedFile, const QString &listFile) {
    return WriteUniqueCommenters(kind, joinedFile, listFile);
}

QString PostResultFiles::writeReport(const QString &file, const std::string &text) {
    return SaveSettingEarlierAside(file, [&] { SaveTextBytes(file, text); });
}

void PostResultFiles::replaceReport(const QString &file, const std::string &text) {
    try {
        SaveTextBytes(file, text);
    } catch (const Error &) {
        // The earlier text was written before the joins and says less (every item complete
        // while its rows never reached the joined file): it must not stand as the run's report.
        // Its room may be what the new one lacked on a full disk.
        QFile::remove(file);
        SaveTextBytes(file, text);
    }
}

qint64 ProtocolSitePause::pausedUntil() { return protocol_.sitePausedUntil(); }

void ProtocolSitePause::pauseUntil(qint64 msSinceEpoch) { protocol_.pauseSiteUntil(msSinceEpoch); }

} // namespace quorrel
