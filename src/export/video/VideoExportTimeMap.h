#pragma once

#include "foundation/Error.h"
#include "video/TimeRangeRecords.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vesk {

// The part of a kept range that a speed region covers. Ordered by its start alone.
struct VideoExportSpeedSlice {
    double sourceStart = 0;
    double sourceEnd = 0;
    double speed = 1; // always above 0

    bool operator==(const VideoExportSpeedSlice&) const = default;
    bool operator<(const VideoExportSpeedSlice& other) const { return sourceStart < other.sourceStart; }
};

// One linear piece of the map from source time to output time: it covers output time
// [compStart, compStart + compDuration) and source time [sourceStart, sourceStart +
// compDuration * speed). Segments come in output order, each starting where the one
// before it ends.
struct VideoExportTimeMapSegment {
    double compStart = 0;
    double sourceStart = 0;
    double speed = 1; // source seconds per output second
    double compDuration = 0;

    bool operator==(const VideoExportTimeMapSegment&) const = default;
};

using VideoExportTimeMap = std::vector<VideoExportTimeMapSegment>;

// A stretch of source or output seconds.
struct ExportTimeRange {
    double start = 0;
    double end = 0;
    bool operator==(const ExportTimeRange&) const = default;
};

// The errors of building the composition; their texts reach only the log.
namespace VideoExportError {
inline constexpr const char* kDomain = "vesk.videoExport";
enum Code { insertTimeRange = 1, cannotAddVideoTrack = 2, cannotAddAudioTrack = 3, allContentTrimmed = 4 };
Error make(Code code, const QString& payload = {});
bool is(const Error& error, Code code);
} // namespace VideoExportError

// The slices of the kept range [start, end] that the speed regions (already normalised:
// clipped, sorted, without overlaps) cover, sorted by start. Regions with a speed of 0
// or less never make a slice.
std::vector<VideoExportSpeedSlice> speedSlices(const std::vector<SpeedRegion>& normalizedRegions, double start,
                                               double end);

// What the export lays onto the output timeline.
struct VideoExportComposition {
    VideoExportTimeMap timeMap;
    // The source ranges the output shows, each cut at the source end limit; output
    // time whose source time lies in none of them shows nothing.
    std::vector<ExportTimeRange> insertedRanges;
    // Length of the output: the sum of the segments' lengths.
    double duration() const;
};

struct VideoExportCompositionInputs {
    // The kept ranges of the edit, in order (keptRanges of the removed ranges).
    std::vector<ExportTimeRange> keptRanges;
    // normalizedSpeedRegions of the model's regions.
    std::vector<SpeedRegion> speedRegions;
    // How long the movie really is: a kept range that starts at or after it cannot be
    // inserted.
    double movieLength = 0;
    // The webcam pass's limit; absent (or not finite) for the main export.
    std::optional<double> sourceEndLimit;
    // The model's duration.
    double duration = 0;
};

// Lays the kept ranges one after the other, playing the speed slices faster or slower.
// Errors: allContentTrimmed ("All of the recording is trimmed away") without a kept range; insertTimeRange
// for a kept range the movie cannot supply.
Result<VideoExportComposition> buildComposition(const VideoExportCompositionInputs& inputs);

// The source time shown at output time `t`: the last segment starting at or before it
// (the first for earlier times), not clipped to its end. An empty map gives `t`.
double sourceTime(const VideoExportTimeMap& map, double t);

// Source ranges (merged against `duration` as mute lists are) moved into output time,
// sorted by start; overlaps of 0.01 source seconds or less are dropped.
std::vector<ExportTimeRange> mapSourceRangesToComposition(const std::vector<TrackDisabledRegion>& regions,
                                                          const VideoExportTimeMap& map, double duration);

// The output's frame timing: frame i at i / fps exactly.
struct ExportFrameClock {
    int fps = 30;
    // Output length in ticks of 1/600 s.
    std::int64_t durationTicks = 0;

    static ExportFrameClock make(int fps, double durationSeconds);
    // The frames with i / fps < duration.
    std::int64_t frameCount() const;
    double frameTime(std::int64_t index) const { return static_cast<double>(index) / fps; }
    std::int64_t frameTimeNs(std::int64_t index) const { return index * 1'000'000'000LL / fps; }
};

// Allowed output frame rates and heights; any other stored value counts as unset.
bool isAllowedExportFps(std::optional<int> fps);
bool isAllowedExportHeight(std::optional<int> height);
// The output rate: the stored one when allowed, else the source's nominal rate rounded
// and capped at 120, 30 when that is 1 or less (or unknown).
int exportFrameRate(std::optional<int> storedFps, double nominalSourceRate);

} // namespace vesk
