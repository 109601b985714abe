/*
 * Turns the widget events of one overlay into calls on its selection model, and model changes back
 * into small repaints. Mouse positions first go to the shared pointer and then to the model. The
 * model's changed hook leads to refresh(), which builds a new scene, compares it with the stored
 * one and schedules only the difference, so paintEvent() just draws what refresh() left. A screen
 * crossing noted by one overlay refreshes the other connected views through crossedScreens.
 */
#include "capture/RegionSelectionView.h"

#include "capture/OverlayGeometry.h"
#include "foundation/Localization.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace vesk {

// The screen is kept only while the point lies on it, so moves within one screen emit nothing.
// With a screen of 1920x1080 at 0,0, a first move to (100,100) emits, (200,100) does not, and
// (2500,100) from the same overlay empties m_screen and emits again.
void OverlayPointer::moveTo(const QPointF& global, const QRectF& screenOfEvent) {
    m_position = global;
    const std::optional<QRectF> screen =
        OverlayGeometry::holds(screenOfEvent, global) ? std::optional<QRectF>(screenOfEvent) : std::nullopt;
    if (screen != m_screen) {
        m_screen = screen;
        emit crossedScreens();
    }
}

RegionSelectionView::RegionSelectionView(RegionSelectionModel::Environment environment, std::shared_ptr<OverlayPointer> pointer,
                                         QWidget* parent)
    : QWidget(parent), m_pointer(std::move(pointer)) {
    environment.scanContext = this;
    environment.globalPointer = [p = m_pointer.get()] { return p->position(); };
    environment.sourcePickerTitleWidth = QFontMetricsF(OverlayFonts::shared().button).horizontalAdvance(localized("Select Window..."));
    m_model = std::make_unique<RegionSelectionModel>(std::move(environment));
    // Hooked up after the model is built, so nothing the model does while being constructed can
    // reach refresh().
    m_model->changed = [this] { refresh(); };

    // Qt no longer erases the background, so the scene has to cover every pixel of the region it
    // is asked to paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    connect(m_pointer.get(), &OverlayPointer::crossedScreens, this, &RegionSelectionView::refresh);

    // 30 ticks a second; only the border strips are painted again.
    m_marching.setInterval(1000 / 30);
    m_marching.setTimerType(Qt::PreciseTimer);
    connect(&m_marching, &QTimer::timeout, this, [this] { m_model->tickMarching(); });
}

// The model outlives the scene and timer members during destruction, so a late change must not
// call refresh() any more.
RegionSelectionView::~RegionSelectionView() {
    m_model->changed = nullptr;
}

void RegionSelectionView::setFrozenImage(QImage image, double ratio) {
    m_frozen = std::move(image);
    m_ratio = ratio;
    // Repaints everything, because the scene comparison in refresh() does not look at the picture.
    update();
}

void RegionSelectionView::refresh() {
    OverlayScene next = OverlayScene::build(*m_model, OverlayFonts::shared());
    QRegion dirty = OverlayScene::changedArea(m_scene, next);
    m_scene = std::move(next);
    // The cursor can change while the scene looks the same, so this comes before the early return.
    applyCursor();
    if (dirty.isEmpty())
        return;
    // One more pixel around every change: fractional ratios round the edges either way.
    QRegion grown;
    for (const QRect& r : dirty)
        grown += r.adjusted(-1, -1, 1, 1);
    update(grown);
}

void RegionSelectionView::applyCursor() {
    const RegionSelectionModel::Cursor c = m_model->cursor();
    if (m_appliedCursor == c)
        return;
    m_appliedCursor = c;
    switch (c) {
    case RegionSelectionModel::Cursor::cross: setCursor(Qt::CrossCursor); break;
    case RegionSelectionModel::Cursor::arrow: setCursor(Qt::ArrowCursor); break;
    case RegionSelectionModel::Cursor::resizeVertical: setCursor(Qt::SizeVerCursor); break;
    case RegionSelectionModel::Cursor::resizeHorizontal: setCursor(Qt::SizeHorCursor); break;
    case RegionSelectionModel::Cursor::openHand: setCursor(Qt::OpenHandCursor); break;
    case RegionSelectionModel::Cursor::pointingHand: setCursor(Qt::PointingHandCursor); break;
    }
}

void RegionSelectionView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    m_scene.paint(painter, m_frozen, m_ratio, event->region(), OverlayFonts::shared());
    ++m_paintCount;
    emit painted();
}

// For a screen at (1920,0), local (-50,300) becomes global (1870,300), which is off the frame and
// leaves the shared pointer without a screen.
void RegionSelectionView::notePointer(const QPointF& local) {
    // Global positions from the view's own frame: during a drag onto another monitor the
    // pressing overlay keeps the pointer and reports points beyond its screen.
    m_pointer->moveTo(m_model->screenFrame.topLeft() + local, m_model->screenFrame);
}

void RegionSelectionView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_leftPressed = true;
    notePointer(event->position());
    m_model->mouseDown(event->position());
}

void RegionSelectionView::mouseMoveEvent(QMouseEvent* event) {
    notePointer(event->position());
    // Needs both a press that began on this view and a button still held; otherwise the move
    // counts as hovering.
    if (m_leftPressed && (event->buttons() & Qt::LeftButton))
        m_model->mouseDragged(event->position());
    else
        m_model->mouseMoved(event->position());
}

void RegionSelectionView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_leftPressed) {
        event->ignore();
        return;
    }
    m_leftPressed = false;
    notePointer(event->position());
    // Command is Ctrl here.
    m_model->mouseUp(event->position(), event->modifiers() & Qt::ControlModifier, event->modifiers() & Qt::ShiftModifier);
}

void RegionSelectionView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool confirm = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    if (confirm && m_model->keyDown(RegionSelectionModel::Key::confirm))
        return;
    // Every other key goes on to whoever else wants it.
    event->ignore();
}

void RegionSelectionView::enterEvent(QEnterEvent* event) {
    notePointer(event->position());
    m_model->mouseEntered();
}

void RegionSelectionView::leaveEvent(QEvent*) { m_model->mouseExited(); }

void RegionSelectionView::showEvent(QShowEvent*) {
    // The model learns of the window before refresh() builds the first scene from it.
    m_model->movedIntoWindow();
    m_marching.start();
    refresh();
}

void RegionSelectionView::hideEvent(QHideEvent*) {
    m_marching.stop();
    m_model->willLeaveWindow();
}

} // namespace vesk

#include "moc_RegionSelectionView.cpp"
