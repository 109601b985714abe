#pragma once

#include "media/AudioWaveformSampler.h"
#include "video/AnnotationRegion.h"
#include "video/TimeRangeRecords.h"
#include "video/VideoChapterDisplayStyle.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <span>
#include <vector>

namespace vesk {

// The arithmetic of the timeline editor, kept apart from its widgets so that the rules of
// zoom, ticks, labels and drags can be checked without a display. Pure.

namespace TimelineMetrics {
inline constexpr double kRulerHeight = 24;
inline constexpr double kRowHeight = 28;
inline constexpr double kMinZoom = 1;
inline constexpr double kMaxZoom = 24;
inline constexpr double kZoomStep = 1.35;
inline constexpr double kWheelZoomBase = 1.0018;
// The zoom control's minus and plus zones at its two ends.
inline constexpr double kZoomEndZone = 18;
// A dragged edge keeps its span at least this long.
inline constexpr double kMinSpanLength = 0.1;
// Drags land on multiples of this unless Shift is held.
inline constexpr double kDragGrid = 0.25;
} // namespace TimelineMetrics

// The horizontal coordinate system of a timeline `width` wide at `zoom` scrolled by `scroll`.
struct TimelineViewport {
    double width = 0;
    double zoom = 1;
    double scroll = 0;

    // The visible width of the track area, right of the title gutter.
    double trackWidth() const;
    // The width 0 ... duration maps onto, plus the trailing pad.
    double contentWidth() const;
    double maxScroll() const;
    double clampedScroll(double value) const;
};

// The scroll after zooming from `from` to `zoom` (clamped into the zoom range) with the
// content point under `anchor` (track x) keeping its fraction of the whole content width,
// pad included; clamped into the new scroll range.
TimelineViewport zoomedViewport(const TimelineViewport& from, double zoom, double anchor);

// The ruler's label: "m:ss.t" with tenths, else "m:ss" (no hour field). A time that is not
// finite reads "0:00"; negative counts as 0; the seconds are limited below 2^53 before they
// become an integer, so a damaged duration cannot overflow the conversion.
QString rulerTimeText(double seconds, bool showTenths);
// The ruler's tick step for a movie of `duration` over `contentWidth`: one tick per 50
// points or so, from a fixed table of steps (600 s past its end).
double rulerTickStep(double duration, double contentWidth);

// By start, ties by end; stable for equal ranges.
std::vector<ChapterSegment> sortChaptersInStartOrder(std::vector<ChapterSegment> chapters);

// A speed as the span shows it: the shortest decimal that reads back exactly, with at
// least one digit after the point, then "x" (2 → "2.0x", 1.25 → "1.25x").
QString speedSpanLabel(double speed);
// What an annotation's span shows, by kind.
QString annotationSpanLabel(const AnnotationRegion& annotation);

// t on the drag grid (quarters of a second, halves away from zero).
double snapToDragGrid(double t);

enum class SpanDragMode { move, resizeLeft, resizeRight };
struct SpanRange {
    double start = 0;
    double end = 0;
    bool operator==(const SpanRange&) const = default;
};
// One step of a span drag: the range at mouse down moved or resized by `delta` seconds in
// a movie of `duration`, on the grid unless `snap` is false. A move keeps the length and
// is pinned at both ends; an edge stops 0.1 s short of the other edge and inside the movie.
SpanRange dragSpanStep(SpanDragMode mode, SpanRange initial, double delta, double duration, bool snap);

enum class HandleSide { left, right };
// The neighbour whose facing edge moves with a chapter's grip, and how far the shared
// boundary may go.
struct ChapterEdgeBounds {
    QUuid neighborId;
    double neighborStart = 0;
    double neighborEnd = 0;
    double lower = 0;
    double upper = 0;
};
// From the model's chapters (any order): none for the first chapter's left side, the last
// one's right side, an unknown id, or two chapters that together span less than 0.2 s.
std::optional<ChapterEdgeBounds> chapterNeighborBounds(const std::vector<ChapterSegment>& chapters, const QUuid& id,
                                                       HandleSide side);
// One step of a chapter edge drag: the boundary at mouse down moved by `delta` seconds,
// on the grid unless `snap` is false, kept within the bounds.
double chapterEdgeStep(double initialEdge, double delta, const ChapterEdgeBounds& bounds, bool snap);

// The chapter span's title as drawn: numbered ("#3 Intro") where the style numbers and
// the span is wider than 44 points.
QString chapterSpanTitle(VideoChapterDisplayStyle style, double width, int ordinal, const QString& title);

// The loudest level under the waveform column [x, x + 3) of a track base `width` wide in a
// movie of `movieDuration`; 0 without levels or rate. Reads only the buckets of that column.
double waveformColumnLevel(const media::AudioWaveform& waveform, double movieDuration, double x, double width);

} // namespace vesk
