#include "run/PostResultFiles.h"

#include "core/SetAside.h"
#include "post/ApiCities.h"
#include "post/CommenterCities.h"
#include "post/JoinItemFiles.h"
#include "post/UniqueCommenters.h"
#include "store/RunProtocol.h"
#include "text/Error.h"
#include "text/FileEncoding.h"
#include "text/TextFile.h"

#include <QFile>

#include <utility>

namespace quorrel {

namespace {

// The report is made in Windows-1251, as every text of the program; the file takes the run's
// encoding.
std::string reportBytes(const std::string &text, OutputEncoding encoding) {
    if (encoding == OutputEncoding::Cp1251)
        return text;
    return std::string(FileStart(encoding)) + FromCp1251To(text, encoding);
}

} // namespace

PostResultFiles::PostResultFiles(CityLookup &lookup, const StopFlag &stop, MessagePump &pump, ProgressSink &gauge,
                                 std::function<OutputEncoding()> encoding)
    : lookup_(lookup), stop_(stop), pump_(pump), gauge_(gauge), encoding_(std::move(encoding)) {}

OutputEncoding PostResultFiles::encoding() const { return encoding_ ? encoding_() : OutputEncoding::Cp1251; }

JoinedFile PostResultFiles::joinItemFiles(const std::vector<std::string> &workItems, const QString &destFolder,
                                          CommentKind kind, const QString &joinedFileName) {
    // An item file that could not be deleted is joined all the same; it only stays on disk.
    JoinResult result = JoinItemFiles(workItems, destFolder, kind == CommentKind::Album ? "album" : "topic",
                                      joinedFileName, encoding());
    return {std::move(result.notDeleted), result.setAside};
}

CityPass PostResultFiles::addCities(CommentKind kind, const QString &joinedFile) {
    if (api::SiteApi *api = api_ ? api_() : nullptr)
        return AddApiCommenterCities(*api, kind, joinedFile, joinedFile, stop_, pump_, gauge_);
    return AddCommenterCities(kind, joinedFile, joinedFile, lookup_, stop_, pump_, gauge_);
}

QString PostResultFiles::writeUniqueList(CommentKind kind, const QString &joinedFile, const QString &listFile) {
    return WriteUniqueCommenters(kind, joinedFile, listFile);
}

QString PostResultFiles::writeReport(const QString &file, const std::string &text) {
    const std::string bytes = reportBytes(text, encoding());
    return SaveSettingEarlierAside(file, [&] { SaveTextBytes(file, bytes); });
}

void PostResultFiles::replaceReport(const QString &file, const std::string &cp1251Text) {
    const std::string text = reportBytes(cp1251Text, encoding());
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
