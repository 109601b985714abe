#pragma once

#include "update/AppBusyProbe.h"

namespace vesk::test {

// The application's busy answer as the test sets it, with the number of times asked.
struct TestAppBusyProbe final : AppBusyProbe {
    bool busy = false;
    mutable int asked = 0;
    bool isAppBusy() const override {
        ++asked;
        return busy;
    }
};

// Records the force-quit flag the update manager sets before installing.
struct RecordingQuitControl final : QuitControl {
    bool forceQuit = false;
    void setForceQuit(bool on) override { forceQuit = on; }
};

} // namespace vesk::test
