#pragma once

// The site work a run hands to the layers below: proxy, sign-in, the community's lists and the
// harvest of one item. The run host adapts the site, catalogue and harvest modules to it.

#include "core/CommandLine.h"
#include "harvest/HarvestContext.h"
#include "run/RunWindow.h"

#include <string>

namespace quorrel {

class RunSite {
public:
    virtual ~RunSite() = default;

    // The proxy settings applied to the browser and the HTTP client; a bad port is reported.
    virtual void applyProxy() = 0;
    // The browser's page loads sent directly again.
    virtual void clearBrowserProxy() = 0;
    // Blank page, then the sign-in address. Throws on a failure of the browser.
    virtual void signIn() = 0;

    // The community's albums (topics) into listed, page order. False when a stop abandoned the
    // listing (listed then holding nothing). Throws on a failure, listed then holding the list as
    // far as it got.
    virtual bool buildAlbumList(const std::string &community, CatalogueList &listed) = 0;
    virtual bool buildTopicList(const std::string &community, CatalogueList &listed) = 0;

    // One item of the kind (AlbumsWorker or TopicsWorker) into its file, left pending in the
    // shared store (the worker marks it). May throw (a file that cannot be read or saved).
    virtual HarvestResult harvest(Role kind, const std::string &item) = 0;

    // A load-more cycle under way ends at its next pass.
    virtual void endLoadMore() = 0;
    // Loading stopped, messages processed, "about:blank" opened and waited for.
    virtual void blankPage() = 0;
    // Between items: the page blank, and the memory the last item took given back to the
    // system (the engine's process that held its page ended, caches dropped, the heap trimmed).
    virtual void releasePage() = 0;
};

} // namespace quorrel
