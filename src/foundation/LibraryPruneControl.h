#pragma once

namespace vesk {

// What the settings store needs of the capture library when the user changes the library
// size: the library store implements it and registers itself with Cfg.
class LibraryPruneControl {
public:
    virtual ~LibraryPruneControl() = default;

    // True while a prune of the library runs in the background.
    virtual bool pruneInFlight() const = 0;
    // Once set, a running prune stops at its next checkpoint.
    virtual void setPruneCancelled(bool cancelled) = 0;
    // Whether another prune should follow the running one.
    virtual void setPrunePending(bool pending) = 0;
    // Enforces the current library size (Cfg::historyMaxCount) on the library.
    virtual void applyLimitNow() = 0;
};

} // namespace vesk
