/*
 * Builds the web-engine browser with the page timeout and pairs it with a callback reporting its
 * document size.
 */
#include "ui/EngineBrowser.h"

#include "engine/WebEngineBrowser.h"

namespace quorrel {

HostBrowser MakeEngineBrowser(MessagePump &pump, Reporter &reporter, int pageTimeoutMs) {
    auto browser = std::make_unique<WebEngineBrowser>(pump, reporter, BrowserLimits{pageTimeoutMs});
    // Taken before the move, since the unique_ptr is empty afterwards.
    WebEngineBrowser *engine = browser.get();
    return HostBrowser{std::move(browser), [engine] { return engine->documentSize(); }};
}

} // namespace quorrel
