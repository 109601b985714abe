/*
 * Lays out the zoom control, the ruler, the rows and the playhead, and turns mouse, wheel and
 * pinch input into seeking, zooming and scrolling. The zoom factor and scroll offset live here;
 * whatever changes them ends in applyViewport, which hands both to the children and then places
 * the playhead. Model signals come in the other direction: the playhead follows at once, while the
 * rows rebuild on a later turn of the event loop. Positions inside the track count from the right
 * edge of the title gutter, so handlers subtract the gutter first. Frame recognition runs in two
 * background steps that do not depend on the view.
 */
#include "video/view/timeline/TimelineEditorView.h"

#include "analysis/OcrSvc.h"
#include "analysis/view/OcrResultWindowController.h"
#include "foundation/Localization.h"
#include "ui/SystemBeeper.h"
#include "video/model/VideoEditorVM.h"
#include "video/view/TimelineGeometry.h"
#include "video/view/timeline/DragThroughView.h"
#include "video/view/timeline/RowView.h"
#include "video/view/timeline/TimelineChrome.h"
#include "video/view/timeline/TimelineMath.h"
#include "video/view/timeline/TimelinePainting.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFutureWatcher>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

constexpr double kTimelineGutter = TimelineGeometry::kTitleGutter;

// Runs `then` with the future's value on the GUI thread once it is ready. The watcher
// belongs to the application: a recognition the user asked for finishes even when the
// editor has closed meanwhile.
template <typename T, typename Then>
void whenReady(QFuture<T> future, Then then) {
    auto* watcher = new QFutureWatcher<T>(qApp);
    QObject::connect(watcher, &QFutureWatcher<T>::finished, watcher, [watcher, then = std::move(then)]() mutable {
        // Deletion waits for the event loop, so the watcher can still be read on the next
        // statement.
        watcher->deleteLater();
        then(watcher->result());
    });
    // Set after the connection, so that a future that has already finished still triggers the
    // callback.
    watcher->setFuture(std::move(future));
}

} // namespace

TimelineEditorView::TimelineEditorView(VideoEditorVM& vm, QWidget* parent) : QWidget(parent), m_vm(&vm) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The subviews come first because the handlers bound next use the rows and the playhead.
    buildSubviews();
    bindViewModel();
}

TimelineEditorView::~TimelineEditorView() = default;

// The model must still be there when this is called, since the pointer is followed without a test.
VideoEditorVM& TimelineEditorView::vm() const { return *m_vm; }

// Each child gets this view as its parent, which deletes it; the pointers kept here do not own
// anything.
void TimelineEditorView::buildSubviews() {
    m_zoomControl = new TimelineZoomControlView(this);
    m_zoomControl->onZoomOut = [this] { zoomOut(); };
    m_zoomControl->onZoomIn = [this] { zoomIn(); };
    m_zoomControl->onReset = [this] { resetZoom(); };
    m_ruler = new RulerView(this);
    m_ruler->setModel(m_vm);
    m_ruler->onScrub = [this](QPointF at) { scrub(at.x()); };
    for (RowKind kind : RowKinds::allCases()) {
        auto* row = new RowView(kind, *m_vm, this);
        // The trim and speed rows' menus end with the timeline's own item.
        row->onExtractFrame = [self = QPointer<TimelineEditorView>(this)] {
            if (self)
                self->_extractFrameForOCR();
        };
        // The slot is the kind's enum value. Layout walks this array, so the enum values set the
        // order of the rows from top to bottom, whatever order allCases returns.
        m_rows[static_cast<std::size_t>(kind)] = row;
    }
    // Last, so that it lies over the rows.
    m_playhead = new PlayheadView(this);
    // It stays hidden until updatePlayhead finds a usable duration and a position inside the
    // track.
    m_playhead->hide();
}

// Rebuilds at once, unlike the queued handlers in bindViewModel, so the caller sees the new spans
// on return.
void TimelineEditorView::rebuild(std::initializer_list<RowKind> kinds) {
    for (RowKind kind : kinds)
        row(kind)->rebuildSpans();
}

void TimelineEditorView::bindViewModel() {
    VideoEditorVM* vm = m_vm;
    // The playhead follows at once: one small widget moves, nothing else repaints.
    connect(vm, &VideoEditorVM::playheadPositionChanged, this, [this] {
        if (m_vm)
            updatePlayhead(m_vm->playheadPosition());
    });
    // Everything else on a later turn, and only the rows the change concerns.
    const auto later = [this, vm](auto signal, std::initializer_list<RowKind> kinds) {
        // The list is copied because an initializer_list's elements do not outlive the call, while
        // the handler runs much later.
        std::vector<RowKind> list(kinds);
        connect(vm, signal, this, [this, list] {
            for (RowKind kind : list)
                row(kind)->rebuildSpans();
        }, Qt::QueuedConnection);
    };
    later(&VideoEditorVM::trimRegionsChanged, {RowKind::trim});
    later(&VideoEditorVM::speedRegionsChanged, {RowKind::speed});
    later(&VideoEditorVM::annotationRegionsChanged, {RowKind::annotations});
    later(&VideoEditorVM::chapterSegmentsChanged, {RowKind::chapters});
    // Handled apart from the others because the change reaches further: one row gets new spans,
    // but each row shows the mask of disabled segments.
    connect(vm, &VideoEditorVM::recordingSegmentsChanged, this, [this] {
        row(RowKind::recording)->rebuildSpans();
        for (RowView* r : m_rows)
            r->updateDisabledMask();
    }, Qt::QueuedConnection);
    later(&VideoEditorVM::hasAudioTrackChanged, {RowKind::systemAudio, RowKind::mic});
    later(&VideoEditorVM::hasSeparateAudioTracksChanged, {RowKind::systemAudio, RowKind::mic});
    later(&VideoEditorVM::systemAudioWaveformChanged, {RowKind::systemAudio});
    later(&VideoEditorVM::micAudioWaveformChanged, {RowKind::mic});
    later(&VideoEditorVM::systemAudioTrackEnabledChanged, {RowKind::systemAudio});
    later(&VideoEditorVM::systemAudioMuteRegionsChanged, {RowKind::systemAudio});
    later(&VideoEditorVM::micTrackEnabledChanged, {RowKind::mic});
    later(&VideoEditorVM::micMuteRegionsChanged, {RowKind::mic});
    later(&VideoEditorVM::webcamLayoutChanged, {RowKind::webcam});
    later(&VideoEditorVM::webcamHiddenRegionsChanged, {RowKind::webcam});
    // A new selection alters how spans look and not which spans exist, so the rows are refreshed
    // without a rebuild.
    connect(vm, &VideoEditorVM::selectedRegionIdChanged, this, [this] {
        for (RowView* r : m_rows)
            r->refreshSelection();
    }, Qt::QueuedConnection);
}

double TimelineEditorView::contentWidth() const {
    return TimelineViewport{static_cast<double>(width()), m_zoomScale, m_scrollX}.contentWidth();
}

void TimelineEditorView::resizeEvent(QResizeEvent*) { layoutTimeline(); }

void TimelineEditorView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), whiteLevel(0.12));
}

void TimelineEditorView::layoutTimeline() {
    const TimelineViewport viewport{static_cast<double>(width()), m_zoomScale, m_scrollX};
    // A resize changes how far the content can scroll, so the old offset is limited again before
    // anything is placed with it.
    m_scrollX = viewport.clampedScroll(m_scrollX);
    m_zoomControl->setGeometry(0, 0, static_cast<int>(kTimelineGutter), static_cast<int>(TimelineMetrics::kRulerHeight));
    m_ruler->setGeometry(static_cast<int>(kTimelineGutter), 0, static_cast<int>(viewport.trackWidth()),
                         static_cast<int>(TimelineMetrics::kRulerHeight));
    // Sets the row frames; applyViewport then goes over the rows again without touching their
    // frames.
    placeRows(true);
    applyViewport();
}

// Row i, counted from zero, starts at the ruler height plus i row heights. Zooming and scrolling
// pass false because they move what is inside the rows and not the rows themselves. The limits
// keep a row from getting a content width below 1 or a negative scroll.
void TimelineEditorView::placeRows(bool setFrames) {
    const double c = contentWidth();
    int y = static_cast<int>(TimelineMetrics::kRulerHeight);
    for (RowView* r : m_rows) {
        r->setTimelineGeometry(std::max(c, 1.0), std::max(m_scrollX, 0.0));
        if (setFrames)
            r->setGeometry(0, y, width(), static_cast<int>(TimelineMetrics::kRowHeight));
        r->updateDisabledMask();
        r->layoutSpans(setFrames ? RowView::Repaint::everything : RowView::Repaint::viewport);
        y += static_cast<int>(TimelineMetrics::kRowHeight);
    }
}

// Expects m_zoomScale and m_scrollX to be final and within range, as it limits neither.
void TimelineEditorView::applyViewport() {
    const double c = contentWidth();
    m_zoomControl->setZoomScale(m_zoomScale);
    m_ruler->setGeometryValues(c, m_scrollX);
    // On a zoom or scroll the listener runs before the rows are updated, so it should use the
    // values it is given and not read them from a row.
    if (onViewportChanged)
        onViewportChanged(c, m_scrollX);
    placeRows(false);
    if (m_vm)
        updatePlayhead(m_vm->playheadPosition());
}

// The anchor is the track x to zoom about, counted from the gutter and not from the view's left
// edge. Zoom and scroll are taken from the same result, because one without the other would shift
// the content.
void TimelineEditorView::setZoom(double zoom, double anchorX) {
    const TimelineViewport to =
        zoomedViewport(TimelineViewport{static_cast<double>(width()), m_zoomScale, m_scrollX}, zoom, anchorX);
    m_zoomScale = to.zoom;
    m_scrollX = to.scroll;
    applyViewport();
}

void TimelineEditorView::setScrollX(double scrollX) {
    m_scrollX = TimelineViewport{static_cast<double>(width()), m_zoomScale, m_scrollX}.clampedScroll(scrollX);
    applyViewport();
}

void TimelineEditorView::zoomIn() {
    // The buttons zoom about the middle of the visible track; a view narrower than the gutter
    // gives an anchor of zero.
    setZoom(m_zoomScale * TimelineMetrics::kZoomStep, std::max(width() - kTimelineGutter, 0.0) * 0.5);
}

void TimelineEditorView::zoomOut() {
    setZoom(m_zoomScale / TimelineMetrics::kZoomStep, std::max(width() - kTimelineGutter, 0.0) * 0.5);
}

void TimelineEditorView::resetZoom() {
    // Zooming back about the start keeps the start's fraction of the content, which leaves
    // a zoomed-in scroll clamped at the end of the pad; the reset means the whole movie
    // from its start.
    m_zoomScale = 1;
    m_scrollX = 0;
    applyViewport();
}

void TimelineEditorView::updatePlayhead(double time) {
    if (!m_vm || !(m_vm->duration() > 0) || width() - kTimelineGutter <= 0)
        return;
    const double tw = width() - kTimelineGutter;
    // The trailing pad is added after zooming and does not grow with it: a track of 800 at zoom 2
    // gives 1600 plus the pad. This has to agree with the width the ruler and rows get, or the
    // playhead drifts from their ticks and spans.
    const double c = std::max(tw, m_zoomScale * tw) + TimelineGeometry::kTrailingPad;
    const double x = timelineX(time, m_vm->duration(), c) - m_scrollX;
    m_playhead->setVisible(!(x > tw || x < 0));
    // The line is 2 wide and starts 1 to the left of the time's position, so it is centred on it.
    // It runs the full height, across the ruler as well.
    m_playhead->setGeometry(static_cast<int>(std::lround(kTimelineGutter + x - 1)), 0, 2, height());
}

// Takes an x within the visible track and seeks to the time beneath it: with a scroll of 500, an x
// of 120 means 620 in the content. A drag past either edge stops at that edge and does not scroll.
void TimelineEditorView::scrub(double trackX) {
    if (!m_vm)
        return;
    const TimelineViewport viewport{static_cast<double>(width()), m_zoomScale, m_scrollX};
    const double tw = viewport.trackWidth();
    const double c = viewport.contentWidth();
    // std::clamp would pass a NaN straight through, so it is replaced by zero first.
    const double inTrack = std::isnan(trackX) ? 0.0 : std::clamp(trackX, 0.0, tw);
    const double x = std::clamp(m_scrollX + inTrack, 0.0, c);
    m_vm->setSelectedRegionId(std::nullopt);
    m_vm->seek(timelineTime(x, m_vm->duration(), c));
}

void TimelineEditorView::endDrag() {
    for (RowView* r : m_rows)
        r->spanContainer()->endDrag();
}

void TimelineEditorView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_vm) {
        // Ignoring the event lets Qt offer it to the parent widget.
        event->ignore();
        return;
    }
    // Done before the gutter test, so a click on the empty gutter clears the selection without
    // seeking.
    m_vm->setSelectedRegionId(std::nullopt);
    const double x = event->position().x();
    if (x >= kTimelineGutter)
        scrub(x - kTimelineGutter);
}

void TimelineEditorView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const double x = event->position().x();
    // A drag that strays into the gutter leaves the playhead where it was, whereas a drag begun on
    // the ruler is held at the track's left edge by scrub.
    if (x >= kTimelineGutter)
        scrub(x - kTimelineGutter);
}

void TimelineEditorView::wheelEvent(QWheelEvent* event) {
    // Points: a touchpad reports them; a wheel notch counts as 40.
    const QPointF delta = !event->pixelDelta().isNull() ? QPointF(event->pixelDelta())
                                                        : QPointF(event->angleDelta()) / 120.0 * 40.0;
    const double w = width();
    if (event->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) {
        const double anchor = std::clamp(event->position().x() - kTimelineGutter, 0.0, std::max(w - kTimelineGutter, 0.0));
        // X11 hands a wheel turned with Alt held over as a horizontal one (Alt+wheel
        // scrolls sideways there), so wheel-up arrives as +x: with Alt, x stands for the
        // wheel's own turn and zooms in the same sense as y. With Ctrl nothing is
        // swapped, and a sideways swipe to the right zooms out.
        const bool swappedByAlt = (event->modifiers() & Qt::AltModifier) && delta.y() == 0;
        const double d = delta.y() != 0 ? delta.y() : swappedByAlt ? delta.x() : -delta.x();
        // The power makes zooming symmetric: a turn of 40 and then one of -40 multiply by factors
        // that cancel out, as long as no zoom limit is met.
        setZoom(m_zoomScale * std::pow(TimelineMetrics::kWheelZoomBase, d), anchor);
        event->accept();
        return;
    }
    if (m_zoomScale > 1) {
        // Sideways movement wins when there is any to speak of; otherwise a plain vertical wheel
        // scrolls the timeline sideways.
        const double d = std::abs(delta.x()) > 0.01 ? delta.x() : delta.y();
        // A positive delta moves towards the start: from a scroll of 300, a delta of 40 leads to
        // 260.
        setScrollX(m_scrollX - d);
        event->accept();
        return;
    }
    // Unzoomed and unmodified: an enclosing scroll area gets the wheel.
    event->ignore();
}

// QWidget has no separate handler for native gestures, so the pinch is picked out here. Other
// events must go on to QWidget::event, which calls the mouse, paint and wheel handlers.
bool TimelineEditorView::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            const double anchor =
                std::clamp(gesture->position().x() - kTimelineGutter, 0.0, std::max(width() - kTimelineGutter, 0.0));
            // The gesture value is the change since the last event: 0.1 multiplies the zoom by
            // 1.1. The floor of 0.2 keeps a single event from shrinking it to less than a fifth,
            // or to zero or below.
            setZoom(m_zoomScale * std::max(1 + gesture->value(), 0.2), anchor);
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

// Returns null for a point outside the chapters row, which contextMenuEvent takes as a call for
// the default menu.
std::unique_ptr<QMenu> TimelineEditorView::rowContextMenu(QPoint viewPoint) {
    RowView* chapters = row(RowKind::chapters);
    if (!chapters || !chapters->geometry().contains(viewPoint))
        return nullptr;
    // chapterId expects the span container's coordinates, so the point is converted from this
    // view's.
    const QPointF inContainer = chapters->spanContainer()->mapFrom(this, viewPoint);
    return chapters->chapterContextMenu(chapters->chapterId(inContainer));
}

void TimelineEditorView::setPanelActions(const std::shared_ptr<const VideoPanelActions>& actions) {
    for (RowView* row : m_rows)
        if (row)
            row->setPanelActions(actions);
}

std::unique_ptr<QMenu> TimelineEditorView::defaultContextMenu() {
    // The menu has no parent and belongs to the caller. Its action is tied to this view, so
    // triggering it does nothing once the view is gone.
    auto menu = std::make_unique<QMenu>();
    QAction* extract = menu->addAction(localized("Extract Frame for OCR"));
    connect(extract, &QAction::triggered, this, [this] { _extractFrameForOCR(); });
    return menu;
}

void TimelineEditorView::contextMenuEvent(QContextMenuEvent* event) {
    std::unique_ptr<QMenu> menu = rowContextMenu(event->pos());
    if (!menu)
        menu = defaultContextMenu();
    // The local position picked the menu; the global one places it on the screen.
    execContextMenu(std::move(menu), event->globalPos());
    event->accept();
}

void TimelineEditorView::_extractFrameForOCR() {
    if (!m_vm)
        return;
    const double d = m_vm->duration();
    // std::clamp needs its upper bound to be no less than the lower one, so a negative duration is
    // raised to zero.
    const double t = std::clamp(m_vm->playheadPosition(), 0.0, std::max(d, 0.0));
    // The engines load while the frame is decoded.
    OcrSvc::shared().warmUp();
    // First the frame, then the recognition, each waited for without blocking. Neither callback
    // captures the view, so closing the editor in between does no harm to the rest of the chain.
    whenReady(m_vm->extractFrameForOCR(std::isnan(t) ? 0.0 : t), [](const std::optional<QImage>& frame) {
        if (!frame || frame->isNull()) {
            appBeeper().beep();
            return;
        }
        whenReady(OcrSvc::shared()._recognize(*frame), [](const OcrResult& result) {
            // The window opens for an empty result too, with a beep to say that no text was found;
            // a missing frame gives the beep alone.
            OcrResultWindowController::shared().show(result.text);
            if (result.text.isEmpty())
                appBeeper().beep();
        });
    });
}

} // namespace vesk
