#pragma once

#include "video/model/TimelineRanges.h"

#include <optional>

namespace vesk {

// Where the panel's quick trim and speed commands put their region: 5 s (or the whole
// movie when shorter) from the playhead (a negative one counts as 0), moved back so that
// it ends by the movie's end. None for a movie without length or a region under 0.1 s.
std::optional<TimeSpan> quickRegion(double duration, double playhead);

} // namespace vesk
