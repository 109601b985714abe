/*
 * Cleans the time-range lists of a project by clipping, filtering and sorting copies, leaving the
 * caller's lists untouched. Chapters, disabled regions and recording segments share one
 * clip-filter-sort helper, and merging, the containment test and the conversion to chapters build
 * on its output. Speed regions take their own path, because they reject non-finite ends, keep a
 * range of exactly the shortest length and must not overlap. The later passes look only at the
 * previous range, which works because the lists are already sorted by start.
 */
#include "video/RegionLists.h"

#include <algorithm>
#include <cmath>

namespace vesk {
namespace {

// Ranges shorter than this say nothing on a timeline and are dropped.
constexpr double kShortestRange = 0.05;
// Disabled regions closer than this are one region.
constexpr double kMergeDistance = 0.001;

// Clipping both ends separately leaves unusable ranges with no positive length, so the length
// tests of the callers drop them: with d = 10, 12 to 15 becomes 10 to 10, and a reversed 5 to 3
// stays at -2.
template <typename Record>
Record clipped(const Record& record, double d) {
    Record copy = record;
    copy.startSec = clipRegionTime(record.startSec, d);
    copy.endSec = clipRegionTime(record.endSec, d);
    return copy;
}

// Expects clipped times: a NaN would break the strict ordering that std::stable_sort requires.
template <typename Record>
void sortByClippedRange(std::vector<Record>& records) {
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        if (a.startSec != b.startSec)
            return a.startSec < b.startSec;
        return a.endSec < b.endSec;
    });
}

// Clip, keep those longer than the shortest range, sort.
template <typename Record>
std::vector<Record> clippedLongerThanShortest(const std::vector<Record>& records, double duration) {
    const double d = effectiveRegionDuration(duration);
    std::vector<Record> kept;
    kept.reserve(records.size());
    for (const Record& record : records) {
        Record copy = clipped(record, d);
        if (copy.endSec - copy.startSec > kShortestRange)
            kept.push_back(std::move(copy));
    }
    sortByClippedRange(kept);
    return kept;
}

} // namespace

double effectiveRegionDuration(double duration) {
    return std::isfinite(duration) && duration >= 0 ? duration : 0;
}

double clipRegionTime(double time, double effectiveDuration) {
    // NaN needs its own test, since std::min and std::max would both hand a NaN first argument
    // straight back.
    const double upper = std::isnan(time) ? effectiveDuration : std::min(time, effectiveDuration);
    return std::max(upper, 0.0);
}

std::vector<ChapterSegment> normalizedChapterSegments(const std::vector<ChapterSegment>& chapters, double duration) {
    return clippedLongerThanShortest(chapters, duration);
}

std::vector<TrackDisabledRegion> normalizedDisabledRegions(const std::vector<TrackDisabledRegion>& regions,
                                                           double duration) {
    return clippedLongerThanShortest(regions, duration);
}

std::vector<TrackDisabledRegion> mergedDisabledRegions(const std::vector<TrackDisabledRegion>& regions,
                                                       double duration) {
    std::vector<TrackDisabledRegion> merged;
    for (TrackDisabledRegion& region : normalizedDisabledRegions(regions, duration)) {
        // Comparing with the last merged region is enough, as starts ascend. The larger end is
        // kept because a region may lie inside an earlier one: 0 to 10 followed by 2 to 3 stays 0
        // to 10.
        if (!merged.empty() && region.startSec <= merged.back().endSec + kMergeDistance)
            merged.back().endSec = std::max(merged.back().endSec, region.endSec);
        else
            merged.push_back(std::move(region));
    }
    return merged;
}

bool disabledRegionsContain(const std::vector<TrackDisabledRegion>& regions, double time, double duration) {
    if (!std::isfinite(time))
        return false;
    double t = std::max(time, 0.0);
    // A time at or past the end becomes the duration itself, which no region contains because ends
    // are excluded. With a non-finite duration the merged list is empty, so the unclamped time
    // matches nothing.
    if (std::isfinite(duration))
        t = duration < 0 ? 0 : std::min(t, duration);
    for (const TrackDisabledRegion& region : mergedDisabledRegions(regions, duration))
        if (region.startSec <= t && t < region.endSec)
            return true;
    return false;
}

std::vector<RecordingSegment> normalizedRecordingSegments(const std::vector<RecordingSegment>& segments,
                                                          double duration) {
    std::vector<RecordingSegment> kept = clippedLongerThanShortest(segments, duration);
    const double d = effectiveRegionDuration(duration);
    // The last segment is the one with the latest start: with a duration of 10, segments 0 to 4
    // and 4 to 9.8 end up as 0 to 4 and 4 to 10.
    if (!kept.empty() && d > 0)
        kept.back().endSec = d;
    return kept;
}

std::vector<ChapterSegment> chapterSegmentsFromRecordingSegments(const std::vector<RecordingSegment>& segments,
                                                                 double duration) {
    std::vector<ChapterSegment> chapters;
    for (const RecordingSegment& segment : normalizedRecordingSegments(segments, duration)) {
        ChapterSegment chapter;
        chapter.startSec = segment.startSec;
        chapter.endSec = segment.endSec;
        chapter.title = segment.title;
        chapters.push_back(std::move(chapter));
    }
    return chapters;
}

std::vector<SpeedRegion> normalizedSpeedRegions(const std::vector<SpeedRegion>& regions, double duration) {
    const double d = effectiveRegionDuration(duration);
    std::vector<SpeedRegion> cleaned;
    cleaned.reserve(regions.size());
    for (const SpeedRegion& region : regions) {
        // Has to come before clipping, which would turn an infinite or NaN end into the movie's
        // end and let the region through.
        if (!std::isfinite(region.startSec) || !std::isfinite(region.endSec))
            continue;
        SpeedRegion copy = clipped(region, d);
        if (copy.endSec - copy.startSec < kShortestRange)
            continue;
        copy.speed = SpeedRegion::clampedSpeed(copy.speed);
        cleaned.push_back(std::move(copy));
    }
    sortByClippedRange(cleaned);

    std::vector<SpeedRegion> result;
    result.reserve(cleaned.size());
    double runningEnd = 0;
    for (SpeedRegion& region : cleaned) {
        // After 0 to 4, a region 3 to 6 becomes 4 to 6, whereas 3 to 4.02 keeps only 0.02 s and
        // goes. runningEnd moves only for regions that are kept, so a dropped one takes nothing
        // from the next.
        region.startSec = std::max(region.startSec, runningEnd);
        if (region.endSec - region.startSec >= kShortestRange) {
            runningEnd = region.endSec;
            result.push_back(std::move(region));
        }
    }
    return result;
}

} // namespace vesk
