#pragma once

#include <QString>

namespace vesk {

// Where the recording engine is in its life. Published by the engine on the GUI thread;
// the recording controls, the region indicator and the menu bar follow it.
enum class RecordingState {
    idle,      // nothing recorded; a start is admitted only here
    preparing, // a start is running
    recording,
    paused,
    stopping,  // the stop is finishing the files
};

// The case's name as log lines print it: "idle", "preparing", ...
QString caseName(RecordingState state);

} // namespace vesk
