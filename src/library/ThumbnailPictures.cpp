// The kinds of thumbnail pictures: drawn down, the image's own thumbnail, a PDF's first
// page, and the placeholder of a Save As copy that cannot be shown.
#include "library/ThumbnailCache.h"

#include "foundation/CheckedImage.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <poppler-qt6.h>

#include <algorithm>
#include <cmath>

namespace vesk {

QImage ThumbnailCache::scaledThumbnail(const QImage& picture) {
    const int w = picture.width();
    const int h = picture.height();
    if (w <= 0 || h <= 0)
        return {};
    // The 1.0 in the minimum keeps small pictures from being enlarged; they are returned as they
    // are.
    const double c = std::min({double(kThumbMaxSide) / w, double(kThumbMaxSide) / h, 1.0});
    if (c >= 1.0)
        return picture;
    // The size already carries the proportions, so scaling can ignore the aspect ratio. Without
    // the floor of 1, the short side of a very long, thin picture could round to 0 and give a null
    // image.
    const QSize size(std::max(1, int(std::lround(w * c))), std::max(1, int(std::lround(h * c))));
    QImage scaled = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(1.0);
    return scaled;
}

QImage ThumbnailCache::imageSourceThumbnail(const CheckedImageSource& source) {
    QImage picture = source.thumbnail(kThumbMaxSide).value_or(QImage());
    // Readers that scale by whole factors can overshoot by a pixel.
    if (std::max(picture.width(), picture.height()) > kThumbMaxSide)
        picture = scaledThumbnail(picture);
    return picture;
}

QImage ThumbnailCache::pdfThumbnail(const QByteArray& data) {
    // The header may follow some bytes of junk, as readers of PDF allow.
    if (data.size() > InputLimits::kMaxImageDataBytes || !data.left(1024).contains("%PDF-"))
        return {};
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(data);
    if (!document || document->isLocked() || document->numPages() < 1)
        return {};
    const std::unique_ptr<Poppler::Page> page = document->page(0);
    if (!page)
        return {};
    const QSizeF points = page->pageSizeF();
    const double longer = std::max(points.width(), points.height());
    // Rejects empty or non-finite page sizes before the division below.
    if (!std::isfinite(longer) || longer <= 0)
        return {};
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    // Page sizes are in points, 72 to the inch, so this resolution makes the longer side
    // kThumbMaxSide pixels. A 720-point side is 10 inches and is rendered at kThumbMaxSide / 10
    // dots per inch.
    const double dpi = 72.0 * kThumbMaxSide / longer;
    QImage picture = page->renderToImage(dpi, dpi);
    if (picture.isNull())
        return {};
    picture.setDevicePixelRatio(1.0);
    // Returns the picture unchanged when it fits, and shrinks it if rendering rounded a side past
    // the limit.
    return scaledThumbnail(picture);
}

QImage ThumbnailCache::compactThumbnail(const QImage& picture) {
    // At 24 bits a pixel or fewer, RGB888 would save nothing.
    if (picture.isNull() || picture.depth() <= 24)
        return picture;
    if (picture.hasAlphaChannel()) {
        // Converting first lets every source format be read as QRgb. One pixel that is not fully
        // opaque is enough to keep the original, since RGB888 would lose its transparency.
        const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < argb.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            for (int x = 0; x < argb.width(); ++x) {
                if (qAlpha(line[x]) != 255)
                    return picture;
            }
        }
    }
    // Opaque pictures only from here on: a 32-bit one goes from 4 to 3 bytes a pixel, apart from
    // row padding.
    return picture.convertToFormat(QImage::Format_RGB888);
}

QImage ThumbnailCache::missingFilePlaceholder(const QString& path) {
    constexpr double kWidth = 130;
    constexpr double kHeight = 84;
    constexpr qreal kScale = 2; // sharp on high-density screens, fine on others
    QImage picture(QSize(int(kWidth * kScale), int(kHeight * kScale)), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    // The image is 260 by 168 pixels, but with this ratio set before painting starts, all
    // coordinates below are in a space of 130 by 84.
    picture.setDevicePixelRatio(kScale);

    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(0, 0, kWidth, kHeight), 8, 8);
    painter.fillPath(plate, QColor::fromRgbF(0.12f, 0.08f, 0.06f, 1.0f));

    QPen cross(QColor(255, 59, 48, int(0.92 * 255)), 8, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(cross);
    painter.drawLine(QPointF(28, 28), QPointF(102, 56));
    painter.drawLine(QPointF(102, 28), QPointF(28, 56));

    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(9);
    font.setWeight(QFont::Medium);
    const QString name = QFileInfo(path).fileName();
    const QFontMetricsF metrics(font);
    const double w = metrics.horizontalAdvance(name);
    const double h = metrics.height();
    // The name sits 6 points above the bottom edge, centred, and at most 118 wide from 6.
    const QRectF box(std::max(6.0, (kWidth - w) * 0.5), kHeight - 6 - h, std::min(w, 118.0), h);
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(1, 1, 1, 0.86f));
    // A name 150 wide starts at 6 and is cut off at 124, keeping its beginning; one 50 wide starts
    // at 40 and fits whole.
    painter.setClipRect(box);
    // drawText() places the baseline at the given point, so the ascent is added to the top of the
    // box.
    painter.drawText(box.topLeft() + QPointF(0, metrics.ascent()), name);
    return picture;
}

} // namespace vesk
