#include "recording/render/PictureInPicture.h"

#include "recording/render/OverlaySpriteCache.h"

#include <QPainter>

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace vesk {

namespace {
constexpr double kMargin = 20;
constexpr double kCameraCornerRadius = 12;

// Cuts the corners of a premultiplied picture to a radius of `radius` pixels, each pixel
// by how much of it lies inside the rounding (its centre's distance from the edge, as an
// antialiased edge is drawn). Only the corner squares are touched: a rasterised rounded
// rectangle would pass over every pixel of the picture for the sake of a few dozen.
void roundCorners(QImage& picture, double radius) {
    const int side = std::min({int(std::ceil(radius)), picture.width() / 2, picture.height() / 2});
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const double dx = radius - (x + 0.5), dy = radius - (y + 0.5);
            if (dx <= 0 || dy <= 0)
                continue;
            const double cover = std::clamp(radius - std::hypot(dx, dy) + 0.5, 0.0, 1.0);
            if (cover >= 1)
                continue;
            const int weight = int(std::lround(cover * 256));
            const int right = picture.width() - 1 - x, bottom = picture.height() - 1 - y;
            for (const auto& [px, py] : {std::pair{x, y}, std::pair{right, y}, std::pair{x, bottom}, std::pair{right, bottom}}) {
                QRgb* pixel = reinterpret_cast<QRgb*>(picture.scanLine(py)) + px;
                const QRgb p = *pixel;
                *pixel = qRgba(qRed(p) * weight >> 8, qGreen(p) * weight >> 8, qBlue(p) * weight >> 8, qAlpha(p) * weight >> 8);
            }
        }
    }
}
// The picture at half its width and height, each pixel the rounded average of a 2×2
// block (an odd last row or column left out). For 32-bit pixels with opaque or
// premultiplied alpha, where averaging the channels is averaging the colours.
QImage halved(const QImage& in) {
    QImage out(in.width() / 2, in.height() / 2, in.format());
    if (out.isNull())
        return {};
    // Two channels in the 16-bit halves of a word: four of them add up without overflow.
    constexpr quint32 kLanes = 0x00ff00ff;
    const int width = out.width(), height = out.height();
    for (int y = 0; y < height; ++y) {
        const auto* __restrict top = reinterpret_cast<const quint32*>(in.constScanLine(2 * y));
        const auto* __restrict below = reinterpret_cast<const quint32*>(in.constScanLine(2 * y + 1));
        auto* __restrict row = reinterpret_cast<quint32*>(out.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const quint32 a = top[2 * x], b = top[2 * x + 1], c = below[2 * x], d = below[2 * x + 1];
            const quint32 even = (a & kLanes) + (b & kLanes) + (c & kLanes) + (d & kLanes);
            const quint32 odd = ((a >> 8) & kLanes) + ((b >> 8) & kLanes) + ((c >> 8) & kLanes) + ((d >> 8) & kLanes);
            row[x] = (((even + 0x00020002) >> 2) & kLanes) | ((((odd + 0x00020002) >> 2) & kLanes) << 8);
        }
    }
    return out;
}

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
    // Whole pixels: the picture is laid with a plain blit, and half a pixel of placement
    // is nothing anyone sees in a webcam picture.
    const QRectF& rect = placement->rect;
    const QSize size(std::max(1, int(std::lround(rect.width()))), std::max(1, int(std::lround(rect.height()))));
    // Each halving reads the camera picture once with a cheap exact average; the smooth
    // scaling that follows has a quarter of the pixels to weigh, per halving. It stops
    // while the picture is still at least twice the size it goes to, so the last step is
    // always Qt's smooth downscale.
    QImage source = camera;
    while ((source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32_Premultiplied) &&
           source.width() >= 2 * size.width() && source.height() >= 2 * size.height())
        source = halved(source);
    if (source.isNull())
        return std::nullopt;
    QImage picture = source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Opaque pixels are already premultiplied: an opaque picture only needs its format
    // renamed, not a conversion pass.
    if (picture.format() != QImage::Format_RGB32 || !picture.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied))
        picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        return std::nullopt;
    roundCorners(picture, placement->cornerRadius);
    return PositionedImage{std::move(picture), QPoint(int(std::lround(rect.left())), int(std::lround(rect.top())))};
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
