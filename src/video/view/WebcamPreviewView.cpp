#include "video/view/WebcamPreviewView.h"

#include "media/IPlayer.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vesk {

WebcamPreviewView::WebcamPreviewView(media::IPlayer* player, QWidget* parent) : PassthroughView(parent), m_player(player) {
    if (player)
        connect(player, &media::IPlayer::frameChanged, this, qOverload<>(&QWidget::update));
}

void WebcamPreviewView::setMaskShape(WebcamMaskShape shape) {
    if (shape == m_shape)
        return;
    m_shape = shape;
    update();
}

double WebcamPreviewView::cornerRadius() const {
    switch (m_shape) {
    case WebcamMaskShape::circle: return std::min(width(), height()) / 2.0;
    case WebcamMaskShape::rect: return 0;
    case WebcamMaskShape::rounded: return 12;
    }
    return 0;
}

void WebcamPreviewView::resizeEvent(QResizeEvent*) {
    // The picture is drawn at the view's size: a frame that comes that big is only copied.
    if (m_player)
        m_player->setPreferredFrameSize(size() * devicePixelRatioF());
}

void WebcamPreviewView::paintEvent(QPaintEvent*) {
    if (!m_player)
        return;
    const QImage frame = m_player->currentFrame();
    if (frame.isNull() || width() <= 0 || height() <= 0)
        return; // a webcam movie that cannot be read shows nothing
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(rect());
    const double radius = cornerRadius();
    if (radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(box, radius, radius);
        painter.setClipPath(clip);
    }
    // Aspect fill: the frame's part that has the view's proportions, centred.
    const QSizeF source(frame.size());
    const double scale = std::max(box.width() / source.width(), box.height() / source.height());
    const QSizeF shown(box.width() / scale, box.height() / scale);
    const QRectF from(QPointF((source.width() - shown.width()) / 2, (source.height() - shown.height()) / 2), shown);
    painter.drawImage(box, frame, from);
}

} // namespace vesk

#include "moc_WebcamPreviewView.cpp"
