#pragma once

// The site work a run hands to the layers below: proxy, sign-in, the catalogue lists and the
// harvest of one item. The window adapts the site, catalogue and harvest modules to it.

#include "core/CommandLine.h"
#include "harvest/HarvestContext.h"

#include <string>
#include <vector>

namespace quorrel {

class RunSite {
public:
    virtual ~RunSite() = default;

    // RunProxy: the proxy fields applied; a bad port has been reported by it.
    virtual void applyProxy() = 0;
    // The browser's page loads sent directly again.
    virtual void clearBrowserProxy() = 0;
    // Blank page, then the login address. Throws on a failure of the browser.
    virtual void signIn() = 0;

    // The community's album (topic) items into items, page order; the wizard's lists are filled
    // on the way. False when a stop abandoned the listing. Throws on a failure, items then
    // holding the list as far as it got.
    virtual bool buildAlbumList(const std::string &community, std::vector<std::string> &items) = 0;
    virtual bool buildTopicList(const std::string &community, std::vector<std::string> &items) = 0;

    // HarvestListedAlbum (kind AlbumsWorker) or HarvestListedTopic (TopicsWorker): one item into
    // its file, marked done in the shared key. May throw (a file that cannot be read or saved).
    virtual HarvestOutcome harvest(Role kind, const std::string &item) = 0;

    // The closing of the window: loading stopped, messages processed, "about:blank" opened and
    // waited for.
    virtual void blankPage() = 0;
};

} // namespace quorrel
