#pragma once

// How one attempt at an item ended: the harvest hands it back, the worker records it in the store,
// the run's report tells it. The order is that of the words the store keeps for it.

namespace quorrel {

enum class ItemOutcome {
    // Every row on the page saved (and the item marked done, when asked): the site hid the
    // load-more element.
    Complete,
    // Saved, but perhaps not whole: the bound ended the list or the page had no load-more element,
    // or entries of the list could not be read (the site's markup changed).
    Cut,
    // Nothing saved, the item left pending: the page did not load or was not the page expected, no
    // entry of its list could be read, or the file failed.
    Failed,
    // The identifier cannot name a file in the output folder: nothing done.
    Refused,
    // A stop came first: nothing saved, the item left pending.
    Stopped,
};

} // namespace quorrel
