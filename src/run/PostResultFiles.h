#pragma once

// The end-of-run file work of the post-processing modules, as the monitor asks for it.

#include "post/CityLookup.h"
#include "run/ResultFiles.h"
#include "text/OutputEncoding.h"

#include <functional>

namespace quorrel {

namespace api {
class SiteApi;
}
class MessagePump;
class RunProtocol;
class ProgressSink;
class StopFlag;

class PostResultFiles : public ResultFiles {
public:
    // lookup: the window's city look-up; gauge: the item bar, which a city pass fills line by line;
    // encoding: the run's, asked when a file is written (the joined files and the report take it).
    PostResultFiles(CityLookup &lookup, const StopFlag &stop, MessagePump &pump, ProgressSink &gauge,
                    std::function<OutputEncoding()> encoding = {});

    // Where a run reads the site's API, the cities come from it (a request for up to 1,000
    // commenters) rather than from their profile pages: api gives it, or null for the pages.
    void setApiCities(std::function<api::SiteApi *()> api) { api_ = std::move(api); }

    JoinedFile joinItemFiles(const std::vector<std::string> &workItems, const QString &destFolder, CommentKind kind,
                             const QString &joinedFileName) override;
    CityPass addCities(CommentKind kind, const QString &joinedFile) override;
    QString writeUniqueList(CommentKind kind, const QString &joinedFile, const QString &listFile) override;
    QString writeReport(const QString &file, const std::string &text) override;
    void replaceReport(const QString &file, const std::string &text) override;

private:
    OutputEncoding encoding() const;

    CityLookup &lookup_;
    const StopFlag &stop_;
    MessagePump &pump_;
    ProgressSink &gauge_;
    std::function<OutputEncoding()> encoding_;
    std::function<api::SiteApi *()> api_;
};

// The city look-up's push-back pause, kept in the run's store beside the workers' one.
class ProtocolSitePause : public SitePauseRecord {
public:
    explicit ProtocolSitePause(RunProtocol &protocol) : protocol_(protocol) {}
    qint64 pausedUntil() override;
    void pauseUntil(qint64 msSinceEpoch) override;

private:
    RunProtocol &protocol_;
};

} // namespace quorrel
