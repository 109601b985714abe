/*
 * Marks the recorded area with a band around it and, during the set-up, shows where the webcam
 * picture will lie. RecordingRegionIndicator holds one RegionIndicatorWindow at a time and only
 * creates it on X11; the window does the geometry, the mask and the painting. State and webcam
 * pictures arrive from the RecordingFeed through queued calls, which can land after the window
 * they were meant for is gone. For that reason hide and show advance m_generation, and a posted
 * first read runs only if its number still matches. updateWebcamPreview belongs after show,
 * because show begins with hide, which switches the preview off.
 */
#include "recording/controls/RecordingRegionIndicator.h"

#include "capture/OverlayStacking.h"
#include "recording/controls/IndicatorGeometry.h"
#include "recording/controls/PanelColors.h"
#include "recording/controls/RecordingFeed.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace vesk {
namespace {

// The panel (25) stays above the frame while recording; in set-up both share its level.
constexpr int kRecordingRank = 24;
constexpr int kSetupRank = 25;
constexpr double kPreviewRadius = 10;

bool indicatorOnX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

} // namespace

namespace detail {

// The window is larger than the area by kPadding on each side, so that the band can lie outside
// what is recorded. The window manager is bypassed, so showing the window is followed by raise
// elsewhere in this file.
RegionIndicatorWindow::RegionIndicatorWindow(const QRect& area, bool setupMode)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint | Qt::WindowStaysOnTopHint
                           | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus),
      m_area(area), m_setupMode(setupMode) {
    setObjectName(QStringLiteral("RecordingRegionIndicator"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(area.adjusted(-indicator::kPadding, -indicator::kPadding, indicator::kPadding, indicator::kPadding));
    relayout();
}

// A pause changes only the colours, so a repaint is enough and the mask stays.
void RegionIndicatorWindow::setPaused(bool paused) {
    if (m_paused == paused)
        return;
    m_paused = paused;
    update();
}

void RegionIndicatorWindow::setPreview(bool enabled, WebcamPosition position, double scale) {
    m_previewEnabled = enabled;
    m_previewPosition = position;
    // Finiteness is tested first because clamp would pass a NaN through. A NaN becomes 0.2, and
    // 0.55 becomes 0.4.
    m_previewScale = std::clamp(std::isfinite(scale) ? scale : 0.2, 0.1, 0.4);
    if (!enabled) {
        // Dropped so that a later enable does not begin with an old picture. The aspect ratio is
        // kept.
        m_previewSource = QImage();
        m_previewImage = QImage();
    }
    relayout();
}

// A null image keeps the last aspect ratio, so the frame holds its shape and only its dark fill
// shows.
void RegionIndicatorWindow::setPreviewImage(const QImage& image) {
    if (!image.isNull())
        m_previewAspect = indicator::aspectRatioOf(image.size());
    m_previewSource = image;
    relayout();
}

bool RegionIndicatorWindow::previewShown() const { return !m_previewFrame.isEmpty(); }

void RegionIndicatorWindow::relayout() {
    QRect frame;
    // While recording the preview would lie inside the recorded area, and so in the
    // movie: on X11 it shows only during the set-up.
    if (m_previewEnabled && m_setupMode)
        if (auto f = indicator::webcamPreviewFrame(QSizeF(m_area.size()), m_previewPosition, m_previewScale, m_previewAspect))
            frame = f->translated(indicator::kPadding, indicator::kPadding);
    // Scaled here, once per picture, rather than by every paint.
    m_previewImage = m_previewSource.isNull() || frame.isEmpty()
                         ? QImage()
                         : m_previewSource.scaled(frame.size() * devicePixelRatioF(), Qt::KeepAspectRatioByExpanding,
                                                  Qt::SmoothTransformation);
    // Has to be stored before updateShape, which builds the mask from it.
    m_previewFrame = frame;
    updateShape();
    update();
}

// bandLine works in desktop coordinates with the screen's scale and origin; the result is then
// moved into the window's own. Without a screen it uses scale 1 and origin 0.
QRectF RegionIndicatorWindow::bandLineInWindow() const {
    const QScreen* s = screen() ? screen() : QGuiApplication::screenAt(m_area.center());
    const double scale = s ? s->devicePixelRatio() : 1.0;
    const QPointF origin = s ? QPointF(s->geometry().topLeft()) : QPointF();
    return indicator::bandLine(m_area, scale, origin).translated(-QPointF(geometry().topLeft()));
}

void RegionIndicatorWindow::updateShape() {
    QRegion shape;
    if (!m_setupMode) {
        // A ring: the window less the recorded area grown by one, which the recorder's
        // outward rounding never reaches.
        const QRect hole = m_area.translated(-geometry().topLeft()).adjusted(-1, -1, 1, 1);
        // For an area 800 wide the hole is 802 wide, and the mask keeps only what lies outside it.
        shape = QRegion(rect()).subtracted(QRegion(hole));
    }
    if (!m_previewFrame.isEmpty())
        shape += QRegion(m_previewFrame);
    // An empty region would clear the shape and show the whole window: with nothing to
    // show the window stays unmapped instead.
    if (shape.isEmpty()) {
        // Nothing here shows the window again. RecordingRegionIndicator does so once previewShown
        // is true, and by then relayout has set a new mask.
        QWidget::setVisible(false);
        return;
    }
    setMask(shape);
}

// The hole is worked out from the window's actual position, so it is cut anew after a move to stay
// on the recorded area.
void RegionIndicatorWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    updateShape();
}

void RegionIndicatorWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Nothing beneath to blend with without a compositor: the bands' light is laid on black.
    p.fillRect(rect(), Qt::black);
    p.setRenderHint(QPainter::Antialiasing);
    if (!m_setupMode) {
        const QRectF line = bandLineInWindow();
        QPen light(QColor::fromRgbF(1, 1, 1, m_paused ? 0.7f : 0.95f), 5);
        light.setJoinStyle(Qt::RoundJoin);
        p.setPen(light);
        p.setBrush(Qt::NoBrush);
        p.drawRect(line);
        // Drawn along the same line as the light stroke: 3 over 5 leaves a light edge of 1 on
        // either side of the colour.
        QPen band(m_paused ? panel::SystemColors::orange() : panel::SystemColors::red(), 3);
        band.setJoinStyle(Qt::RoundJoin);
        p.setPen(band);
        p.drawRect(line);
    }
    if (!m_previewFrame.isEmpty()) {
        // The half pixel inset puts the one pixel outline on whole pixels, so that antialiasing
        // does not smear it over two.
        const QRectF frame = QRectF(m_previewFrame).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath rounded;
        rounded.addRoundedRect(frame, kPreviewRadius, kPreviewRadius);
        p.fillPath(rounded, QColor::fromRgbF(0, 0, 0, 0.28f));
        if (!m_previewImage.isNull()) {
            p.save();
            p.setClipPath(rounded);
            // Cover the frame, centred, as an image view scaling proportionally would.
            const QSizeF shown = QSizeF(m_previewImage.size()) / m_previewImage.devicePixelRatio() / devicePixelRatioF();
            // A picture of 160 by 120 in a frame of 160 by 90 reaches 15 beyond the top and the
            // bottom, and the clip path cuts that off.
            const QRectF target(frame.center() - QPointF(shown.width() / 2, shown.height() / 2), shown);
            p.drawImage(target, m_previewImage);
            p.restore();
        }
        p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.7f), 1));
        p.drawPath(rounded);
    }
}

} // namespace detail

RecordingRegionIndicator& RecordingRegionIndicator::shared() {
    static RecordingRegionIndicator indicator(RecordingFeed::shared());
    return indicator;
}

RecordingRegionIndicator::RecordingRegionIndicator(RecordingFeed& feed, QObject* parent) : QObject(parent), m_feed(feed) {}

RecordingRegionIndicator::~RecordingRegionIndicator() { hide(); }

// Returns 0 when there is no window on screen. The platform handle is tested before winId is
// called, because winId would create a missing native window.
std::uint32_t RecordingRegionIndicator::windowId() const {
    if (!m_window || !indicatorOnX11() || !m_window->isVisible())
        return 0;
    const QWindow* handle = m_window->windowHandle();
    return handle && handle->handle() ? std::uint32_t(handle->winId()) : 0;
}

// Starts from nothing: hide removes an earlier window and its connections even when the new area
// turns out unusable and no window follows.
void RecordingRegionIndicator::show(bool setupMode, const QRectF& rect) {
    hide();
    const std::optional<QRect> area = indicator::indicatorArea(rect);
    if (!area || !indicatorOnX11())
        return;
    auto* window = new detail::RegionIndicatorWindow(*area, setupMode);
    m_window = window;
    m_setupMode = setupMode;
    m_sawActiveState = false;
    OverlayStacking::shared().registerWindow(window, setupMode ? kSetupRank : kRecordingRank);
    // Shown only with something to show: set-up mode without a preview is an empty shape.
    if (!setupMode || window->previewShown()) {
        window->show();
        window->raise();
    }

    // Both the connection and the posted read below are needed: the signal reports only later
    // changes, while the read picks up the state the feed already has.
    const int generation = ++m_generation;
    m_stateConnection = connect(&m_feed, &RecordingFeed::stateChanged, this, &RecordingRegionIndicator::handleState,
                                Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            // If hide or another show ran before this call was delivered, the number has moved on
            // and the call is dropped.
            if (generation == m_generation && m_window)
                handleState(m_feed.state());
        },
        Qt::QueuedConnection);
}

void RecordingRegionIndicator::handleState(RecordingState state) {
    // A queued state can still arrive after hide has let go of the window.
    if (!m_window)
        return;
    switch (state) {
    case RecordingState::recording:
    case RecordingState::paused:
    case RecordingState::stopping:
        m_sawActiveState = true;
        m_window->setPaused(state == RecordingState::paused);
        return;
    case RecordingState::idle:
        // The feed may still be idle when the indicator is shown, before the take starts. Only an
        // idle that follows an active state ends it.
        if (m_sawActiveState)
            hide();
        return;
    case RecordingState::preparing:
        return;
    }
}

void RecordingRegionIndicator::updateWebcamPreview(bool enabled, WebcamPosition position, double scale) {
    // Dropped first, so that repeated calls do not add up connections and deliver each picture
    // several times.
    disconnect(m_previewConnection);
    m_previewConnection = {};
    m_previewEnabled = enabled;
    m_previewPosition = position;
    m_previewScale = std::clamp(std::isfinite(scale) ? scale : 0.2, 0.1, 0.4);
    if (m_window) {
        m_window->setPreview(enabled, position, m_previewScale);
        // In set-up mode the window stays unmapped until the preview gives it a shape. In
        // recording mode show has already mapped it for the band.
        if (m_setupMode) {
            if (m_window->previewShown() && !m_window->isVisible()) {
                m_window->show();
                m_window->raise();
            }
        }
    }
    if (!enabled)
        return;
    m_previewConnection = connect(&m_feed, &RecordingFeed::webcamPreviewChanged, this,
                                  &RecordingRegionIndicator::handlePreview, Qt::QueuedConnection);
    const int generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            // Disabling the preview does not advance the generation, so the flag is tested as
            // well.
            if (generation == m_generation && m_previewEnabled)
                handlePreview(m_feed.webcamPreview());
        },
        Qt::QueuedConnection);
}

void RecordingRegionIndicator::handlePreview(const QImage& image) {
    if (!m_window || !m_previewEnabled)
        return;
    m_window->setPreviewImage(image);
    // The first picture can change the aspect ratio, and with it whether there is a frame to show,
    // so this is checked after each picture.
    if (m_setupMode && m_window->previewShown() && !m_window->isVisible()) {
        m_window->show();
        m_window->raise();
    }
}

void RecordingRegionIndicator::hide() {
    // Makes the reads still waiting in the event queue void before anything is taken down.
    ++m_generation;
    disconnect(m_stateConnection);
    disconnect(m_previewConnection);
    m_stateConnection = {};
    m_previewConnection = {};
    m_sawActiveState = false;
    m_setupMode = false;
    // The next indicator starts without a preview until it is asked for again.
    m_previewEnabled = false;
    if (m_window) {
        // Taken out of the stacking while the window still exists, as its deletion is only put off
        // to the event loop.
        OverlayStacking::shared().unregisterWindow(m_window);
        m_window->hide();
        // hide can run from the state handler of this very window's subscription.
        m_window->deleteLater();
    }
    m_window = nullptr;
}

} // namespace vesk
