/*
 * Draws two kinds of span on the timeline, the recording's segments and the base strip of a track,
 * and turns mouse input on them into calls on the shared view model. A press seeks and sets or
 * clears the selection. A segment keeps the gesture, which ends as a scrub or as a click that
 * toggles it, while a base strip declines the drag. Segments paint from a kept title and enabled
 * flag, so refreshAppearance has to run after either changes in the model.
 */
#include "video/view/timeline/TrackSpans.h"

#include "foundation/Localization.h"
#include "video/model/VideoEditorVM.h"
#include "video/view/PlaybackTimeText.h"
#include "video/view/timeline/RowView.h"
#include "video/view/timeline/TimelineMath.h"
#include "video/view/timeline/TimelinePainting.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// Opacity of an enabled segment's fill; a disabled one gets a fixed grey in paint instead.
double segmentStyleAlpha(VideoChapterDisplayStyle style) {
    switch (style) {
    case VideoChapterDisplayStyle::titles: return 0.58;
    case VideoChapterDisplayStyle::compact: return 0.42;
    case VideoChapterDisplayStyle::markers: return 0.3;
    case VideoChapterDisplayStyle::underline: return 0.38;
    case VideoChapterDisplayStyle::pill: return 0.42;
    case VideoChapterDisplayStyle::meter: return 0.3;
    }
    return 0.58;
}

QString chapterNumber(int ordinal) {
    // The placeholder is replaced as plain text, not by a printf call, so a translation may put
    // the number anywhere, and one without "%d" simply shows no number.
    return localized("Chapter %d").replace(QStringLiteral("%d"), QString::number(ordinal));
}

} // namespace

// The display style is read once, here; the methods below only use the kept value.
RecordingSegmentSpanView::RecordingSegmentSpanView(const QUuid& segmentId, VideoEditorVM& vm, double startSec,
                                                   double endSec, int ordinal)
    : SpanItem(vm), m_segmentId(segmentId), m_startSec(startSec), m_endSec(endSec), m_ordinal(ordinal),
      m_displayStyle(VideoChapterDisplayStyles::current()) {}

// Stores the times for the tool tip. Neither the model nor the span's frame changes here.
void RecordingSegmentSpanView::setRange(double startSec, double endSec) {
    m_startSec = startSec;
    m_endSec = endSec;
}

// Looks the segment up by id at each call, because the model's list may have changed since the
// span was made. The result is a copy, or nothing once the segment is gone.
std::optional<RecordingSegment> RecordingSegmentSpanView::segment() const {
    for (const RecordingSegment& s : vm().recordingSegments())
        if (s.id == m_segmentId)
            return s;
    return std::nullopt;
}

bool RecordingSegmentSpanView::isSegmentEnabled() const {
    const std::optional<RecordingSegment> s = segment();
    // A segment the model no longer has counts as enabled, so it is not drawn hatched.
    return !s || s->isEnabled;
}

QString RecordingSegmentSpanView::title() const {
    if (const std::optional<RecordingSegment> s = segment())
        return vm().recordingSegmentTitle(*s);
    return chapterNumber(m_ordinal);
}

// Keeps what paint shows, which spares it two searches of the model's segments. Until this is
// called again, paint goes on showing the old title and state.
void RecordingSegmentSpanView::refreshAppearance() {
    m_shownEnabled = isSegmentEnabled();
    m_shownTitle = title();
}

// Asks the model for the title afresh, so unlike paint it does not depend on refreshAppearance.
QString RecordingSegmentSpanView::toolTip() const {
    return chapterNumber(m_ordinal) + QStringLiteral(": ") + title() + QStringLiteral("  ") +
           formatPlaybackTime(m_startSec) + QLatin1Char('-') + formatPlaybackTime(m_endSec);
}

// Layers go from back to front: fill, hatch for a disabled segment, grips or marker bar, name, and
// last the selection border, so that nothing covers it.
void RecordingSegmentSpanView::paint(QPainter& painter) const {
    const double w = frame().width();
    const double h = frame().height();
    const bool enabled = m_shownEnabled;
    const bool selected = vm().selectedRegionId() == selectionRef();
    const QColor grey = RowKinds::color(RowKind::recording);
    TimelinePainting::fillSpan(painter, QRectF(0, 0, w, h),
                               enabled ? withAlpha(grey, segmentStyleAlpha(m_displayStyle)) : whiteLevel(0.26, 0.5),
                               false);
    if (!enabled) {
        // Saved and restored so that antialiasing does not reach the thin rectangles drawn after
        // it. Filling a rounded path, not a rectangle, keeps the hatch out of the corners.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath outline;
        outline.addRoundedRect(QRectF(0, 0, w, h), TimelinePainting::kCornerRadius, TimelinePainting::kCornerRadius);
        // Rising to the right on screen, as the y-up original, from the span's left edge.
        const QBrush hatch = TimelinePainting::hatchBrush(h, 7, withAlpha(Qt::black, 0.35), 1);
        painter.fillPath(outline, hatch);
        painter.restore();
    }
    const auto grips = [&](double minWidth) {
        if (w <= minWidth)
            return;
        painter.fillRect(QRectF(5, 4, 2, h - 8),
                         enabled ? SystemColors::dark(SystemColor::green) : whiteLevel(0.55));
        // The left grip ends at 7, so the right one needs to start beyond 8 to stay apart from it.
        // This matters for the minimum of 14: a span 14.5 wide shows only the left grip.
        if (w - 7 > 8)
            painter.fillRect(QRectF(w - 7, 4, 2, h - 8),
                             enabled ? SystemColors::dark(SystemColor::orange) : whiteLevel(0.48));
    };
    const auto drawName = [&](double minWidth, Qt::Alignment alignment, bool numbered, double fontSize) {
        if (w <= minWidth)
            return;
        const bool centred = alignment == Qt::AlignHCenter;
        const bool markerLike =
            m_displayStyle == VideoChapterDisplayStyle::markers || m_displayStyle == VideoChapterDisplayStyle::meter;
        // The insets clear what is already drawn: 12 passes the marker bar, which ends at 7, and
        // 10 passes the left grip. Centred names get 18 on both sides, so their middle is the
        // span's middle. The 8 on the right stops just short of the grip at w - 7.
        const double left = centred ? 18 : markerLike ? 12 : 10;
        const bool wideRight =
            m_displayStyle == VideoChapterDisplayStyle::titles || m_displayStyle == VideoChapterDisplayStyle::pill;
        const double right = wideRight ? 18 : 8;
        // Leaves a band of the font size plus 6 in the middle: a span 28 high with size 10 gets an
        // inset of 6 and a band of 16. A lower span uses its full height.
        const double v = std::max((h - fontSize - 6) * 0.5, 0.0);
        // The name goes in after the number, so a "%1" inside it is not replaced.
        const QString text = numbered ? QStringLiteral("#%1 %2").arg(m_ordinal).arg(m_shownTitle) : m_shownTitle;
        TimelinePainting::drawTitle(painter, QRectF(left, v, std::max(w - left - right, 0.0), h - 2 * v), text,
                                    TimelinePainting::systemFont(fontSize, QFont::DemiBold),
                                    enabled ? QColor(Qt::white) : whiteLevel(0.72), alignment);
    };
    switch (m_displayStyle) {
    case VideoChapterDisplayStyle::titles:
        // The name needs more room than the grips, so a span 30 wide shows grips and no name.
        grips(18);
        drawName(34, Qt::AlignHCenter, false, 10);
        break;
    case VideoChapterDisplayStyle::compact:
    case VideoChapterDisplayStyle::underline:
        grips(14);
        drawName(28, Qt::AlignLeft, true, 9);
        break;
    case VideoChapterDisplayStyle::markers:
    case VideoChapterDisplayStyle::meter:
        painter.fillRect(QRectF(4, 3, 3, h - 6), enabled ? grey : whiteLevel(0.52));
        // Between 58 and 110 the number is put in front, so the chapter can still be told when its
        // title is cut; from 110 on the title stands alone.
        drawName(58, Qt::AlignLeft, w < 110, 9);
        break;
    case VideoChapterDisplayStyle::pill:
        grips(18);
        drawName(34, Qt::AlignHCenter, false, 9);
        break;
    }
    if (selected)
        TimelinePainting::fillSpan(painter, QRectF(0, 0, w, h), Qt::transparent, true);
}

// The part pressed makes no difference, since the grips are only painted. The click stays pending
// until the pointer moves too far or the button comes up; returning true keeps the drag with this
// span.
bool RecordingSegmentSpanView::press(Part, QPointF at) {
    vm().setSelectedRegionId(RegionRef{RegionKind::recordingSegment, m_segmentId});
    if (const std::optional<double> t = timeAt(at))
        vm().seek(*t);
    m_mouseDownPending = true;
    m_mouseDownAnchor = at;
    return true;
}

void RecordingSegmentSpanView::drag(QPointF at, Qt::KeyboardModifiers) {
    if (!m_mouseDownAnchor)
        return;
    // Once the pointer has gone past the slop the press is a scrub for good, even if it comes back
    // to the anchor. Before that nothing seeks, so a slightly shaky click leaves the playhead
    // where the press put it.
    if (QLineF(*m_mouseDownAnchor, at).length() >= kClickSlop)
        m_mouseDownPending = false;
    if (m_mouseDownPending)
        return;
    if (const std::optional<double> t = timeAt(at))
        vm().seek(*t);
}

void RecordingSegmentSpanView::release(QPointF at) {
    // The state is copied and cleared before the model is called, so each way out leaves the span
    // at rest, and an endDrag arriving during those calls would find nothing left to cancel.
    const bool pending = m_mouseDownPending;
    const std::optional<QPointF> anchor = m_mouseDownAnchor;
    m_mouseDownPending = false;
    m_mouseDownAnchor.reset();
    // No anchor means no press, or one that endDrag has already cancelled.
    if (!anchor)
        return;
    if (!pending) {
        if (const std::optional<double> t = timeAt(at))
            vm().seek(*t);
        return;
    }
    // Measured again because the button may come up away from the anchor with no drag step in
    // between.
    if (QLineF(*anchor, at).length() < kClickSlop)
        vm().toggleRecordingSegment(m_segmentId);
}

void RecordingSegmentSpanView::endDrag() {
    // A click cut short by a command is no click: nothing is toggled.
    m_mouseDownPending = false;
    // Without an anchor the later drag and release of the same press return at once.
    m_mouseDownAnchor.reset();
}

// The segment is selected before its menu is built, and stays selected even if no menu comes up.
// Ownership of the menu passes to execContextMenu.
bool RecordingSegmentSpanView::contextMenu(QPointF at, QPoint globalPos) {
    vm().setSelectedRegionId(RegionRef{RegionKind::recordingSegment, m_segmentId});
    RowView* r = row();
    if (!r)
        return false;
    std::unique_ptr<QMenu> menu = r->recordingMenu(at);
    if (!menu)
        return false;
    execContextMenu(std::move(menu), globalPos);
    return true;
}

TrackBaseSpanView::TrackBaseSpanView(RowKind kind, VideoEditorVM& vm, bool isEnabled)
    : SpanItem(vm), m_kind(kind), m_isEnabled(isEnabled) {}

QString TrackBaseSpanView::toolTip() const {
    return RowKinds::title(m_kind, vm().hasAudioTrack(), vm().hasSeparateAudioTracks());
}

void TrackBaseSpanView::paint(QPainter& painter) const {
    const double w = frame().width();
    const double h = frame().height();
    const double m = h / 2;
    const QColor tint = RowKinds::color(m_kind);
    // Only the visible part of a strip that may be thousands of points wide.
    const QRectF visible = painter.clipBoundingRect().isEmpty()
                               ? QRectF(0, 0, w, h)
                               : painter.clipBoundingRect().intersected(QRectF(0, 0, w, h));
    // The container's own extent in the strip's coordinates: a strip at x = -500 in a container
    // 800 wide shows 500 to 1300. The clip then narrows this further where it touches the strip.
    QRectF dirty = QRectF(-frame().x(), 0, container() ? container()->width() : w, h).intersected(QRectF(0, 0, w, h));
    if (!visible.isEmpty())
        dirty = dirty.intersected(visible);
    TimelinePainting::fillSpan(painter, QRectF(0, 0, w, h), withAlpha(tint, m_isEnabled ? 0.3 : 0.12), false);
    if (m_kind == RowKind::systemAudio || m_kind == RowKind::mic) {
        drawWaveform(painter, dirty);
    } else {
        painter.fillRect(QRectF(8, m - 3, std::max(w - 16, 0.0), 6), withAlpha(tint, m_isEnabled ? 0.78 : 0.3));
        const QColor tick = withAlpha(Qt::white, m_isEnabled ? 0.72 : 0.25);
        // Ticks stand at 14 plus multiples of 18 from the strip's start, whichever part is
        // painted, so they move with the content when it scrolls. With the dirty area starting at
        // 510 the first is at 500, which covers a tick cut by the edge.
        const double first = std::max(14.0, 14 + std::floor((dirty.left() - 14) / 18) * 18);
        for (double x = first; x < w - 12 && x < dirty.right() + 18; x += 18)
            painter.fillRect(QRectF(x, m - 6, 2, 12), tick);
    }
    if (w > 56) {
        // The label sits at the strip's start, which scrolls with the content.
        const QFont font = TimelinePainting::systemFont(10, QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(withAlpha(Qt::white, m_isEnabled ? 0.92 : 0.48));
        painter.drawText(QRectF(12, 0, w - 12, h), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label());
    }
}

QString TrackBaseSpanView::label() const {
    QString text = RowKinds::title(m_kind, vm().hasAudioTrack(), vm().hasSeparateAudioTracks());
    if (!m_isEnabled)
        text += QLatin1Char(' ') + localized("Off");
    return text;
}

void TrackBaseSpanView::drawWaveform(QPainter& painter, const QRectF& dirty) const {
    const double w = frame().width();
    const double h = frame().height();
    const double m = h / 2;
    const QColor tint = RowKinds::color(m_kind);
    // paint comes here only for the two audio rows, so whatever is not system audio is the
    // microphone.
    const std::optional<media::AudioWaveform>& waveform =
        m_kind == RowKind::systemAudio ? vm().systemAudioWaveform() : vm().micAudioWaveform();
    // Without levels a flat line marks the track, so the strip does not look empty.
    if (!waveform || waveform->levels.empty()) {
        painter.fillRect(QRectF(8, m - 1, std::max(w - 16, 0.0), 2), withAlpha(tint, m_isEnabled ? 0.52 : 0.22));
        return;
    }
    // Only columns in or next to the dirty area are measured, since each costs a search for its
    // peak. The strip's first and last 8 points stay free.
    const double x0 = std::max(std::floor(dirty.left() / kBarPitch) * kBarPitch, 8.0);
    const double xe = std::min(dirty.right() + kBarPitch, w - 8);
    if (xe > x0) {
        const QColor bar = withAlpha(tint, m_isEnabled ? 0.86 : 0.3);
        // Half the height a full level may take: 9 in a strip 28 high, so level 1 draws a bar of
        // 18 about the middle. Silence still gives a bar of 2.
        const double a = std::max((h - 10) * 0.5, 1.0);
        const double n = std::max(w, 1.0);
        for (double x = x0; x < xe; x += kBarPitch) {
            const double level = waveformColumnLevel(*waveform, vm().duration(), x, n);
            const double b = std::max(level * a, 1.0);
            painter.fillRect(QRectF(x, m - b, 2, 2 * b), bar);
        }
    }
    painter.fillRect(QRectF(8, m - 0.5, std::max(w - 16, 0.0), 1), withAlpha(Qt::white, m_isEnabled ? 0.16 : 0.08));
}

// A base strip is no region to select, so pressing it clears the selection. That happens even
// where the point gives no time to seek to.
bool TrackBaseSpanView::press(Part, QPointF at) {
    vm().setSelectedRegionId(std::nullopt);
    if (const std::optional<double> t = timeAt(at))
        vm().seek(*t);
    // Dragging on from the strip scrubs through the container.
    return false;
}

// Unlike the segment's menu, this one leaves the selection alone.
bool TrackBaseSpanView::contextMenu(QPointF at, QPoint globalPos) {
    RowView* r = row();
    if (!r)
        return false;
    std::unique_ptr<QMenu> menu = r->trackMenu(at);
    if (!menu)
        return false;
    execContextMenu(std::move(menu), globalPos);
    return true;
}

} // namespace vesk
