#include "video/view/timeline/SpanView.h"

#include "foundation/Localization.h"
#include "video/model/VideoEditorVM.h"
#include "video/view/timeline/TimelinePainting.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vesk {

bool rangeChanged(double start, double end, double initialStart, double initialEnd) {
    return !(start == initialStart) || !(end == initialEnd);
}

SpanView::SpanView(RegionRef ref, RowKind kind, VideoEditorVM& vm, double startSec, double endSec,
                   std::optional<QString> label)
    : SpanItem(vm), m_ref(ref), m_kind(kind), m_startSec(startSec), m_endSec(endSec), m_labelText(std::move(label)) {}

void SpanView::setRange(double startSec, double endSec) {
    m_startSec = startSec;
    m_endSec = endSec;
}

void SpanView::setLabelText(std::optional<QString> label) {
    m_labelText = std::move(label);
    update();
}

bool SpanView::isSelected() const { return vm().selectedRegionId() == m_ref; }

void SpanView::setHovering(bool hovering) {
    m_isHovering = hovering;
    update();
}

void SpanView::paint(QPainter& painter) const {
    const QRectF bounds(QPointF(0, 0), frame().size());
    const QColor tint = RowKinds::color(m_kind);
    // The grips, as the handles' own light backgrounds, go with the background.
    TimelinePainting::fillSpan(painter, bounds, withAlpha(tint, m_isHovering ? 0.6 : 0.4), isSelected(),
                               kHandleWidth, withAlpha(Qt::white, 0.25));
    const double w = bounds.width();
    const double h = bounds.height();
    if (m_labelText && !m_labelText->isEmpty()) {
        const QFont font = TimelinePainting::monospacedDigitFont(10, QFont::DemiBold);
        // Only what can show in the span is laid out: a long text would otherwise cost a
        // layout of every character on each paint.
        const QFontMetricsF metrics(font);
        const QString text = TimelinePainting::visiblePrefix(*m_labelText, metrics, w);
        if (text != m_measuredText || m_measuredText.isNull() || !(font == m_measuredFont)) {
            // Laid out once and kept: every zoom step paints the label again, and shaping
            // it each time costs more than the rest of the span.
            m_measuredText = text;
            m_measuredFont = font;
            m_measuredWidth = metrics.horizontalAdvance(text);
            m_measuredLabel = QStaticText(text);
            m_measuredLabel.setTextFormat(Qt::PlainText);
            m_measuredLabel.prepare(QTransform(), font);
            m_measuredLeftBearing = text.isEmpty() ? 0.0 : metrics.leftBearing(text.at(0));
            m_measuredLineHeight = metrics.height();
            // The first character alone, for spans too narrow to show more of it.
            const QString first = text.left(text.size() > 1 && text.at(0).isHighSurrogate() ? 2 : 1);
            m_measuredFirstAdvance = metrics.horizontalAdvance(first);
            m_measuredFirst = QStaticText(first);
            m_measuredFirst.setTextFormat(Qt::PlainText);
            m_measuredFirst.prepare(QTransform(), font);
        }
        const double tw = m_measuredWidth;
        const double x = std::max((w - tw) * 0.5, 6.0);
        // A span too narrow for any of the text (most of a crowded row when zoomed out)
        // skips the text altogether; a point of slack covers the glyph's edge.
        if (!text.isEmpty() && x + m_measuredLeftBearing - 1 < w) {
            // The container restores the painter after each span; the label is the last
            // thing drawn. Only a label that reaches the span's edge needs the clip.
            if (x + tw + 2 > w || m_measuredLineHeight > h)
                painter.setClipRect(bounds, Qt::IntersectClip);
            painter.setFont(font);
            painter.setPen(Qt::white);
            // Centred on the line's height, as a vertically centred line of text is. Where
            // the span cuts into the first character (a crowded row zoomed out), that one
            // character draws what shows; two pixels to spare keep the next one's overhang
            // out of it.
            const bool onlyTheFirst = w - x < m_measuredFirstAdvance - 2;
            painter.drawStaticText(QPointF(x, (h - m_measuredLineHeight) * 0.5),
                                   onlyTheFirst ? m_measuredFirst : m_measuredLabel);
        }
    }
}

SpanItem::Part SpanView::hitTest(QPointF local) const {
    const double w = frame().width();
    const double h = frame().height();
    // Where the grips overlap (a span narrower than 12) the left one wins.
    if (QRectF(0, 0, kHandleWidth, h).contains(local))
        return Part::leftHandle;
    if (QRectF(w - kHandleWidth, 0, kHandleWidth, h).contains(local))
        return Part::rightHandle;
    return SpanItem::hitTest(local);
}

Qt::CursorShape SpanView::cursorFor(Part part) const {
    return part == Part::body ? Qt::OpenHandCursor : SpanItem::cursorFor(part);
}

void SpanView::selectAndSeek(QPointF at) {
    vm().setSelectedRegionId(m_ref);
    if (const std::optional<double> t = timeAt(at))
        vm().seek(*t);
}

void SpanView::beginDrag(SpanDragMode mode, double mouseX) {
    m_dragStartMouseX = mouseX;
    m_dragInitialStart = m_startSec;
    m_dragInitialEnd = m_endSec;
    m_dragMode = mode;
    // Taken after the selection and the seek, so that undo returns to this moment.
    m_dragPreSnapshot = vm().makeSnapshot();
}

bool SpanView::press(Part part, QPointF at) {
    switch (part) {
    case Part::leftHandle: beginResize(HandleSide::left, at.x()); break;
    case Part::rightHandle: beginResize(HandleSide::right, at.x()); break;
    case Part::body:
    case Part::none:
        selectAndSeek(at);
        if (container())
            beginDrag(SpanDragMode::move, at.x());
        break;
    }
    return true;
}

void SpanView::beginResize(HandleSide side, double mouseX) {
    selectAndSeek(QPointF(mouseX, 0));
    beginDrag(side == HandleSide::right ? SpanDragMode::resizeRight : SpanDragMode::resizeLeft, mouseX);
}

void SpanView::continueDrag(QPointF at, Qt::KeyboardModifiers modifiers) {
    const double d = vm().duration();
    if (!container() || !m_dragMode || !(d > 0))
        return;
    const double delta = (at.x() - m_dragStartMouseX) / trackWidth() * d;
    const SpanRange range = dragSpanStep(*m_dragMode, {m_dragInitialStart, m_dragInitialEnd}, delta, d,
                                         !(modifiers & Qt::ShiftModifier));
    m_startSec = range.start;
    m_endSec = range.end;
    const double x0 = xForTime(m_startSec);
    const double x1 = xForTime(m_endSec);
    setFrame(QRectF(x0, frame().y(), std::max(x1 - x0, kMinWidth), frame().height()));
}

bool SpanView::regionExists() const {
    const auto has = [this](const auto& list) {
        return std::any_of(list.begin(), list.end(), [this](const auto& r) { return r.id == m_ref.id; });
    };
    switch (m_ref.kind) {
    case RegionKind::trim: return has(vm().trimRegions());
    case RegionKind::speed: return has(vm().speedRegions());
    case RegionKind::annotation: return has(vm().annotationRegions());
    case RegionKind::chapter: return has(vm().chapterSegments());
    case RegionKind::recordingSegment: return has(vm().recordingSegments());
    case RegionKind::systemAudioMute: return has(vm().systemAudioMuteRegions());
    case RegionKind::micMute: return has(vm().micMuteRegions());
    case RegionKind::webcamHidden: return has(vm().webcamHiddenRegions());
    }
    return false;
}

void SpanView::commit() {
    VideoEditorVM& model = vm();
    switch (m_ref.kind) {
    case RegionKind::trim: model.updateTrimRegion(m_ref.id, m_startSec, m_endSec); break;
    case RegionKind::speed: {
        std::vector<SpeedRegion> list = model.speedRegions();
        for (SpeedRegion& r : list)
            if (r.id == m_ref.id) {
                r.startSec = m_startSec;
                r.endSec = m_endSec;
                break;
            }
        model.setSpeedRegions(model.resolveSpeedOverlaps(list, m_ref.id));
        model.scheduleAutosave();
        break;
    }
    case RegionKind::annotation: {
        std::vector<AnnotationRegion> list = model.annotationRegions();
        for (AnnotationRegion& r : list)
            if (r.id == m_ref.id) {
                r.startSec = m_startSec;
                r.endSec = m_endSec;
                break;
            }
        model.setAnnotationRegions(std::move(list));
        model.scheduleAutosave();
        break;
    }
    case RegionKind::chapter: model.updateChapterRange(m_ref.id, m_startSec, m_endSec); break;
    case RegionKind::recordingSegment: break;
    case RegionKind::systemAudioMute:
        model.updateMuteRegion(AudioTrack::systemAudio, m_ref.id, m_startSec, m_endSec);
        break;
    case RegionKind::micMute: model.updateMuteRegion(AudioTrack::microphone, m_ref.id, m_startSec, m_endSec); break;
    case RegionKind::webcamHidden: model.updateWebcamHiddenRegion(m_ref.id, m_startSec, m_endSec); break;
    }
}

void SpanView::finishDrag() {
    if (!m_dragMode)
        return;
    m_dragMode.reset();
    std::optional<VideoSnapshot> before = std::move(m_dragPreSnapshot);
    m_dragPreSnapshot.reset();
    // A region that left the model while the button was held (deleted, undone) has
    // nothing to commit, and its pre-drag state must not land on top of the step that
    // removed it.
    if (!regionExists())
        return;
    commit();
    if (before && rangeChanged(m_startSec, m_endSec, m_dragInitialStart, m_dragInitialEnd))
        vm().pushUndo(std::move(*before));
}

bool SpanView::hasOwnMenu() const {
    return m_ref.kind == RegionKind::systemAudioMute || m_ref.kind == RegionKind::micMute ||
           m_ref.kind == RegionKind::webcamHidden;
}

bool SpanView::contextMenu(QPointF at, QPoint globalPos) {
    selectAndSeek(at);
    if (!hasOwnMenu())
        return false;
    auto menu = std::make_unique<QMenu>();
    QAction* remove = menu->addAction(localized("Delete Segment"));
    // The model's change rebuilds the row, which may remove this span: the action holds
    // what it needs by value.
    VideoEditorVM* model = &vm();
    const RegionRef ref = m_ref;
    QObject::connect(remove, &QAction::triggered, menu.get(), [model, ref] {
        if (ref.kind == RegionKind::systemAudioMute)
            model->deleteMuteRegion(AudioTrack::systemAudio, ref.id);
        else if (ref.kind == RegionKind::micMute)
            model->deleteMuteRegion(AudioTrack::microphone, ref.id);
        else if (ref.kind == RegionKind::webcamHidden)
            model->deleteWebcamHiddenRegion(ref.id);
    });
    execContextMenu(std::move(menu), globalPos);
    return true;
}

void SpanView::_deleteSelf() {
    switch (m_ref.kind) {
    case RegionKind::systemAudioMute: vm().deleteMuteRegion(AudioTrack::systemAudio, m_ref.id); break;
    case RegionKind::micMute: vm().deleteMuteRegion(AudioTrack::microphone, m_ref.id); break;
    case RegionKind::webcamHidden: vm().deleteWebcamHiddenRegion(m_ref.id); break;
    default: break;
    }
}

} // namespace vesk
