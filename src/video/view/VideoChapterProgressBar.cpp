/*
 * Draws the movie's progress and turns presses and drags into seeks. Painting goes through
 * timelineX and seeking through timelineTime with the same insets, content width and scroll
 * offset, so a press lands on the time drawn under it. A seek stores the time locally before
 * passing it on, and the model's playhead overwrites it only outside a drag. The setters for time,
 * duration and geometry just store their values, so whoever calls them must also ask for a
 * repaint.
 */
#include "video/view/VideoChapterProgressBar.h"

#include "media/IPlayer.h"
#include "ui/FusionAppearance.h"
#include "video/model/VideoEditorVM.h"
#include "video/view/TimelineGeometry.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// Below this a movie has nothing to scrub.
constexpr double kMinDuration = 0.05;

void fillRounded(QPainter& painter, const QRectF& r, double radius, const QColor& colour) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    painter.fillPath(path, colour);
}

QColor accent(double alpha) {
    QColor c = FusionAppearance::darkPalette().color(QPalette::Highlight);
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

} // namespace

VideoChapterProgressBar::VideoChapterProgressBar(VideoEditorVM* model, QWidget* parent)
    : QWidget(parent), m_model(model) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::ClickFocus);
    if (!model)
        return;
    m_player = &model->player();
    // Read once here; a later change of length reaches the bar through setDuration.
    setDuration(model->duration());
    connect(model, &VideoEditorVM::playheadPositionChanged, this, [this] {
        if (m_isDragging || !m_model)
            return;
        const double value = m_model->playheadPosition();
        // setDuration never stores a negative value, so the clamp's bounds are in order.
        m_currentTime = std::isfinite(value) ? std::clamp(value, 0.0, m_duration) : 0.0;
        update();
    });
}

VideoChapterProgressBar::VideoChapterProgressBar(media::IPlayer* player, double duration, QWidget* parent)
    : QWidget(parent), m_player(player) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::ClickFocus);
    setDuration(duration);
}

// The left inset is honoured first and the right one gets what remains, which leaves a track at
// least 1 wide. At width 100 with insets 60 and 80, left is 60, right is cut to 39 and the track
// is 1 wide.
QRectF VideoChapterProgressBar::trackRect() const {
    const double w = width();
    const double left = std::min(std::max(0.0, w - 1), std::max(0.0, m_leftInset));
    const double room = w - left - 1;
    const double right = room >= 0 ? std::min(std::max(0.0, m_rightInset), room) : 0.0;
    return QRectF(left, 0, std::max(w - left - right, 1.0), height());
}

QRectF VideoChapterProgressBar::barRect(bool dragging) const {
    const QRectF track = trackRect();
    const double h = dragging ? 9 : 7;
    // Measured upwards from the bottom edge: 6 above it where the view is tall enough.
    const double up = std::max(std::min(6.0, height() - h - 3), 3.0);
    // At height 44 the resting bar spans y 31 to 38. At height 14 the gap below shrinks to 4,
    // which leaves 3 above.
    return QRectF(track.left(), height() - up - h, track.width(), h);
}

double VideoChapterProgressBar::xForTime(double time, const QRectF& bar) const {
    if (!(m_duration > 0))
        return bar.left();
    // Without a content width the bar's own is used, and the trailing pad still comes off it: on a
    // bar 640 wide the movie ends at 560.
    const double contentWidth = std::max(bar.width(), m_contentWidth.value_or(bar.width()));
    return timelineX(time, m_duration, contentWidth) + bar.left() - m_scrollX;
}

void VideoChapterProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF bar = barRect(m_isDragging);
    fillRounded(painter, bar, 3, QColor::fromRgbF(1, 1, 1, 0.14f));
    if (!(m_duration > kMinDuration))
        return;
    // Scrolling can push either end of the movie outside the bar, so both are cut to it. On a bar
    // from 0 to 500 with content 1080 wide and scroll 200, the movie runs from -200 to 800 and is
    // drawn from 0 to 500.
    const double x0 = std::max(xForTime(0, bar), bar.left());
    const double x1 = std::min(xForTime(m_duration, bar), bar.right());
    const QRectF content(x0, bar.top(), std::max(x1 - x0, 0.0), bar.height());
    const double t = std::isfinite(m_currentTime) ? std::clamp(m_currentTime, 0.0, m_duration) : 0.0;
    if (content.width() > 0.5) {
        fillRounded(painter, content, 2, accent(0.3));
        if (t > 0) {
            const double xp = std::min(std::max(xForTime(t, bar), content.left()), content.right());
            const QRectF played(content.left(), bar.top(), xp - content.left(), bar.height());
            if (played.width() > 0.5)
                fillRounded(painter, played, 2, accent(0.95));
        }
    }
    // Not cut to the bar, unlike the played part: a knob scrolled out of view disappears instead
    // of sticking to the edge.
    const double xk = xForTime(t, bar);
    if (bar.left() <= xk && xk <= bar.right()) {
        const double k = m_isDragging ? 13 : 8;
        fillRounded(painter, QRectF(xk - 1, bar.center().y() - k / 2, 2, k), 1, QColor::fromRgbF(1, 1, 1, 0.95f));
    }
}

void VideoChapterProgressBar::seek(QPointF point) {
    if (!(m_duration > kMinDuration))
        return;
    const QRectF track = trackRect();
    // Only x is tested. A drag that leaves the track sideways keeps the last time it reached.
    if (!(track.left() <= point.x() && point.x() <= track.right()))
        return;
    const double contentWidth = std::max(track.width(), m_contentWidth.value_or(track.width()));
    double x = point.x() + m_scrollX - track.left();
    // A NaN point has failed the range test above, but a NaN scroll offset would pass through the
    // clamp unchanged.
    x = std::isnan(x) ? 0.0 : std::clamp(x, 0.0, contentWidth);
    const double t = timelineTime(x, m_duration, contentWidth);
    m_currentTime = t;
    if (m_model)
        m_model->seek(t);
    else if (m_player)
        m_player->seekExact(t);
    update();
}

void VideoChapterProgressBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Set before the seek, so that playhead changes the seek sets off do not overwrite the
    // pointer's time.
    m_isDragging = true;
    seek(event->position());
}

void VideoChapterProgressBar::mouseMoveEvent(QMouseEvent* event) {
    if (m_isDragging)
        seek(event->position());
}

void VideoChapterProgressBar::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_isDragging || event->button() != Qt::LeftButton)
        return;
    seek(event->position());
    // Cleared after the last seek for the same reason; the repaint then brings back the thinner
    // bar and shorter knob.
    m_isDragging = false;
    update();
}

} // namespace vesk
