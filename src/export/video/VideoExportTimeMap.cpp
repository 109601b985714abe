/*
 * Turns the kept source ranges and speed regions into a time map, a row of segments laid end to
 * end in output time, and converts times with it. buildComposition makes the map, sourceTime reads
 * it from output to source, and mapSourceRangesToComposition goes from source to output. Times are
 * seconds in doubles, but the starts of kept ranges, the mapped ranges and the frame clock's
 * length are rounded to ticks of 1/600 s. The last functions choose the frame rate and check
 * stored settings.
 */
#include "export/video/VideoExportTimeMap.h"

#include "video/RegionLists.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vesk {

namespace VideoExportError {

Error make(Code code, const QString& payload) {
    switch (code) {
    case insertTimeRange: return Error(kDomain, code, QStringLiteral("Could not insert a time range: ") + payload);
    case cannotAddVideoTrack: return Error(kDomain, code, QStringLiteral("Could not create the composition's video track"));
    case cannotAddAudioTrack: return Error(kDomain, code, QStringLiteral("Could not create the composition's audio track"));
    case allContentTrimmed: break;
    }
    return Error(kDomain, allContentTrimmed, QStringLiteral("All of the recording is trimmed away"));
}

bool is(const Error& error, Code code) { return error.domain == QLatin1String(kDomain) && error.code == code; }

} // namespace VideoExportError

namespace {

// A frame at each rate isAllowedExportFps accepts lasts a whole number of ticks, such as 25 at 24
// fps.
constexpr double kTimescale = 600;

std::int64_t toTicks(double seconds) { return std::llround(seconds * kTimescale); }

} // namespace

// Cuts the regions to the range from `start` to `end` and drops those with nothing inside: a
// region 2-6 against a range 4-10 gives the slice 4-6. Stretches without a region get no slice;
// buildComposition fills them at speed 1.
std::vector<VideoExportSpeedSlice> speedSlices(const std::vector<SpeedRegion>& normalizedRegions, double start,
                                               double end) {
    std::vector<VideoExportSpeedSlice> slices;
    for (const SpeedRegion& region : normalizedRegions) {
        // Written as a negation so that a NaN speed is dropped as well; the callers divide by the
        // speed.
        if (!(region.speed > 0))
            continue;
        const double lo = std::max(region.startSec, start);
        const double hi = std::min(region.endSec, end);
        if (hi > lo)
            slices.push_back({lo, hi, region.speed});
    }
    std::stable_sort(slices.begin(), slices.end());
    return slices;
}

double VideoExportComposition::duration() const {
    double total = 0;
    for (const VideoExportTimeMapSegment& segment : timeMap)
        total += segment.compDuration;
    return total;
}

// Each kept range becomes alternating segments of speed 1 and of its slices. The range 10-20 with
// speed 2 on 12-16 gives 2 s from source 10, 2 s from 12 and 4 s from 16, at output times 0, 2 and
// 4; the next range starts at 8 s, or 4800 ticks.
Result<VideoExportComposition> buildComposition(const VideoExportCompositionInputs& inputs) {
    if (inputs.keptRanges.empty())
        return fail(VideoExportError::make(VideoExportError::allContentTrimmed));
    // A limit that is not finite is ignored, and a negative one counts as 0.
    double clipLimit = inputs.duration;
    if (inputs.sourceEndLimit && std::isfinite(*inputs.sourceEndLimit))
        clipLimit = std::max(0.0, *inputs.sourceEndLimit);

    VideoExportComposition composition;
    std::int64_t cursorTicks = 0;
    for (const ExportTimeRange& range : inputs.keptRanges) {
        // Each range starts on a whole tick, while `m` runs unrounded inside it, so the segments
        // of one range add up without rounding errors of their own.
        const double m0 = static_cast<double>(cursorTicks) / kTimescale;
        double m = m0;
        double s = range.start;
        for (const VideoExportSpeedSlice& slice : speedSlices(inputs.speedRegions, range.start, range.end)) {
            if (slice.sourceStart > s) {
                composition.timeMap.push_back({m, s, 1.0, slice.sourceStart - s});
                m += slice.sourceStart - s;
            }
            const double length = (slice.sourceEnd - slice.sourceStart) / slice.speed;
            composition.timeMap.push_back({m, slice.sourceStart, slice.speed, length});
            m += length;
            s = slice.sourceEnd;
        }
        if (s < range.end) {
            composition.timeMap.push_back({m, s, 1.0, range.end - s});
            m += range.end - s;
        }
        // The limit shortens only the inserted range, not the time map: with a limit of 15, the
        // range 10-20 inserts 10-15 but still takes its full output time.
        const double clippedEnd = std::min(clipLimit, range.end);
        if (range.start < clippedEnd) {
            // Media is inserted at the timescale's resolution; a range that begins where
            // the movie has nothing left cannot be supplied.
            if (toTicks(range.start) >= toTicks(inputs.movieLength))
                return fail(VideoExportError::make(
                    VideoExportError::insertTimeRange,
                    QStringLiteral("the range from %1 s lies past the movie's end at %2 s")
                        .arg(range.start, 0, 'f', 3)
                        .arg(inputs.movieLength, 0, 'f', 3)));
            composition.insertedRanges.push_back({range.start, clippedEnd});
        }
        cursorTicks += toTicks(std::max(m - m0, 0.0));
    }
    return composition;
}

double sourceTime(const VideoExportTimeMap& map, double t) {
    if (map.empty())
        return t;
    // Finds the last segment starting at or before `t`, which needs the map sorted by `compStart`.
    // With segments at 0, 2 and 4, where the second plays source 12 at speed 2, t = 3 gives 14.
    // Times outside the map are extrapolated from its first or last segment.
    auto after = std::upper_bound(map.begin(), map.end(), t,
                                  [](double time, const VideoExportTimeMapSegment& s) { return time < s.compStart; });
    const VideoExportTimeMapSegment& segment = after == map.begin() ? map.front() : *std::prev(after);
    return (t - segment.compStart) * segment.speed + segment.sourceStart;
}

// Intersects each merged region with each segment, so a region that spans a cut or a speed change
// gives several ranges, which are not joined again.
std::vector<ExportTimeRange> mapSourceRangesToComposition(const std::vector<TrackDisabledRegion>& regions,
                                                          const VideoExportTimeMap& map, double duration) {
    std::vector<ExportTimeRange> ranges;
    const std::vector<TrackDisabledRegion> merged = mergedDisabledRegions(regions, duration);
    if (merged.empty() || map.empty())
        return ranges;
    for (const TrackDisabledRegion& region : merged) {
        for (const VideoExportTimeMapSegment& segment : map) {
            if (!(segment.speed > 0) || !(segment.compDuration > 0))
                continue;
            const double a = std::max(segment.sourceStart, region.startSec);
            const double b = std::min(segment.sourceStart + segment.compDuration * segment.speed, region.endSec);
            // Measured in source seconds, before the speed is applied.
            if (b - a <= 0.01)
                continue;
            // For a segment at output 2 playing source 12 at speed 2, the region 13-15 starts at
            // 2.5 s (1500 ticks) and lasts 1 s (600 ticks), giving 2.5-3.5.
            const std::int64_t start = toTicks(segment.compStart + (a - segment.sourceStart) / segment.speed);
            const std::int64_t length = toTicks((b - a) / segment.speed);
            ranges.push_back({start / kTimescale, (start + length) / kTimescale});
        }
    }
    // The ranges were collected region by region, which need not be their order in output time.
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const ExportTimeRange& x, const ExportTimeRange& y) { return x.start < y.start; });
    return ranges;
}

ExportFrameClock ExportFrameClock::make(int fps, double durationSeconds) {
    return ExportFrameClock{std::max(1, fps), std::max<std::int64_t>(0, toTicks(durationSeconds))};
}

std::int64_t ExportFrameClock::frameCount() const {
    // i / fps < ticks / 600  <=>  i * 600 < ticks * fps
    const std::int64_t scaled = durationTicks * fps;
    // Rounds up, so a last, partly filled frame counts: 606 ticks at 30 fps give 31 frames, 600
    // ticks exactly 30. The 599 and 600 must change together with kTimescale.
    return (scaled + 599) / 600;
}

bool isAllowedExportFps(std::optional<int> fps) {
    static constexpr std::array kRates{5, 10, 15, 24, 30, 60};
    return fps && std::find(kRates.begin(), kRates.end(), *fps) != kRates.end();
}

bool isAllowedExportHeight(std::optional<int> height) {
    static constexpr std::array kHeights{720, 1080, 1440, 2160};
    return height && std::find(kHeights.begin(), kHeights.end(), *height) != kHeights.end();
}

// A stored rate outside the allowed list is ignored. The source's rate is then rounded and capped
// at 120 without being held to that list: 59.94 gives 60, and 25 stays 25. A rate that is not
// finite or not above 1 falls back to 30.
int exportFrameRate(std::optional<int> storedFps, double nominalSourceRate) {
    if (isAllowedExportFps(storedFps))
        return *storedFps;
    if (std::isfinite(nominalSourceRate) && nominalSourceRate > 1)
        return static_cast<int>(std::min<long>(std::lround(nominalSourceRate), 120));
    return 30;
}

} // namespace vesk
