/*
 * Combines trims and disabled segments into one list of removed ranges, and works out from such a
 * list what remains and which removed stretch surrounds a time. removedRanges builds on
 * disabledSegmentRanges. keptRanges clips and sorts for itself and so takes any order, while
 * removedRangeContaining depends on its input being sorted by start. The functions share no state
 * and leave their inputs unchanged.
 */
#include "video/model/TimelineRanges.h"

#include <algorithm>

namespace vesk {
namespace {

// Removed ranges no longer than this are too short to leave out.
constexpr double kShortestRemovedRange = 0.001;
// Removed ranges this close follow each other and are jumped over together.
constexpr double kJoinSlack = 0.001;

// The lower bound is applied last, so a negative duration gives 0. A NaN time passes through, and
// the callers' length test then drops its range.
double clipped(double time, double duration) { return std::max(std::min(time, duration), 0.0); }

void sortByStart(std::vector<TrimRegion>& ranges) {
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const TrimRegion& a, const TrimRegion& b) { return a.startSec < b.startSec; });
}

} // namespace

std::vector<TrimRegion> disabledSegmentRanges(const std::vector<RecordingSegment>& segments, double duration) {
    std::vector<TrimRegion> ranges;
    for (const RecordingSegment& segment : segments) {
        if (segment.isEnabled)
            continue;
        const double start = clipped(segment.startSec, duration);
        const double end = clipped(segment.endSec, duration);
        if (end - start > kShortestRemovedRange)
            ranges.push_back(TrimRegion{segment.id, start, end});
    }
    return ranges;
}

std::vector<TrimRegion> removedRanges(const std::vector<TrimRegion>& trims,
                                      const std::vector<RecordingSegment>& segments, double duration) {
    std::vector<TrimRegion> ranges;
    ranges.reserve(trims.size() + segments.size());
    ranges.insert(ranges.end(), trims.begin(), trims.end());
    for (TrimRegion& range : disabledSegmentRanges(segments, duration))
        ranges.push_back(std::move(range));
    sortByStart(ranges);
    return ranges;
}

std::vector<TimeSpan> keptRanges(const std::vector<TrimRegion>& removed, double duration) {
    std::vector<TrimRegion> clippedRanges;
    clippedRanges.reserve(removed.size());
    for (const TrimRegion& range : removed) {
        const double start = clipped(range.startSec, duration);
        const double end = clipped(range.endSec, duration);
        if (end - start > kShortestRemovedRange)
            clippedRanges.push_back(TrimRegion{range.id, start, end});
    }
    if (clippedRanges.empty())
        return {TimeSpan{0, duration}};
    sortByStart(clippedRanges);

    std::vector<TimeSpan> kept;
    double cursor = 0;
    for (const TrimRegion& range : clippedRanges) {
        if (range.startSec > cursor)
            kept.push_back(TimeSpan{cursor, range.startSec});
        // The maximum matters for nested ranges: with 2–8 and 3–5 removed from 10 s the cursor
        // stays at 8, giving 0–2 and 8–10. Taking the latest end would keep 5–10.
        cursor = std::max(cursor, range.endSec);
    }
    if (duration > cursor)
        kept.push_back(TimeSpan{cursor, duration});
    return kept;
}

std::optional<TimeSpan> removedRangeContaining(const std::vector<TrimRegion>& removed, double time) {
    std::size_t index = 0;
    for (; index < removed.size(); ++index) {
        const TrimRegion& range = removed[index];
        // Sorted input means that no later range can contain the time either.
        if (range.startSec > time)
            return std::nullopt;
        if (range.startSec <= time && time < range.endSec)
            break;
    }
    if (index == removed.size())
        return std::nullopt;
    TimeSpan hit{removed[index].startSec, removed[index].endSec};
    // Compares with the growing end, so ranges chain: for 2–4 and 4.0005–6, time 3 gives 2–6.
    // Ranges before the hit are not joined, so time 5 gives 4.0005–6.
    for (++index; index < removed.size() && removed[index].startSec <= hit.end + kJoinSlack; ++index)
        hit.end = std::max(hit.end, removed[index].endSec);
    return hit;
}

} // namespace vesk
