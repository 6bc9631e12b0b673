#pragma once

// The run's site work through the site's JSON API: no browser and no worker copies. The token
// is checked (and the community found) where a page run signs in; the lists and the items are
// read through the API into the same files a page run writes.

#include "api/ApiClient.h"
#include "harvest/HarvestContext.h"
#include "run/RunSite.h"
#include "text/CsvLayout.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace quorrel {

class RunHost;
class StopFlag;

class ApiRunWork : public RunSite {
public:
    // stop: what the requests' waits look at; pushBack: waits out "too many requests" (and flood
    // control outside an item) under the run's shared pause; siteStopped: called when the API
    // takes no more requests of this run (a captcha nobody answers, the token refused in the
    // middle of a run, the site silent for longer than the run's limit).
    ApiRunWork(RunHost &host, StopFlag &stop, api::ApiClient::PushBack pushBack, std::function<void()> siteStopped);
    ~ApiRunWork() override;

    void applyProxy() override;
    void clearBrowserProxy() override {}
    // Checks the token by finding the community; throws Error saying what to do when the API
    // refuses it or cannot be reached.
    void signIn() override;
    bool buildAlbumList(const std::string &community, CatalogueList &listed) override;
    bool buildTopicList(const std::string &community, CatalogueList &listed) override;
    HarvestResult harvest(Role kind, const std::string &item) override;
    void endLoadMore() override {}
    void blankPage() override {}
    void releasePage() override {}

    // The API as the run's city pass asks it; null before a run has signed in.
    api::SiteApi *siteApi() { return api_.get(); }
    // Requests sent in this run so far.
    int requestCount() const;

private:
    // A client for the run's settings: token, rate, proxy.
    void connect();
    bool buildList(CommentKind kind, const std::string &community, CatalogueList &listed);
    const api::Community &community(const std::string &name);
    // The run's items of the kind asked for together, once a run, before the first of them.
    void prefetch(CommentKind kind);
    // The API's failure on an item, as the run's result: flood control puts the item off, a
    // refused token or an unanswered captcha stops the run.
    void takeFailure(const std::string &item, const api::ApiFailure &failure, HarvestResult &result);
    // The run stops for the site: the message, and why the items not reached were not.
    void stopForSite(const std::string &message, const std::string &notReached);
    // A captcha's picture, fetched as the requests are, and the text the run's client reads off it.
    QString answerCaptcha(const QString &imageAddress);

    RunHost &host_;
    StopFlag &stop_;
    api::ApiClient::PushBack pushBack_;
    std::function<void()> siteStopped_;
    std::unique_ptr<api::ApiClient> client_;
    std::unique_ptr<api::SiteApi> api_;
    std::unique_ptr<api::Community> community_;
    std::string communityName_;
    bool siteStoppedTold_ = false;
    std::string harvesting_;                  // the item under way; empty between items
    std::map<std::string, int> floodRepeats_; // flood controls met so far, by item
    bool albumsPrefetched_ = false;
    bool topicsPrefetched_ = false;
};

} // namespace quorrel
