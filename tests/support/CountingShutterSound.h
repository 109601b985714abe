#pragma once

#include "capture/ShutterSoundPlayer.h"

namespace vesk::test {

// A sound that counts its plays instead of reaching the speakers; `refuses` plays the
// part of a sound that cannot play (no output device).
struct CountingShutterSound final : ShutterSound {
    int plays = 0;
    bool refuses = false;
    bool restart() override {
        if (refuses)
            return false;
        ++plays;
        return true;
    }
};

} // namespace vesk::test
