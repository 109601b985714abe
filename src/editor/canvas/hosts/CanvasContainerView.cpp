// The container's pages: the canvas in its scroll area or a placeholder, switching
// between them, fitting and zooming, the canvas's focus and the zoom commands.

#include "editor/canvas/hosts/CanvasContainerView.h"

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "editor/canvas/CanvasScrollArea.h"
#include "editor/canvas/CanvasView.h"
#include "editor/canvas/MainWindowPort.h"
#include "editor/canvas/hosts/ContainerPlaceholders.h"
#include "foundation/AppLogger.h"
#include "platform/dbus/FileManagerReveal.h"

#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace vesk {
namespace {

void paintBlack(QWidget* widget) {
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::Base, Qt::black);
    widget->setPalette(palette);
}

} // namespace

CanvasContainerView::CanvasContainerView(QWidget* parent, TimerFactory& timers)
    : QWidget(parent), m_timers(timers), m_port(mainWindowPort()) {
    paintBlack(this);
    m_pages = new QStackedWidget(this);
    paintBlack(m_pages);
    // The page of the placeholders: they keep their own size and sit centred, or scroll
    // where the area is smaller.
    m_centring = new QScrollArea(m_pages);
    m_centring->setFrameShape(QFrame::NoFrame);
    m_centring->setAlignment(Qt::AlignCenter);
    m_centring->setWidgetResizable(false);
    m_centring->setFocusPolicy(Qt::NoFocus);
    paintBlack(m_centring);
    paintBlack(m_centring->viewport());
    m_pages->addWidget(m_centring);
    m_pages->setCurrentWidget(m_centring);

    setUpOverlays();
    relayout();
}

CanvasContainerView::~CanvasContainerView() = default;

// ----- What is shown -----------------------------------------------------------------

QWidget* CanvasContainerView::placeholder() const {
    return m_content == Content::empty || m_content == Content::loadingVideo ? m_centring->widget() : nullptr;
}

QRect CanvasContainerView::pagesGeometry() const { return m_pages->geometry(); }

void CanvasContainerView::retireCanvas() {
    if (!m_area)
        return;
    CanvasScrollArea* area = m_area;
    CanvasView* canvas = m_canvas;
    m_area = nullptr;
    m_canvas = nullptr;
    // The main window may destroy the model right after the switch, before the
    // canvas's deferred deletion.
    if (canvas)
        canvas->retire();
    m_pages->removeWidget(area);
    area->hide();
    area->deleteLater();
}

void CanvasContainerView::showPlaceholder(QWidget* view, Content content) {
    if (QWidget* old = m_centring->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    if (view) {
        paintBlack(view);
        m_centring->setWidget(view);
    }
    m_pages->setCurrentWidget(m_centring);
    m_content = content;
    fitPlaceholder();
}

void CanvasContainerView::fitPlaceholder() {
    // Its 800 x 600 at most: in a smaller editing area (a small window, a large scale) the
    // placeholder takes the area it has, its text centred, with no scroll bars around
    // nothing.
    if (QWidget* shown = m_centring->widget())
        shown->setFixedSize(ContainerPlaceholders::kSize.boundedTo(m_pages->size()));
}

void CanvasContainerView::setCaptureKeys(const std::optional<QString>& keys) {
    m_captureKeys = keys;
    if (m_content != Content::empty)
        return;
    if (QWidget* shown = placeholder())
        if (auto* text = shown->findChild<QLabel*>(QStringLiteral("emptyStateText")))
            text->setText(ContainerPlaceholders::emptyStateText(keys));
}

void CanvasContainerView::rebuildCanvas(EditorVM* vm) {
    tearDownVideoViews();
    removeTextMiniBar();
    retireCanvas();
    if (!vm) {
        // The magnification stays as it was, for the next canvas.
        showPlaceholder(ContainerPlaceholders::makeEmptyStateView(m_captureKeys), Content::empty);
        return;
    }
    showPlaceholder(nullptr, Content::canvas);

    m_area = new CanvasScrollArea;
    // Where the new canvas cannot be fitted yet, it starts at the magnification shown last.
    m_area->setMagnification(m_magnification);
    m_canvas = new CanvasView(*vm);
    m_area->setCanvas(m_canvas);
    connect(m_area, &CanvasScrollArea::magnificationChanged, this, [this](double m) { m_magnification = m; });
    m_pages->addWidget(m_area);
    m_pages->setCurrentWidget(m_area);
    m_content = Content::canvas;
    installCanvasCallbacks(*vm);

    // Final sizes before the fit.
    relayout();
    m_area->setGeometry(m_pages->contentsRect());
    const bool fitted = fitCanvasToViewport();
    focusCanvas(m_canvas);
    QTimer::singleShot(0, this, [this, canvas = QPointer<CanvasView>(m_canvas), fitted] {
        if (canvas && canvas == m_canvas)
            retryCanvasFocus(fitted);
    });
}

void CanvasContainerView::showLoadingVideo() {
    tearDownVideoViews();
    removeTextMiniBar();
    retireCanvas();
    showPlaceholder(ContainerPlaceholders::makeLoadingVideoView(), Content::loadingVideo);
}

void CanvasContainerView::showNoContent() {
    tearDownVideoViews();
    removeTextMiniBar();
    retireCanvas();
    showPlaceholder(nullptr, Content::none);
}

void CanvasContainerView::installCanvasCallbacks(EditorVM& vm) {
    QPointer<CanvasContainerView> self(this);
    QPointer<EditorVM> model(&vm);
    m_canvas->onBeginTextEditing = [self, model] {
        if (self && model)
            self->showTextMiniBar(*model);
    };
    m_canvas->onEndTextEditing = [self] {
        if (self)
            self->removeTextMiniBar();
    };
    // The canvas paints its own resize chrome, so there is nothing here to redraw for it.
}

// ----- Focus -------------------------------------------------------------------------

void CanvasContainerView::focusCanvas(CanvasView* canvas) {
    canvas->setFocus(Qt::OtherFocusReason);
    // The window's focus widget is the one that takes the keys while the window is
    // active (the canvas, or the scroll area that stands in for its viewport); an
    // inactive window gives it the keys when it becomes active.
    QWidget* target = canvas;
    while (target->focusProxy())
        target = target->focusProxy();
    if (canvas->window()->focusWidget() != target)
        AppLogger::log(QStringLiteral("[CanvasContainer] makeFirstResponder failed (rebuildCanvas)"), LogLevel::warning);
}

void CanvasContainerView::retryCanvasFocus(bool fitted) {
    if (!fitted)
        fitCanvasToViewport();
    focusCanvas(m_canvas);
}

// ----- Zoom --------------------------------------------------------------------------

double CanvasContainerView::magnification() const { return m_area ? m_area->magnification() : m_magnification; }

bool CanvasContainerView::fitCanvasToViewport() {
    if (!m_canvas || !m_area)
        return false;
    const QSizeF viewport = m_area->size();
    if (!(viewport.width() > 0) || !(viewport.height() > 0))
        return false;
    const QSizeF document = m_canvas->documentSize();
    if (!(document.width() > 0) || !(document.height() > 0))
        return false;
    double s = std::min(1.0, std::min(kFitShare * viewport.width() / document.width(),
                                      kFitShare * viewport.height() / document.height()));
    s = std::clamp(s, CanvasScrollArea::kMinMagnification, CanvasScrollArea::kMaxMagnification);
    const QPointF centre(document.width() * 0.5, document.height() * 0.5);
    m_area->setMagnification(s, centre);
    // The document's centre in the middle of the view, also where it is larger than the
    // view at the smallest magnification.
    m_area->scrollDocumentPointTo(centre, QPointF(m_area->viewport()->width() * 0.5, m_area->viewport()->height() * 0.5));
    return true;
}

void CanvasContainerView::zoom(double factor) {
    if (!m_canvas || !m_area || !std::isfinite(factor))
        return;
    m_area->setMagnification(m_area->magnification() * factor);
}

void CanvasContainerView::zoomIn() { zoom(kZoomStep); }

void CanvasContainerView::zoomOut() { zoom(1 / kZoomStep); }

void CanvasContainerView::zoomToActualSize() {
    if (m_canvas && m_area)
        m_area->setMagnification(1);
}

bool CanvasContainerView::handles(EditorCommand command) const {
    switch (command) {
    case EditorCommand::zoomIn:
    case EditorCommand::zoomOut:
    case EditorCommand::zoomToFit:
    case EditorCommand::actualSize: return true;
    default: return false;
    }
}

bool CanvasContainerView::validate(EditorCommand command) const { return handles(command) && m_canvas; }

void CanvasContainerView::perform(EditorCommand command) {
    switch (command) {
    case EditorCommand::zoomIn: zoomIn(); break;
    case EditorCommand::zoomOut: zoomOut(); break;
    case EditorCommand::zoomToFit: fitCanvasToViewport(); break;
    case EditorCommand::actualSize: zoomToActualSize(); break;
    default: break;
    }
}

} // namespace vesk

#include "moc_CanvasContainerView.cpp"
