#include "layers/ThisThread.h"

#include <algorithm>
#include <cmath>

namespace vesk::ThisThread {
namespace {

// Qt splits a drawing of n rows into (n + 32) / 64 parts for its thread pool, and keeps
// one part on the calling thread.
constexpr int kBandRows = 64;

bool whole(double v) { return std::isfinite(v) && v == std::floor(v); }

} // namespace

void drawImage(QPainter& painter, const QRectF& target, const QImage& image) {
    const QTransform t = painter.deviceTransform();
    const bool oneToOne = t.type() <= QTransform::TxTranslate && image.devicePixelRatio() == 1 &&
                          target.width() == image.width() && target.height() == image.height() &&
                          whole(t.dx() + target.x()) && whole(t.dy() + target.y());
    if (!oneToOne || image.height() <= kBandRows) {
        painter.drawImage(target, image);
        return;
    }
    for (int y = 0; y < image.height(); y += kBandRows) {
        const int rows = std::min(kBandRows, image.height() - y);
        painter.drawImage(QPointF(target.x(), target.y() + y), image, QRect(0, y, image.width(), rows));
    }
}

void drawImage(QPainter& painter, QPointF at, const QImage& image) {
    if (image.devicePixelRatio() != 1) {
        painter.drawImage(at, image);
        return;
    }
    drawImage(painter, QRectF(at, QSizeF(image.width(), image.height())), image);
}

} // namespace vesk::ThisThread
