/*
 * Hosts the panel view under a self-drawn title strip and keeps the window's size, opacity and
 * time label in step with the face the view shows. The view drives it through two signals:
 * fitRequested leads to resizeToFit, while faceChanged updates the opacity and the strip but
 * leaves the size alone. Showing the window fits it once if nobody has, takes the activation lease
 * and reads where the pointer is. Hiding it from the program, or destroying it, gives the lease
 * back.
 */
#include "recording/controls/RecordingPanelWindow.h"

#include "foundation/Localization.h"
#include "recording/controls/PanelParts.h"
#include "recording/controls/PanelValues.h"
#include "recording/controls/RecordingPanelView.h"
#include "ui/ActivationLease.h"

#include <QCloseEvent>
#include <QCursor>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

namespace vesk {

namespace {
constexpr double kMiniRecordingIdleAlpha = 0.7;
// Also used for the set-up face and for a paused take, with or without the pointer over the
// window.
constexpr double kMiniHoverAlpha = 1.0;
} // namespace

RecordingPanelWindow::RecordingPanelWindow(RecordingPanelView* view, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_view(view) {
    setObjectName(QStringLiteral("RecordingPanelWindow"));
    setWindowTitle(localized("Vesk"));
    setAttribute(Qt::WA_Hover, false);

    m_strip = new QWidget(this);
    m_strip->setObjectName(QStringLiteral("titleStrip"));
    m_strip->setFixedHeight(kTitleStripHeight);
    m_strip->installEventFilter(this);
    m_title = new QLabel(m_strip);
    m_title->setObjectName(QStringLiteral("titleLabel"));
    QFont titleFont = font();
    titleFont.setPixelSize(13);
    titleFont.setBold(true);
    m_title->setFont(titleFont);

    view->setParent(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The window's geometry is set by resizeToFit alone: the layout must not hold the
    // window at the set-up face's size once the mini bar shows.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(m_strip);
    layout->addWidget(view);

    // The time sits in the strip, beside the title.
    if (QLabel* timer = view->miniTimerLabel()) {
        // setParent hides the label, so its visibility is set again from the current mode.
        timer->setParent(m_strip);
        timer->setVisible(view->inMiniMode());
    }
    connect(view, &RecordingPanelView::fitRequested, this, &RecordingPanelWindow::resizeToFit);
    connect(view, &RecordingPanelView::faceChanged, this, [this] {
        applyHoverAlpha();
        layoutMiniTimerLabel();
    });
}

// The lease is given back here because a hide during the base class's destruction no longer
// reaches this class's hideEvent. If it was released before, nothing happens.
RecordingPanelWindow::~RecordingPanelWindow() { releaseLease(); }

void RecordingPanelWindow::resizeToFit() {
    ++m_refits;
    // The layout may still hold sizes measured for the other face. Activating it at once makes the
    // figures below describe the widgets that show now.
    m_view->layout()->invalidate();
    m_view->layout()->activate();
    const int contentWidth = m_view->fittingContentWidth();
    const int contentHeight =
        m_view->inMiniMode() ? m_view->miniBar()->height() : m_view->layout()->totalHeightForWidth(contentWidth);
    const QSize size(contentWidth, kTitleStripHeight + std::max(contentHeight, m_view->layout()->totalMinimumSize().height()));
    // The first fit has no earlier face to keep an edge of, so it only sets the size at the
    // current top left corner.
    QRect frame = m_fitted ? panel::refittedFrame(geometry(), size, m_view->inMiniMode()) : QRect(geometry().topLeft(), size);
    m_fitted = true;
    if (QScreen* s = screen() ? screen() : QGuiApplication::screenAt(frame.center()))
        frame = panel::clampedToScreen(frame, s->availableGeometry(), kScreenMargin);
    // Applied at once: an animated refit is a series of window-manager round trips, and
    // flickers without a compositor.
    setGeometry(frame);
    // Called directly because a resize event comes only when the size changes, and a hidden window
    // gets none until it is shown.
    layoutMiniTimerLabel();
}

void RecordingPanelWindow::applyHoverAlpha() {
    const double target =
        m_view->inMiniMode() && !m_view->isPaused() && !m_hovering ? kMiniRecordingIdleAlpha : kMiniHoverAlpha;
    // The two levels lie 0.3 apart, so this margin absorbs rounding in the value read back and
    // spares needless calls.
    if (std::abs(windowOpacity() - target) > 0.01)
        setWindowOpacity(target);
}

// Places the time so that it ends at the right edge of the microphone level, or at 124 when no
// level shows, and gives the title the room to its left. Without a label the title may use the
// whole strip.
void RecordingPanelWindow::layoutMiniTimerLabel() {
    QLabel* timer = m_view->miniTimerLabel();
    const int fw = width();
    int titleRight = fw - 8;
    if (timer) {
        int anchor = 124;
        if (QWidget* level = m_view->miniMicLevel(); level && level->isVisible() && level->width() > 0)
            anchor = std::max(level->mapTo(this, QPoint(level->width(), 0)).x(), 56);
        // In a window 200 wide without a level: min(192, 124) - 48 puts the label at 76, and the
        // title then ends at 72. As neither bound goes below 56, x is at least 8.
        const int x = std::min(std::max(fw - 8, 56), anchor) - 48;
        const int y = std::max((kTitleStripHeight - 16) / 2, 1);
        timer->setGeometry(x, y, 48, 16);
        timer->setVisible(m_view->inMiniMode());
        if (m_view->inMiniMode())
            titleRight = x - 4;
    }
    const int left = 8;
    const int room = std::max(0, titleRight - left);
    m_title->setGeometry(left, 0, room, kTitleStripHeight);
    m_title->setText(m_title->fontMetrics().elidedText(localized("Vesk"), Qt::ElideRight, room));
}

void RecordingPanelWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Window));
    // The strip is a shade apart from the content, and a hairline edges the window: no
    // window manager frame draws one for us.
    QColor strip = pal.color(QPalette::WindowText);
    strip.setAlphaF(0.05f);
    p.fillRect(QRect(0, 0, width(), kTitleStripHeight), strip);
    QColor edge = pal.color(QPalette::WindowText);
    edge.setAlphaF(0.25f);
    p.setPen(edge);
    // A one pixel outline reaches one pixel past the rectangle's width and height, so it is shrunk
    // to keep the right and bottom edges inside the window.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void RecordingPanelWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutMiniTimerLabel();
}

void RecordingPanelWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_fitted)
        resizeToFit();
    // Show events can repeat, for instance after minimising. The flag keeps it to one acquire for
    // each release.
    if (!m_holdsLease) {
        ActivationLease::shared().acquire();
        m_holdsLease = true;
    }
    // The pointer may already rest where the window appears, so its position is read rather than
    // waiting for an enter event.
    m_hovering = frameGeometry().contains(QCursor::pos());
    applyHoverAlpha();
}

void RecordingPanelWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, as when minimising, and keeps the lease.
    if (!event->spontaneous())
        releaseLease();
}

void RecordingPanelWindow::releaseLease() {
    if (m_holdsLease) {
        // Cleared before the release, so that a call back into this method cannot release twice.
        m_holdsLease = false;
        ActivationLease::shared().release();
    }
}

void RecordingPanelWindow::closeEvent(QCloseEvent* event) {
    // Closed only by the coordinator (hide and delete): a close from the window manager
    // would leave the set-up running without its panel.
    event->ignore();
}

void RecordingPanelWindow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (!m_hovering) {
        m_hovering = true;
        applyHoverAlpha();
    }
}

void RecordingPanelWindow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (m_hovering) {
        m_hovering = false;
        applyHoverAlpha();
    }
}

bool RecordingPanelWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_strip && event->type() == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() == Qt::LeftButton && windowHandle()) {
            // The window manager moves the window: this works under X11 managers and on
            // Wayland alike, where a client cannot place itself.
            windowHandle()->startSystemMove();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vesk
