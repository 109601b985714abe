#pragma once

namespace vesk {

// The timeline's horizontal coordinate system, shared by the timeline, its rows and the
// progress bar under the player so that a time sits at the same x everywhere.
namespace TimelineGeometry {
// The title column at the left of the timeline; the track area starts after it.
inline constexpr double kTitleGutter = 60;
// Content after the end of the movie, so its last moment can be scrolled clear of the edge.
inline constexpr double kTrailingPad = 80;
} // namespace TimelineGeometry

// The content x of `time` in a timeline whose content is `contentWidth` wide (the pad
// included): the time's fraction of the movie across the width before the pad. 0 for a
// non-finite time, no width or no duration.
double timelineX(double time, double duration, double contentWidth);
// The time at content x `x`: the inverse of timelineX, clamped into the movie, so every x
// in the pad gives the end. 0 for a non-finite x, no width or no duration.
double timelineTime(double x, double duration, double contentWidth);

} // namespace vesk
