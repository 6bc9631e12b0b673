#pragma once

// The demo site's HTTP server on 127.0.0.1: routes every address to its page, keeps the sign-in
// session, paces the load-more portions and plays the failures it was asked for.

#include "SiteOptions.h"

#include <memory>

namespace demo {

class SiteServer {
public:
    explicit SiteServer(SiteOptions options);
    ~SiteServer();

    // Binds 127.0.0.1 at the options' port (0: a free one). Returns the port, or -1.
    int bind();
    // Serves until stop(). False when the server could not run.
    bool run();
    // From any thread: wakes every waiting answer and ends run().
    void stop();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace demo
