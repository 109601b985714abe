/*
 * Shows one chapter of the chapters row and turns mouse input into playhead scrubs or boundary
 * moves. Painting works from values that refreshAppearance copies out of the model, so that must
 * run before the first paint and after a style change; hit tests and drags look the chapter up
 * afresh by id. An edge drag goes from beginEdgeDrag through continueEdgeDrag to finishEdgeDrag,
 * and the ranges held by the two spans are provisional until that last call hands the boundary to
 * the model.
 */
#include "video/view/timeline/ChapterSpanView.h"

#include "foundation/Localization.h"
#include "ui/SystemBeeper.h"
#include "video/model/VideoEditorVM.h"
#include "video/view/PlaybackTimeText.h"
#include "video/view/timeline/RowView.h"
#include "video/view/timeline/TimelinePainting.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <utility>
#include <cmath>

namespace vesk {

double chapterSpanStyleAlpha(VideoChapterDisplayStyle style) {
    switch (style) {
    case VideoChapterDisplayStyle::titles: return 0.6;
    case VideoChapterDisplayStyle::compact: return 0.46;
    case VideoChapterDisplayStyle::markers: return 0.32;
    case VideoChapterDisplayStyle::underline: return 0.38;
    case VideoChapterDisplayStyle::pill: return 0.44;
    case VideoChapterDisplayStyle::meter: return 0.3;
    }
    // Reached only by a value outside the enumerators; it gets the same alpha as titles.
    return 0.6;
}

ChapterSpanView::ChapterSpanView(const QUuid& chapterId, VideoEditorVM& vm, double startSec, double endSec,
                                 int ordinal)
    : SpanItem(vm), m_chapterId(chapterId), m_startSec(startSec), m_endSec(endSec), m_ordinal(ordinal),
      m_displayStyle(VideoChapterDisplayStyles::current()) {}

// Stores the times only. The frame stays where it is until it is set separately, as placeFromRange
// does during a drag.
void ChapterSpanView::setRange(double startSec, double endSec) {
    m_startSec = startSec;
    m_endSec = endSec;
}

// Returns a copy, so the result stays valid if the model's list changes afterwards. Empty means
// the chapter has left the model while its span still exists, and callers must handle that.
std::optional<ChapterSegment> ChapterSpanView::chapter() const {
    for (const ChapterSegment& c : vm().chapterSegments())
        if (c.id == m_chapterId)
            return c;
    return std::nullopt;
}

std::optional<ChapterEdgeBounds> ChapterSpanView::neighborBounds(HandleSide side) const {
    return chapterNeighborBounds(vm().chapterSegments(), m_chapterId, side);
}

bool ChapterSpanView::handleVisible(HandleSide side) const { return neighborBounds(side).has_value(); }

QColor ChapterSpanView::backgroundColor() const {
    const std::optional<ChapterSegment> c = chapter();
    const QColor teal = RowKinds::color(RowKind::chapters);
    QColor colour = c ? VideoEditorVM::color(vm().chapterColor(*c), teal) : teal;
    // Skipping multiplies the style's alpha instead of replacing it: a skipped chapter in the
    // titles style gets 0.6 * 0.42 = 0.252.
    const double skipped = c && c->isSkipped ? 0.42 : 1.0;
    return withAlpha(colour, chapterSpanStyleAlpha(m_displayStyle) * skipped);
}

QString ChapterSpanView::title() const {
    if (const std::optional<ChapterSegment> c = chapter())
        return vm().chapterTitle(*c);
    // With the chapter gone from the model, the span's own ordinal still gives a name, such as
    // "Chapter 3" for ordinal 3 in English.
    return localized("Chapter %d").replace(QStringLiteral("%d"), QString::number(m_ordinal));
}

QString ChapterSpanView::toolTip() const {
    return localized("Chapter %d").replace(QStringLiteral("%d"), QString::number(m_ordinal)) + QStringLiteral(": ") +
           title() + QStringLiteral("  ") + formatPlaybackTime(m_startSec) + QLatin1Char('-') +
           formatPlaybackTime(m_endSec);
}

void ChapterSpanView::refreshAppearance() {
    m_leftVisible = handleVisible(HandleSide::left);
    m_rightVisible = handleVisible(HandleSide::right);
    const std::optional<ChapterSegment> c = chapter();
    const QColor teal = RowKinds::color(RowKind::chapters);
    m_shownColour = c ? VideoEditorVM::color(vm().chapterColor(*c), teal) : teal;
    m_shownBackground = backgroundColor();
    m_shownTitle = title();
}

// A third of the span up to 6 pixels, so the two handles never cover the body: a 9-pixel span has
// 3-pixel handles and 3 pixels of body between them, and from 18 pixels on they stay at 6.
double ChapterSpanView::handleWidth() const { return std::min(std::max(frame().width() / 3, 0.0), 6.0); }

// Draws in the span's own coordinates, with (0, 0) at its top left corner; the container
// translates the painter there first.
void ChapterSpanView::paint(QPainter& painter) const {
    const double w = frame().width();
    const double h = frame().height();
    const bool selected = vm().selectedRegionId() == selectionRef();
    TimelinePainting::fillSpan(painter, QRectF(0, 0, w, h), m_shownBackground, selected);
    const QColor& colour = m_shownColour;
    const QString& name = m_shownTitle;

    const auto grips = [&](double minWidth) {
        if (w <= minWidth)
            return;
        painter.fillRect(QRectF(5, 4, 2, h - 8), withAlpha(Qt::white, 0.78));
        // The right bar needs more room than the left one. A compact span 17 pixels wide passes
        // its minimum of 14, but 17 - 7 = 10 is not over 12, so it gets the left bar alone.
        if (w - 7 > 12)
            painter.fillRect(QRectF(w - 7, 4, 2, h - 8), withAlpha(Qt::white, 0.78));
    };
    const auto drawName = [&](Qt::Alignment alignment, double maxFont) {
        // The font follows the width between 7 and maxFont: 25 pixels give 8, 20 give 6.4 raised
        // to 7, and 40 give 12.8 cut to the maximum.
        const double f = std::min(std::max(0.32 * w, 7.0), maxFont);
        const bool centred = alignment == Qt::AlignHCenter;
        const bool markerLike =
            m_displayStyle == VideoChapterDisplayStyle::markers || m_displayStyle == VideoChapterDisplayStyle::meter;
        const double leftCap = centred ? 18 : markerLike ? 12 : 10;
        const bool wideRight =
            m_displayStyle == VideoChapterDisplayStyle::titles || m_displayStyle == VideoChapterDisplayStyle::pill;
        // The two centred styles, titles and pill, have a cap of 18 on both sides. Their insets
        // are therefore equal and the name stays centred in the span; changing one cap alone would
        // shift it.
        const double rightCap = wideRight ? 18 : 8;
        const double left = std::min(std::max(0.18 * w, 0.0), leftCap);
        const double right = std::max(std::min(0.18 * w, rightCap), 0.0);
        // Leaves a text box of the font size plus 6, centred vertically: a height of 24 with font
        // 10 gives v = 4 and a box 16 high. A lower span falls back to v = 0 and its full height.
        const double v = std::max((h - f - 6) * 0.5, 0.0);
        TimelinePainting::drawTitle(painter, QRectF(left, v, std::max(w - left - right, 0.0), h - 2 * v),
                                    chapterSpanTitle(m_displayStyle, w, m_ordinal, name),
                                    TimelinePainting::systemFont(f, QFont::DemiBold), Qt::white, alignment);
    };

    switch (m_displayStyle) {
    case VideoChapterDisplayStyle::titles:
        grips(18);
        drawName(Qt::AlignHCenter, 10);
        break;
    case VideoChapterDisplayStyle::compact:
        grips(14);
        drawName(Qt::AlignLeft, 9);
        break;
    case VideoChapterDisplayStyle::markers:
        painter.fillRect(QRectF(4, 3, 3, h - 6), colour);
        drawName(Qt::AlignLeft, 9);
        break;
    case VideoChapterDisplayStyle::underline: {
        drawName(Qt::AlignLeft, 9);
        const QRectF track(8, h - 4 - 3, std::max(w - 16, 0.0), 3);
        if (track.width() > 2) {
            painter.fillRect(track, withAlpha(Qt::white, 0.22));
            painter.fillRect(track, withAlpha(colour, 0.92));
        }
        break;
    }
    case VideoChapterDisplayStyle::pill: {
        drawName(Qt::AlignHCenter, 9);
        const double rh = std::max(h - 8, 3.0);
        // Sits 4 pixels above the bottom edge, like the bars of the other styles. A height of 24
        // gives rh = 16 and a top of 4.
        const QRectF r(7, h - 4 - rh, std::max(w - 14, 0.0), rh);
        if (r.width() > 4) {
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing, true);
            QPainterPath capsule;
            const double d = r.height();
            capsule.addEllipse(QRectF(r.left(), r.top(), d, d));
            // Two end circles joined by a rectangle: 30 wide and 16 high puts a 14-pixel rectangle
            // between the circles' centres. When the height reaches the width, the single circle
            // is the whole shape.
            if (d < r.width()) {
                capsule.addRect(QRectF(r.left() + d / 2, r.top(), r.width() - d, d));
                capsule.addEllipse(QRectF(r.right() - d, r.top(), d, d));
            }
            // The circles overlap the rectangle, and the default odd-even rule would leave those
            // overlaps unfilled.
            capsule.setFillRule(Qt::WindingFill);
            // This lies over the name drawn above, so a stronger alpha would tint the text as
            // well.
            painter.fillPath(capsule, withAlpha(colour, 0.18));
            painter.restore();
        }
        break;
    }
    case VideoChapterDisplayStyle::meter: {
        const double th = std::max(h - 8, 3.0);
        for (int i = 0;; ++i) {
            const double x = 8 + 8.0 * i;
            // Only whole bars that end at least 8 pixels before the right edge are drawn. A width
            // of 40 gives bars at 8, 16 and 24; one at 32 would end at 37, past 32. Below 21
            // pixels there are none.
            if (x + 5 > w - 8)
                break;
            painter.fillRect(QRectF(x, h - 4 - th, 5, th), withAlpha(colour, i % 3 == 0 ? 0.84 : 0.46));
        }
        drawName(Qt::AlignLeft, 9);
        break;
    }
    }
    // The usable grips, as the handles' own light backgrounds.
    const double hw = handleWidth();
    // Uses the flags from the last refresh, because asking the model for neighbours on each paint
    // would be slow.
    if (m_leftVisible)
        painter.fillRect(QRectF(0, 0, hw, h), withAlpha(Qt::white, 0.25));
    if (m_rightVisible)
        painter.fillRect(QRectF(w - hw, 0, hw, h), withAlpha(Qt::white, 0.25));
}

// Handles are tested before the body they lie on, and against the live model: a handle whose
// neighbour has gone falls through to the body even if it is still painted.
SpanItem::Part ChapterSpanView::hitTest(QPointF local) const {
    const double hw = handleWidth();
    const double h = frame().height();
    if (QRectF(0, 0, hw, h).contains(local) && handleVisible(HandleSide::left))
        return Part::leftHandle;
    if (QRectF(frame().width() - hw, 0, hw, h).contains(local) && handleVisible(HandleSide::right))
        return Part::rightHandle;
    return SpanItem::hitTest(local);
}

bool ChapterSpanView::press(Part part, QPointF at) {
    switch (part) {
    case Part::leftHandle: beginEdgeDrag(HandleSide::left, at.x()); break;
    case Part::rightHandle: beginEdgeDrag(HandleSide::right, at.x()); break;
    case Part::body:
    case Part::none:
        m_isScrubbing = true;
        scrub(at);
        break;
    }
    // Also true when beginEdgeDrag refused with a beep. The container then keeps this span as its
    // grab, and the moves that follow do nothing, as neither drag state is set.
    return true;
}

void ChapterSpanView::drag(QPointF at, Qt::KeyboardModifiers modifiers) {
    if (m_dragMode)
        continueEdgeDrag(at, modifiers);
    else if (m_isScrubbing)
        scrub(at);
}

void ChapterSpanView::release(QPointF at) {
    if (m_isScrubbing) {
        // Cleared before the last scrub, so isDragging() is already false for whatever the
        // selection and seek set off.
        m_isScrubbing = false;
        scrub(at);
    } else {
        finishEdgeDrag();
    }
}

// Ends a drag without a pointer position: a scrub just stops where it was, while a boundary move
// is still committed at its last place.
void ChapterSpanView::endDrag() {
    m_isScrubbing = false;
    finishEdgeDrag();
}

// Selects the chapter and, given a point, moves the playhead there. Without a point the playhead
// stays, which is how the context menu uses it.
void ChapterSpanView::scrub(std::optional<QPointF> at) {
    vm().setSelectedRegionId(RegionRef{RegionKind::chapter, m_chapterId});
    if (at)
        if (const std::optional<double> t = timeAt(*at))
            vm().seek(*t);
    if (RowView* r = row())
        r->refreshSelection();
}

void ChapterSpanView::beginEdgeDrag(HandleSide side, double mouseX) {
    m_isScrubbing = false;
    const std::optional<ChapterEdgeBounds> bounds = neighborBounds(side);
    if (!bounds) {
        appBeeper().beep();
        return;
    }
    vm().setSelectedRegionId(RegionRef{RegionKind::chapter, m_chapterId});
    if (const std::optional<double> t = timeAt(QPointF(mouseX, 0)))
        vm().seek(*t);
    // Moves are measured from these starting values, not from the previous move, so a pointer that
    // overshoots a limit and comes back finds the boundary under it again.
    m_dragStartMouseX = mouseX;
    m_dragInitialStart = m_startSec;
    m_dragInitialEnd = m_endSec;
    m_dragNeighborId = bounds->neighborId;
    m_dragNeighborInitialStart = bounds->neighborStart;
    m_dragNeighborInitialEnd = bounds->neighborEnd;
    m_dragMode = side;
    m_dragPreSnapshot = vm().makeSnapshot();
}

// Looked up by id on each call, so no pointer to the neighbour is kept across a rebuild of the row
// that could delete it.
ChapterSpanView* ChapterSpanView::neighborSpan() const {
    if (!container() || !m_dragNeighborId)
        return nullptr;
    for (const auto& span : container()->spans())
        if (auto* chapterSpan = dynamic_cast<ChapterSpanView*>(span.get()))
            if (chapterSpan->chapterId() == *m_dragNeighborId)
                return chapterSpan;
    return nullptr;
}

void ChapterSpanView::placeFromRange() {
    const double x0 = xForTime(m_startSec);
    const double x1 = xForTime(m_endSec);
    // A very short chapter is widened to stay visible and may overlap the next one: times falling
    // at 100 and 103 give a span 8 pixels wide, not 3.
    setFrame(QRectF(x0, frame().y(), std::max(x1 - x0, kMinWidth), frame().height()));
}

void ChapterSpanView::continueEdgeDrag(QPointF at, Qt::KeyboardModifiers modifiers) {
    const double d = vm().duration();
    // Written as !(d > 0) so that a NaN duration is turned away along with zero and negative ones.
    if (!container() || !m_dragMode || !(d > 0))
        return;
    const std::optional<ChapterEdgeBounds> bounds = neighborBounds(*m_dragMode);
    if (!bounds)
        return;
    // Pixels to seconds over the track: with a duration of 60 and a track of 600 pixels, 50 pixels
    // to the right are 5 seconds. trackWidth() is at least 1, so the division is sound.
    const double delta = d * (at.x() - m_dragStartMouseX) / trackWidth();
    const bool right = *m_dragMode == HandleSide::right;
    const double t =
        chapterEdgeStep(right ? m_dragInitialEnd : m_dragInitialStart, delta, *bounds, !(modifiers & Qt::ShiftModifier));
    ChapterSpanView* neighbor = neighborSpan();
    // Both spans take the same time, which keeps the chapters free of gaps and overlaps during the
    // drag.
    if (right) {
        m_endSec = t;
        if (neighbor)
            neighbor->m_startSec = t;
    } else {
        m_startSec = t;
        if (neighbor)
            neighbor->m_endSec = t;
    }
    if (neighbor)
        neighbor->placeFromRange();
    placeFromRange();
}

void ChapterSpanView::finishEdgeDrag() {
    if (!m_dragMode)
        return;
    const HandleSide side = *m_dragMode;
    // Reset before the model is written, so a nested call to this method returns at once instead
    // of committing twice.
    m_dragMode.reset();
    std::optional<VideoSnapshot> before = std::move(m_dragPreSnapshot);
    m_dragPreSnapshot.reset();
    // Must come before m_dragNeighborId is cleared below, since neighborSpan() searches by it. The
    // comparison is also made before the model call, which may rebuild the spans.
    const ChapterSpanView* neighbor = neighborSpan();
    const bool neighborMoved = neighbor && rangeChanged(neighbor->m_startSec, neighbor->m_endSec,
                                                        m_dragNeighborInitialStart, m_dragNeighborInitialEnd);
    const std::optional<QUuid> neighborId = std::exchange(m_dragNeighborId, std::nullopt);
    const auto& chapters = vm().chapterSegments();
    const bool neighborGone = neighborId && std::none_of(chapters.begin(), chapters.end(), [&](const ChapterSegment& c) {
                                  return c.id == *neighborId;
                              });
    // A boundary one of whose chapters left the model while the button was held has
    // nothing to commit, and its pre-drag state must not land on top of the step that
    // removed the chapter.
    if (!chapter() || neighborGone)
        return;
    const bool changed = rangeChanged(m_startSec, m_endSec, m_dragInitialStart, m_dragInitialEnd) || neighborMoved;
    const bool leading = side == HandleSide::left;
    vm().moveChapterEdge(m_chapterId, leading, leading ? m_startSec : m_endSec);
    // Pushed after the move but holding the state from before it, so undo goes back to where the
    // drag began. A press and release without movement leaves no undo step.
    if (changed && before)
        vm().pushUndo(std::move(*before));
}

bool ChapterSpanView::contextMenu(QPointF, QPoint globalPos) {
    scrub(std::nullopt);
    RowView* r = row();
    // False lets the container offer its own menu instead.
    if (!r)
        return false;
    // The menu may outlive this span (its actions rebuild the row): nothing of the span
    // is touched once it is shown.
    execContextMenu(r->chapterContextMenu(m_chapterId), globalPos);
    return true;
}

} // namespace vesk
