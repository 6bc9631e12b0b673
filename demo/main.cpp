// quorrel-demo-site: serves a generated community on 127.0.0.1 in the markup the program reads,
// so that the program can be tried, tested and measured without the real site.

#include "Catalogue.h"
#include "Community.h"
#include "SiteOptions.h"
#include "SiteServer.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char **argv) {
    demo::SiteOptions options;
    try {
        options = demo::parseSiteOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const demo::UsageError &e) {
        std::fprintf(stderr, "quorrel-demo-site: %s\nTry quorrel-demo-site --help.\n", e.what());
        return 2;
    }
    if (options.help) {
        std::fputs(demo::usageText(), stdout);
        return 0;
    }
    if (options.dump) {
        const demo::Community community(options);
        std::fputs(demo::catalogueJson(community, "127.0.0.1:" + std::to_string(options.port)).c_str(), stdout);
        return 0;
    }

    // Stop signals go to one thread that waits for them, so that stopping runs outside a signal
    // handler; every other thread, the server's workers included, inherits the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    demo::SiteServer server(options);
    const int port = server.bind();
    if (port <= 0) {
        std::fprintf(stderr, "quorrel-demo-site: cannot listen on 127.0.0.1:%d\n", options.port);
        return 1;
    }
    std::printf("%d\n", port);
    std::fflush(stdout);
    std::fprintf(stderr, "Demo site at http://127.0.0.1:%d/ : community %s, %d albums, %d topics\n", port,
                 options.groupName.c_str(), options.albums, options.topics);

    std::atomic<bool> finished{false};
    std::thread watcher([&server, &finished, stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        // A signal that comes while the server is still starting finds nothing to stop yet.
        while (!finished) {
            server.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });

    const bool served = server.run();
    finished = true;
    pthread_kill(watcher.native_handle(), SIGTERM); // the watcher's way out when no signal came
    watcher.join();
    return served ? 0 : 1;
}
