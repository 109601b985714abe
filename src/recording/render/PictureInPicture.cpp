#include "recording/render/PictureInPicture.h"

#include "recording/render/OverlaySpriteCache.h"

#include <QBrush>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <bit>
#include <cmath>

namespace vesk {

namespace {
constexpr double kMargin = 20;
constexpr double kCameraCornerRadius = 12;
} // namespace

std::optional<PictureInPicturePlacement> pictureInPicturePlacement(QSize frame, QSize camera, double scale,
                                                                   WebcamPosition position) {
    if (frame.isEmpty() || camera.isEmpty() || !std::isfinite(scale) || scale <= 0)
        return std::nullopt;
    const double frameW = frame.width(), frameH = frame.height();
    const double cw = camera.width(), ch = camera.height();
    const double w = scale * frameW;
    const double h = ch / (cw < 2 ? 1 : cw) * w;
    const double sx = cw < 2 ? w : w / cw;
    // Rows count down from the top: the bottom corners sit 20 pixels above the bottom edge.
    const double left = position == WebcamPosition::topLeft || position == WebcamPosition::bottomLeft ? kMargin
                                                                                                       : frameW - w - kMargin;
    const double top = position == WebcamPosition::topLeft || position == WebcamPosition::topRight ? kMargin
                                                                                                   : frameH - h - kMargin;
    return PictureInPicturePlacement{QRectF(left, top, w, h), kCameraCornerRadius * sx};
}

std::optional<PositionedImage> renderPictureInPicture(QSize frame, const QImage& camera, double scale,
                                                      WebcamPosition position) {
    if (camera.isNull())
        return std::nullopt;
    const std::optional<PictureInPicturePlacement> placement = pictureInPicturePlacement(frame, camera.size(), scale, position);
    if (!placement)
        return std::nullopt;
    const QRect box = placement->rect.toAlignedRect();
    const QRectF rect = placement->rect.translated(-box.topLeft());
    QImage picture(box.size(), QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        return std::nullopt;
    picture.fill(Qt::transparent);
    const QSize scaledSize(std::max(1, int(std::lround(rect.width()))), std::max(1, int(std::lround(rect.height()))));
    const QImage scaled = camera.scaled(scaledSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The picture fills a rounded rectangle as a brush: the corners come out antialiased,
    // which a clip path on the raster engine would not give.
    QBrush brush(scaled);
    brush.setTransform(QTransform::fromTranslate(rect.left(), rect.top())
                           .scale(rect.width() / scaled.width(), rect.height() / scaled.height()));
    {
        QPainter painter(&picture);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        painter.setPen(Qt::NoPen);
        painter.setBrush(brush);
        painter.drawRoundedRect(rect, placement->cornerRadius, placement->cornerRadius);
    }
    return PositionedImage{std::move(picture), box.topLeft()};
}

bool compositePictureInPicture(QImage& frame, const QImage& camera, double scale, WebcamPosition position,
                               OverlaySpriteCache* cache) {
    if (frame.isNull() || camera.isNull())
        return false;
    auto render = [&] { return renderPictureInPicture(frame.size(), camera, scale, position).value_or(PositionedImage{}); };
    PositionedImage picture;
    if (cache) {
        OverlaySpriteCache::Key key;
        key.kind = 0x5049; // the webcam picture; no other sprite sits in its slot
        key.values = {std::uint64_t(camera.cacheKey()), std::uint64_t(camera.width()), std::uint64_t(camera.height()),
                      std::uint64_t(frame.width()), std::uint64_t(frame.height()), std::bit_cast<std::uint64_t>(scale),
                      std::uint64_t(position)};
        picture = cache->getLatest(key, render);
    } else {
        picture = render();
    }
    if (picture.image.isNull())
        return false;
    QPainter painter(&frame);
    painter.drawImage(picture.offset, picture.image);
    return true;
}

} // namespace vesk
