#pragma once

#include "video/TimeRangeRecords.h"

#include <vector>

namespace vesk {

// The list rules of a video project: each turns a list of time-range records as the user
// left it (any order, overlapping, reversed, partly outside the movie) into the clean form
// that the editor, playback and the export work with. `duration` is the source movie's
// length in seconds; a duration that is not finite or is negative counts as 0, so every
// range is clipped away. Every clipped time lies in 0 ... duration, a NaN time clipping to
// the end. Results are sorted by clipped start, then clipped end, keeping the input order
// of ties. Records keep their ids, titles, colours and flags. Pure: any thread.

// The duration the rules clip with: `duration` when finite and not negative, else 0.
double effectiveRegionDuration(double duration);
// `time` limited to 0 ... `effectiveDuration` (already effective); NaN gives the end.
double clipRegionTime(double time, double effectiveDuration);

// Chapters clipped into the movie; those 0.05 s long or shorter are dropped, reversed
// ones with them. Gaps and overlaps stay.
std::vector<ChapterSegment> normalizedChapterSegments(const std::vector<ChapterSegment>& chapters, double duration);

// Disabled ranges clipped, those 0.05 s or shorter dropped, sorted.
std::vector<TrackDisabledRegion> normalizedDisabledRegions(const std::vector<TrackDisabledRegion>& regions,
                                                           double duration);
// Normalised, then regions that overlap, touch or lie within 0.001 s of each other joined
// into the first of them (its id and start).
std::vector<TrackDisabledRegion> mergedDisabledRegions(const std::vector<TrackDisabledRegion>& regions,
                                                       double duration);
// Whether `time` lies in one of the merged regions, start included and end excluded. A
// time that is not finite is in none; others are first clamped into the movie.
bool disabledRegionsContain(const std::vector<TrackDisabledRegion>& regions, double time, double duration);

// Segments clipped, those 0.05 s or shorter dropped, sorted; the last one then reaches
// the end of the movie, since the recorder's last end may fall short of it.
std::vector<RecordingSegment> normalizedRecordingSegments(const std::vector<RecordingSegment>& segments,
                                                          double duration);
// One new chapter (fresh id, no colour, not skipped) per normalised segment, with the
// segment's range and title; disabled segments too.
std::vector<ChapterSegment> chapterSegmentsFromRecordingSegments(const std::vector<RecordingSegment>& segments,
                                                                 double duration);

// Speed regions with finite ends, clipped, at least 0.05 s long, speeds clamped, sorted,
// and without overlaps: where two overlap the earlier one wins and the later one begins
// where it ends, or goes when less than 0.05 s of it is left.
std::vector<SpeedRegion> normalizedSpeedRegions(const std::vector<SpeedRegion>& regions, double duration);

} // namespace vesk
