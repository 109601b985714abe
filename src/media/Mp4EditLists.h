#pragma once

#include "foundation/Error.h"

#include <cstdint>

namespace vesk::media {

// Shortens the presentation of every track of a finished MP4 to at most `ticks` /
// `timescale` seconds (in the movie's own timescale, best the same one), by cutting the
// track's edit list (elst) and the durations of the track and movie headers (tkhd, mvhd)
// in place. Nothing else of the file changes: samples past the end stay where they are
// (a B-frame reference shown past the end is still needed to decode a frame before it),
// and players, which honour edit lists, stop at the end. A track without an edit list,
// or already no longer than that, is left as it is. `fd` is the file, open for reading
// and writing; its offset is not used.
Result<void> limitMp4Presentation(int fd, std::int64_t ticks, int timescale);

} // namespace vesk::media
