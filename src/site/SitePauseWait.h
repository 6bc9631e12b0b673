#pragma once

// The pause the site asked for (a captcha, too many requests) as the site layer sees it: every
// copy leaves the site alone until it is over. Who keeps the pause (the run's shared store) is
// above this layer; the load-more cycle, the list builders and the city pass only ask to wait it
// out before they load anything.

namespace quorrel {

class SitePauseWait {
public:
    virtual ~SitePauseWait() = default;
    // Returns at once when the site is not paused, else once the pause is over, the copy kept
    // alive meanwhile. False when a stop came first: nothing more is to be loaded.
    virtual bool waitOutSitePause() = 0;
};

} // namespace quorrel
