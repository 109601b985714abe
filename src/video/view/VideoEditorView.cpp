/*
 * Assembles the video editor's widgets and keeps the preview's geometry and picture up to date.
 * Resizes and changes to the canvas settings are merged into one queued layout pass, which places
 * the canvas in its host, lays the player and overlays over the movie's rectangle and asks for a
 * repaint. The canvas is then painted from a cached picture that is renewed only as far as the
 * frame or look has changed. The webcam overlay is placed from the player's rectangle, so it
 * follows that pass as well as its own model signals. Timeline scrolling and zooming are passed on
 * to the progress bar.
 */
#include "video/view/VideoEditorView.h"

#include "export/video/ExportGeometry.h"
#include "media/IPlayer.h"
#include "ui/FusionAppearance.h"
#include "video/RegionLists.h"
#include "video/model/VideoEditorVM.h"
#include "video/view/ChapterPreviewOverlayView.h"
#include "video/view/VeskPlayerView.h"
#include "video/view/VideoChapterProgressBar.h"
#include "video/view/VideoEditorToolbar.h"
#include "video/view/VideoPlaybackBarView.h"
#include "video/view/VideoPreviewContainerView.h"
#include "video/view/VideoToolOverlayView.h"
#include "video/view/WebcamPreviewView.h"
#include "video/view/timeline/TimelineEditorView.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace vesk {
namespace {

// A null view is skipped, and an unchanged rectangle causes no move or resize.
void setGeometryIfChanged(QWidget* view, const QRect& frame) {
    if (view && view->geometry() != frame)
        view->setGeometry(frame);
}

} // namespace

// The model is held by reference and must outlive the view.
VideoEditorView::VideoEditorView(VideoEditorVM& vm, QWidget* parent) : QWidget(parent), m_vm(vm) {
    setPalette(FusionAppearance::darkPalette());
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    buildSubviews();
}

VideoEditorView::~VideoEditorView() = default;

void VideoEditorView::buildSubviews() {
    m_previewHostView = new VideoPreviewContainerView(this);
    // The canvas is a child of the host, and the player and overlays are children of the canvas.
    // Their rectangles are therefore in canvas coordinates and move with it.
    m_previewCanvasView = new VideoPreviewContainerView(m_previewHostView);
    m_playerView = new VeskPlayerView(&m_vm.player(), VeskPlayerView::Painting::none, m_previewCanvasView);
    m_toolOverlayView = new VideoToolOverlayView(&m_vm, m_playerView, m_previewCanvasView);
    // The host's mouse monitor hands the overlay its presses (Qt has no per-view hit test
    // to override); for Qt's own delivery the overlay is not there.
    m_toolOverlayView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_chapterOverlayView = new ChapterPreviewOverlayView(&m_vm, m_playerView, m_previewCanvasView);
    m_chapterOverlayView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_playbackBar = new VideoPlaybackBarView(m_vm, this);
    m_toolbar = new VideoEditorToolbar(this);
    // A button is on when toolbarAction has an action for it. The toolbar asks only during
    // refresh, so both callbacks are set before that call.
    m_toolbar->available = [this](VideoEditorToolbar::Button which) { return toolbarAction(which) != nullptr; };
    m_toolbar->onButton = [this](VideoEditorToolbar::Button which) { runPanelAction(toolbarAction(which)); };
    m_toolbar->refresh();
    m_timelineView = new TimelineEditorView(m_vm, this);
    m_timelineView->onViewportChanged = [self = QPointer<VideoEditorView>(this)](double contentWidth, double scrollX) {
        if (self)
            self->timelineViewportChanged(contentWidth, scrollX);
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretch gives the preview whatever height the three fixed strips below leave.
    layout->addWidget(m_previewHostView, 1);
    layout->addWidget(m_playbackBar);
    layout->addWidget(m_toolbar);
    layout->addWidget(m_timelineView);
    m_playbackBar->setFixedHeight(kPlaybackBarHeight);
    m_toolbar->setFixedHeight(kToolbarHeight);
    m_timelineView->setFixedHeight(kTimelineHeight);

    // Comes after the tool overlay is created, because the webcam view is stacked under it.
    setUpWebcamPreview();
    // Player, webcam, tool overlay, chapter overlay, bottom to top.
    m_toolOverlayView->raise();
    m_chapterOverlayView->raise();

    m_previewCanvasView->setContentPainter([this](QPainter& painter) { paintCanvas(painter); });
    // New frames repaint the canvas, not the player view, since the canvas draws the picture.
    connect(&m_vm.player(), &media::IPlayer::frameChanged, m_previewCanvasView, qOverload<>(&QWidget::update));
    setUpPreviewSubscriptions();
    schedulePreviewLayout();
}

void VideoEditorView::setUpPreviewSubscriptions() {
    const auto schedule = [this] { schedulePreviewLayout(); };
    connect(m_previewHostView, &VideoPreviewContainerView::resized, this, schedule);
    // The movie's size: the player publishes none, the model's source size stands for it.
    connect(&m_vm, &VideoEditorVM::sourceVideoSizeChanged, this, schedule);
    connect(&m_vm, &VideoEditorVM::showBackgroundChanged, this, schedule);
    // A colour moves nothing, but the layout pass ends by repainting the canvas, which is what
    // shows it.
    connect(&m_vm, &VideoEditorVM::backgroundColorChanged, this, schedule);
    connect(&m_vm, &VideoEditorVM::backgroundPaddingChanged, this, schedule);
    connect(&m_vm, &VideoEditorVM::backgroundCornerRadiusChanged, this, schedule);
    connect(&m_vm, &VideoEditorVM::canvasAspectRatioChanged, this, schedule);
    connect(&m_vm, &VideoEditorVM::wallpaperGradientChanged, this, schedule);
}

void VideoEditorView::setUpWebcamPreview() {
    media::IPlayer* webcam = m_vm.webcamPlayer();
    if (!webcam)
        return; // a webcam player that comes later is not picked up
    m_webcamOverlay = new WebcamPreviewView(webcam, m_previewCanvasView);
    m_webcamOverlay->stackUnder(m_toolOverlayView);
    const auto update = [this] { updateWebcamOverlay(); };
    // A turn later, as the model's other subscribers have seen the change.
    connect(&m_vm, &VideoEditorVM::webcamLayoutChanged, this, update, Qt::QueuedConnection);
    connect(&m_vm, &VideoEditorVM::playheadPositionChanged, this, update, Qt::QueuedConnection);
    connect(&m_vm, &VideoEditorVM::webcamHiddenRegionsChanged, this, update, Qt::QueuedConnection);
    // Places the overlay for the current state, without waiting for a first signal.
    updateWebcamOverlay();
}

void VideoEditorView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    schedulePreviewLayout();
}

// Merges requests: five settings changed in one turn of the event loop lead to a single pass,
// which reads their final values.
void VideoEditorView::schedulePreviewLayout() {
    if (m_previewLayoutScheduled)
        return;
    m_previewLayoutScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<VideoEditorView>(this)] {
            if (!self)
                return;
            // Cleared before the pass, so a change made while it runs can schedule another instead
            // of being dropped.
            self->m_previewLayoutScheduled = false;
            self->updatePreviewLayout();
        },
        Qt::QueuedConnection);
}

QColor VideoEditorView::previewCanvasColor() const {
    // An aspect ratio alone is enough: the bars it adds around the movie take the background
    // colour even when no background is shown.
    if (m_vm.showBackground() || m_vm.canvasAspectRatio() || m_vm.wallpaperGradient())
        return m_vm.backgroundColor();
    return Qt::black;
}

void VideoEditorView::updatePreviewLayout() {
    if (m_isUpdatingPreviewLayout || !m_previewHostView || !m_previewCanvasView || !m_playerView)
        return;
    PreviewLayoutInputs inputs;
    inputs.videoSize = previewVideoSize(m_vm.sourceVideoSize());
    inputs.showBackground = m_vm.showBackground();
    inputs.padding = m_vm.backgroundPadding();
    inputs.cornerRadius = m_vm.backgroundCornerRadius();
    inputs.aspectRatio = m_vm.canvasAspectRatio();
    const std::optional<PreviewLayout> layout = previewLayout(inputs, m_previewHostView->size());
    if (!layout)
        return; // too small to show anything: everything stays where it was
    // Setting geometry can deliver resize events at once; the flag stops a handler from starting a
    // second pass inside this one.
    m_isUpdatingPreviewLayout = true;
    ++m_previewLayoutPasses;
    // Kept for paintCanvas, which takes the scaled corner radius from it.
    m_layout = layout;
    setGeometryIfChanged(m_previewCanvasView, layout->canvas);
    // The player and both overlays get the same rectangle, so a point in an overlay is the same
    // point on the movie.
    setGeometryIfChanged(m_playerView, layout->player);
    setGeometryIfChanged(m_toolOverlayView, layout->player);
    setGeometryIfChanged(m_chapterOverlayView, layout->player);
    // Asked for even if no rectangle changed, because a new colour or corner radius also ends up
    // here.
    m_previewCanvasView->update();
    m_toolOverlayView->update();
    m_chapterOverlayView->update();
    // Must follow the player's new geometry, from which the webcam's place is worked out.
    updateWebcamOverlay();
    m_isUpdatingPreviewLayout = false;
}

// Brings the cached canvas up to date by the cheapest way that fits, then draws it. An unchanged
// frame and look reuse it, a new frame of the same size replaces just the picture, and anything
// else renders it afresh.
void VideoEditorView::paintCanvas(QPainter& painter) {
    const double dpr = m_previewCanvasView->devicePixelRatioF();
    VideoPreviewRenderer::CanvasLook look;
    // The look is in device pixels, so the picture is drawn at full sharpness. At a ratio of 1.5 a
    // player at x 21 and 100 wide becomes x 32 and 150 wide.
    look.canvasSize = m_previewCanvasView->size() * dpr;
    const QRect player = m_playerView->geometry();
    look.pictureRect = QRect(QPoint(qRound(player.x() * dpr), qRound(player.y() * dpr)), player.size() * dpr);
    look.color = previewCanvasColor();
    look.cornerRadius = m_layout ? m_layout->cornerRadius * dpr : 0;
    // Copies of one QImage share a cache key and a modified image gets a new one, so comparing
    // keys detects a new frame without comparing pixels.
    const QImage frame = m_vm.player().currentFrame();
    const bool sameLook = !m_canvasPicture.isNull() && m_canvasLook == look;
    if (sameLook && m_canvasFrameKey == frame.cacheKey()) {
        // Repainted for an overlay: the canvas as it is.
    } else if (sameLook && frame.size() == m_canvasFrameSize &&
               VideoPreviewRenderer::replaceCanvasPicture(m_canvasPicture, frame, look)) {
        // The next frame of a playing movie: only the picture changed.
        m_canvasFrameKey = frame.cacheKey();
    } else {
        // Taken on the first paint, after a change of look or frame size, or when the replacement
        // above reports failure. Size and look are recorded here alone, because the other branches
        // require them to be unchanged.
        m_canvasPicture = VideoPreviewRenderer::renderCanvas(frame, look);
        m_canvasPicture.setDevicePixelRatio(dpr);
        m_canvasFrameKey = frame.cacheKey();
        m_canvasFrameSize = frame.size();
        m_canvasLook = look;
    }
    // A null picture also fails the sameLook test, so the next paint tries a full render again.
    if (m_canvasPicture.isNull()) {
        painter.fillRect(m_previewCanvasView->rect(), Qt::black);
        return;
    }
    // Copies the picture's pixels over what is there instead of blending them, transparency
    // included.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0), m_canvasPicture);
}

void VideoEditorView::updateWebcamOverlay() {
    if (!m_webcamOverlay)
        return;
    const std::optional<WebcamLayout>& layout = m_vm.webcamLayout();
    // Hidden when there is no layout, when the layout is switched off, or while the playhead is in
    // a hidden region.
    if (!layout || !layout->visible ||
        disabledRegionsContain(m_vm.webcamHiddenRegions(), m_vm.playheadPosition(), m_vm.duration())) {
        m_webcamOverlay->hide(); // keeps its last place
        return;
    }
    m_webcamOverlay->show();
    const QRect movie = m_playerView->geometry();
    if (movie.width() <= 0 || movie.height() <= 0)
        return;
    // The export's placement, y-up inside the movie; the inset is 16 pixels of the preview.
    const QRectF placed = webcamOverlayRect(*layout, movie.width(), movie.height());
    // The placement measures y upwards from the movie's bottom edge, and widgets measure it
    // downwards. For a movie at y 20 and 400 high, an overlay 100 high with y 16 goes to 20 + 400
    // - 16 - 100 = 304, so it ends 16 above the bottom.
    const QRect frame(static_cast<int>(movie.left() + placed.left()),
                      static_cast<int>(movie.top() + movie.height() - placed.top() - placed.height()),
                      static_cast<int>(placed.width()), static_cast<int>(placed.height()));
    setGeometryIfChanged(m_webcamOverlay, frame);
    m_webcamOverlay->setMaskShape(layout->maskShape);
}

void VideoEditorView::timelineViewportChanged(double contentWidth, double scrollX) {
    VideoChapterProgressBar* progress = m_playbackBar ? m_playbackBar->progressBar() : nullptr;
    if (!progress)
        return;
    // A content width below the bar's own is widened to it by the bar, so 1 stands for no usable
    // width.
    progress->setTimelineContentWidth(std::max(contentWidth, 1.0));
    progress->setTimelineScrollX(std::max(scrollX, 0.0));
    // The two setters only store, so the repaint has to be asked for.
    progress->update();
}

} // namespace vesk

#include "moc_VideoEditorView.cpp"
