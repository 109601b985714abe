#pragma once

#include "video/TimeRangeRecords.h"

#include <optional>
#include <vector>

namespace vesk {

// The stretches of the source movie that the output leaves out (trims and disabled
// recording segments) and the stretches it keeps. Playback skips the removed ones; the
// export builds its composition from the kept ones. Times are source seconds. Pure.

// A stretch of source time.
struct TimeSpan {
    double start = 0;
    double end = 0;
    bool operator==(const TimeSpan&) const = default;
};

// One range per disabled segment, in list order, clipped into 0 ... duration and kept
// when longer than 0.001 s; each carries its segment's id.
std::vector<TrimRegion> disabledSegmentRanges(const std::vector<RecordingSegment>& segments, double duration);

// The trims as stored (not clipped), then the disabled segment ranges, stably sorted by
// start: of two ranges with one start a trim comes first. Not merged.
std::vector<TrimRegion> removedRanges(const std::vector<TrimRegion>& trims,
                                      const std::vector<RecordingSegment>& segments, double duration);

// The complement of `removed` in 0 ... duration: removed ranges clipped (those 0.001 s or
// shorter ignored), then the gaps between them in order. Kept pieces have no minimum
// length. Without removed ranges the whole movie, whatever `duration` is.
std::vector<TimeSpan> keptRanges(const std::vector<TrimRegion>& removed, double duration);

// The removed stretch around `time` in `removed` (sorted by start, as removedRanges gives
// it): the first range with start <= time < end, extended over the ranges that follow
// within 0.001 s of its end. Absent when `time` lies in none.
std::optional<TimeSpan> removedRangeContaining(const std::vector<TrimRegion>& removed, double time);

} // namespace vesk
