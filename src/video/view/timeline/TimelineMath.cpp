/*
 * Works out the numbers and texts behind the timeline without keeping any state: results go back
 * by value and depend only on the arguments. Track width feeds content width, which feeds the
 * scroll limit, and zooming combines the three. The drag steps start from the range or edge at
 * mouse down plus a total delta, so rounding to the grid never adds up over a drag. Chapter edges
 * take two calls: chapterNeighborBounds yields the limits that chapterEdgeStep then keeps to.
 */
#include "video/view/timeline/TimelineMath.h"

#include "video/effects/model/EffectRows.h"
#include "video/view/TimelineGeometry.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace vesk {

namespace {

// Exactly representable and far beyond any movie; converting more than this is undefined.
constexpr double kMaxWholeSeconds = 9007199254740991.0; // 2^53 - 1

// The clamp comes before the cast because converting a double beyond the integer's range is
// undefined. NaN passes through std::clamp, so a caller has to rule it out first, as rulerTimeText
// does.
std::int64_t wholeSeconds(double seconds) {
    return static_cast<std::int64_t>(std::floor(std::clamp(seconds, 0.0, kMaxWholeSeconds)));
}

} // namespace

// At least 1, so that a widget narrower than the title gutter, or not yet laid out, still gives a
// positive width to scale by.
double TimelineViewport::trackWidth() const { return std::max(width - TimelineGeometry::kTitleGutter, 1.0); }

double TimelineViewport::contentWidth() const {
    const double tw = trackWidth();
    // The pad is added after zooming and does not grow with it: a track of 900 at zoom 2 gives
    // 1800 plus the pad. At zoom 1 the scroll range is therefore just the pad.
    return std::max(tw, zoom * tw) + TimelineGeometry::kTrailingPad;
}

double TimelineViewport::maxScroll() const { return std::max(contentWidth() - trackWidth(), 0.0); }

double TimelineViewport::clampedScroll(double value) const {
    // std::clamp would hand a NaN back, and it would then stay in the scroll position.
    return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, maxScroll());
}

TimelineViewport zoomedViewport(const TimelineViewport& from, double zoom, double anchor) {
    const double tw = from.trackWidth();
    const double c0 = from.contentWidth();
    const double b = std::min(anchor, tw);
    double s = b >= 0 ? from.scroll + b : from.scroll;
    s = std::min(s, c0);
    // The fraction is taken of the content width with its pad. Given a track of 900 and a pad of
    // 100, scroll 100 and anchor 150 at zoom 1 mark point 250 of 1000, or 0.25. At zoom 2 the
    // content is 1900, so the point lies at 475 and the new scroll is 325.
    const double fraction = c0 > 0 ? std::max(s, 0.0) / c0 : 0.0;
    TimelineViewport to = from;
    // A NaN zoom keeps the old one. The zoom must be set before the next line, which reads the new
    // content width and scroll limit from it.
    to.zoom = std::isnan(zoom) ? from.zoom : std::clamp(zoom, TimelineMetrics::kMinZoom, TimelineMetrics::kMaxZoom);
    to.scroll = to.clampedScroll(to.contentWidth() * fraction - anchor);
    return to;
}

QString rulerTimeText(double seconds, bool showTenths) {
    if (!std::isfinite(seconds))
        return QStringLiteral("0:00");
    const double t = std::clamp(seconds, 0.0, kMaxWholeSeconds);
    if (showTenths) {
        const std::int64_t minutes = wholeSeconds(t) / 60;
        // The seconds are padded to four characters, point included: 125.3 gives 2 minutes and 5.3
        // seconds, shown as "2:05.3".
        return QString::asprintf("%lld:%04.1f", static_cast<long long>(minutes), std::fmod(t, 60.0));
    }
    // The added microsecond lifts a time that arithmetic left just under a whole second: 2.9999999
    // reads "0:03", not "0:02".
    const std::int64_t whole = wholeSeconds(t + 0.000001);
    return QString::asprintf("%lld:%02lld", static_cast<long long>(whole / 60), static_cast<long long>(whole % 60));
}

double rulerTickStep(double duration, double contentWidth) {
    static constexpr std::array<double, 13> kSteps{0.1, 0.25, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600};
    const double perTick = std::isfinite(contentWidth) ? contentWidth / 50 : 0.0;
    const double n = std::trunc(std::clamp(perTick, 0.0, 1e9));
    // For 60 s over 1000 points n is 20 and the rough step 3 s, so the first table entry not below
    // it, 5 s, is chosen. The minimum of 2 also prevents a division by zero for a tiny or
    // non-finite width.
    const double rough = duration / std::max(n, 2.0);
    for (double step : kSteps)
        if (step >= rough)
            return step;
    return 600;
}

std::vector<ChapterSegment> sortChaptersInStartOrder(std::vector<ChapterSegment> chapters) {
    std::stable_sort(chapters.begin(), chapters.end(), [](const ChapterSegment& a, const ChapterSegment& b) {
        if (a.startSec != b.startSec)
            return a.startSec < b.startSec;
        return a.endSec < b.endSec;
    });
    return chapters;
}

QString speedSpanLabel(double speed) { return EffectRows::speedText(speed) + QLatin1Char('x'); }

QString annotationSpanLabel(const AnnotationRegion& annotation) {
    // An empty text counts as none, so the span shows its placeholder and not a blank.
    const bool hasText = annotation.text && !annotation.text->isEmpty();
    switch (annotation.kind) {
    case AnnotationKind::text: return hasText ? *annotation.text : QStringLiteral("Aa");
    case AnnotationKind::image: return QStringLiteral("IMG");
    case AnnotationKind::arrow: return QString(QChar(0x2197));
    case AnnotationKind::line: return QStringLiteral("/");
    case AnnotationKind::callout: return hasText ? *annotation.text : QStringLiteral("A");
    case AnnotationKind::shape: return QString(QChar(0x25A1));
    case AnnotationKind::highlight: return QStringLiteral("HL");
    case AnnotationKind::spotlight: return QStringLiteral("SP");
    }
    return {};
}

double snapToDragGrid(double t) { return std::round(t / TimelineMetrics::kDragGrid) * TimelineMetrics::kDragGrid; }

SpanRange dragSpanStep(SpanDragMode mode, SpanRange initial, double delta, double duration, bool snap) {
    const auto grid = [snap](double t) { return snap ? snapToDragGrid(t) : t; };
    SpanRange out = initial;
    switch (mode) {
    case SpanDragMode::move: {
        double s = grid(initial.start + delta);
        // Only the start is put on the grid; the end follows by the old length. A span of 1.1 to
        // 2.2 moved by 0.3 starts at 1.5 and ends at 2.6.
        double e = initial.end - initial.start + s;
        if (s < 0) {
            e -= s;
            s = 0;
        }
        if (e > duration) {
            s -= e - duration;
            e = duration;
        }
        // Matters for a span longer than the movie, whose start the shift above pushed below 0: 0
        // to 12 in a movie of 10 s becomes 0 to 10.
        out.start = std::max(s, 0.0);
        out.end = std::min(e, duration);
        break;
    }
    case SpanDragMode::resizeLeft: {
        const double s = grid(initial.start + delta);
        // The limit is applied after the grid and may lie off it: with the end at 2.0, a start
        // dragged to 2.2 snaps to 2.25 and is held at 1.9.
        out.start = std::max(std::min(s, initial.end - TimelineMetrics::kMinSpanLength), 0.0);
        break;
    }
    case SpanDragMode::resizeRight: {
        const double e = grid(initial.end + delta);
        out.end = std::max(std::min(e, duration), initial.start + TimelineMetrics::kMinSpanLength);
        break;
    }
    }
    return out;
}

std::optional<ChapterEdgeBounds> chapterNeighborBounds(const std::vector<ChapterSegment>& chapters, const QUuid& id,
                                                       HandleSide side) {
    // Neighbours are neighbours in time, whatever order the model keeps. The copy dies with this
    // call, so the bounds hold values and no references into it.
    const std::vector<ChapterSegment> sorted = sortChaptersInStartOrder(chapters);
    const auto it = std::find_if(sorted.begin(), sorted.end(), [&](const ChapterSegment& c) { return c.id == id; });
    if (it == sorted.end())
        return std::nullopt;
    const std::size_t i = static_cast<std::size_t>(it - sorted.begin());
    ChapterEdgeBounds bounds;
    if (side == HandleSide::right) {
        if (i + 1 >= sorted.size())
            return std::nullopt;
        const ChapterSegment& next = sorted[i + 1];
        // Both chapters must keep the minimum length: for 0 to 4 followed by 4 to 10 the shared
        // boundary may go from 0.1 to 9.9.
        bounds = {next.id, next.startSec, next.endSec, it->startSec + TimelineMetrics::kMinSpanLength,
                  next.endSec - TimelineMetrics::kMinSpanLength};
    } else {
        if (i == 0)
            return std::nullopt;
        const ChapterSegment& previous = sorted[i - 1];
        bounds = {previous.id, previous.startSec, previous.endSec, previous.startSec + TimelineMetrics::kMinSpanLength,
                  it->endSec - TimelineMetrics::kMinSpanLength};
    }
    // NaN bounds fail this as well: such a boundary cannot move.
    if (!(bounds.lower <= bounds.upper))
        return std::nullopt;
    return bounds;
}

double chapterEdgeStep(double initialEdge, double delta, const ChapterEdgeBounds& bounds, bool snap) {
    double t = initialEdge + delta;
    if (snap)
        t = snapToDragGrid(t);
    // The bounds win over the grid: with an upper bound of 9.9, an edge at 9.95 snaps to 10 and
    // comes back to 9.9.
    return std::max(bounds.lower, std::min(t, bounds.upper));
}

QString chapterSpanTitle(VideoChapterDisplayStyle style, double width, int ordinal, const QString& title) {
    bool numbered = false;
    switch (style) {
    case VideoChapterDisplayStyle::compact: numbered = true; break;
    case VideoChapterDisplayStyle::markers: numbered = width < 110; break;
    case VideoChapterDisplayStyle::meter: numbered = width < 118; break;
    case VideoChapterDisplayStyle::titles:
    case VideoChapterDisplayStyle::underline:
    case VideoChapterDisplayStyle::pill: numbered = false; break;
    }
    // The title is filled in last, so a "%1" typed into it stays as it is.
    if (numbered && width > 44)
        return QStringLiteral("#%1 %2").arg(ordinal).arg(title);
    return title;
}

double waveformColumnLevel(const media::AudioWaveform& waveform, double movieDuration, double x, double width) {
    const std::vector<float>& levels = waveform.levels;
    const double rate = waveform.samplesPerSecond;
    // The negated comparison also rejects a NaN rate. The test for empty levels protects the size
    // minus one below from wrapping round.
    if (!(rate > 0) || !std::isfinite(rate) || levels.empty() || !std::isfinite(movieDuration))
        return 0;
    const double n = std::max(width, 1.0);
    const double dw = std::isfinite(waveform.duration) ? std::max(waveform.duration, 0.0) : 0.0;
    double t0 = std::clamp(x / n, 0.0, 1.0) * movieDuration;
    // The extra millisecond keeps the column's time range from being empty. At width 1000, a movie
    // of 100 s and 8 levels per second, x = 300 covers 30 to 30.3 s and reads buckets 240 to 243.
    double t1 = std::max(std::clamp((x + 3) / n, 0.0, 1.0) * movieDuration, t0 + 0.001);
    t0 = std::min(t0, dw);
    t1 = std::max(std::min(t1, dw), t0);
    const double last = static_cast<double>(levels.size() - 1);
    const auto index = [&](double v) {
        // Limited while still a double, because casting a NaN or an oversized value to an integer
        // is undefined.
        return static_cast<std::size_t>(std::isnan(v) ? 0.0 : std::clamp(v, 0.0, last));
    };
    const std::size_t i0 = index(std::floor(t0 * rate));
    const std::size_t i1 = std::max(index(std::ceil(t1 * rate)), i0);
    float peak = 0;
    for (std::size_t i = i0; i <= i1; ++i)
        if (levels[i] > peak) // NaN levels never win
            peak = levels[i];
    return peak;
}

} // namespace vesk
