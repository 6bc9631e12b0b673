#pragma once

// The run's work where the settings say: the site's pages through the browser and worker
// copies, or the site's API inside this copy. Chosen at every call, so that a run takes the
// source the settings hold when it starts.

#include "core/SettingsFile.h"
#include "run/RunSite.h"
#include "run/WorkerLauncher.h"

#include <functional>

namespace quorrel {

class SourceRunSite : public RunSite {
public:
    SourceRunSite(std::function<bool()> viaApi, RunSite &pages, RunSite &api)
        : viaApi_(std::move(viaApi)), pages_(pages), api_(api) {}

    void applyProxy() override { site().applyProxy(); }
    void clearBrowserProxy() override { site().clearBrowserProxy(); }
    void signIn() override { site().signIn(); }
    bool buildAlbumList(const std::string &community, CatalogueList &listed) override {
        return site().buildAlbumList(community, listed);
    }
    bool buildTopicList(const std::string &community, CatalogueList &listed) override {
        return site().buildTopicList(community, listed);
    }
    HarvestResult harvest(Role kind, const std::string &item) override { return site().harvest(kind, item); }
    void endLoadMore() override { site().endLoadMore(); }
    void blankPage() override { site().blankPage(); }
    void releasePage() override { site().releasePage(); }

private:
    RunSite &site() { return viaApi_() ? api_ : pages_; }

    std::function<bool()> viaApi_;
    RunSite &pages_;
    RunSite &api_;
};

class SourceLauncher : public WorkerLauncher {
public:
    SourceLauncher(std::function<bool()> viaApi, WorkerLauncher &processes, WorkerLauncher &inProcess)
        : viaApi_(std::move(viaApi)), processes_(processes), inProcess_(inProcess) {}

    bool start(const QStringList &arguments) override { return (viaApi_() ? inProcess_ : processes_).start(arguments); }
    bool anyRunning() override { return processes_.anyRunning() || inProcess_.anyRunning(); }
    void forget() override {
        processes_.forget();
        inProcess_.forget();
    }
    void endAll() override {
        processes_.endAll();
        inProcess_.endAll();
    }

private:
    std::function<bool()> viaApi_;
    WorkerLauncher &processes_;
    WorkerLauncher &inProcess_;
};

} // namespace quorrel
