#pragma once

#include "foundation/Beeper.h"
#include "ui/SystemBeeper.h"

namespace vesk::test {

// Counts beeps instead of sounding them.
struct CountingBeeper final : Beeper {
    int count = 0;
    void beep() override { ++count; }
};

// Installs a CountingBeeper as the application's beeper for the lifetime of the object
// (tests that use it link vesk::ui).
struct ScopedAppBeeper {
    CountingBeeper beeper;
    ScopedAppBeeper() { setAppBeeper(&beeper); }
    ~ScopedAppBeeper() { setAppBeeper(nullptr); }
    ScopedAppBeeper(const ScopedAppBeeper&) = delete;
    ScopedAppBeeper& operator=(const ScopedAppBeeper&) = delete;
    int count() const { return beeper.count; }
};

} // namespace vesk::test
