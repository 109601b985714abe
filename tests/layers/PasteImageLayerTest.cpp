/*
 * Checks how pasted content becomes a bitmap and how a layer built on a bitmap behaves. A picture
 * or a ready image goes through rasterize, which fixes its size in pixels; make then pairs an
 * image with the rectangle it is stretched into. Moving or turning a layer yields another layer,
 * whose fields are compared with exact rectangles and pixel colours.
 */
#include "LayerPixels.h"

#include "layers/PasteImageLayer.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace vesk {
namespace {

// The colour is captured by value because the callback runs after this function has returned.
PastedPicture solidPicture(QSizeF points, std::optional<QSize> pixels, QColor colour) {
    return {points, pixels, [colour](QPainter& p, const QRectF& r) { p.fillRect(r, colour); }};
}

TEST(PasteImageLayer, RasterizesAtTheBestPixelSize) {
    EXPECT_EQ(PasteImageLayer::rasterize(solidPicture({100, 50}, QSize(200, 100), Qt::red)).size(), QSize(200, 100));
    // Without a pixel size, fractions round up: 10.2 by 3.5 points gives 11 by 4 pixels, and the
    // last pixel must be fully painted, not partly covered.
    const QImage rounded = PasteImageLayer::rasterize(solidPicture({10.2, 3.5}, std::nullopt, Qt::red));
    EXPECT_EQ(rounded.size(), QSize(11, 4));
    EXPECT_EQ(rounded.pixel(10, 3), qRgb(255, 0, 0));
    EXPECT_EQ(PasteImageLayer::rasterize(solidPicture({0, 40}, std::nullopt, Qt::red)).size(), QSize(1, 40));
    // A given pixel size wins even with a zero side, which is raised to 1; the 50 by 50 points do
    // not replace it.
    EXPECT_EQ(PasteImageLayer::rasterize(solidPicture({50, 50}, QSize(0, 1), Qt::red)).size(), QSize(1, 1));

    const QImage empty = PasteImageLayer::rasterize(PastedPicture{});
    EXPECT_EQ(empty.size(), QSize(1, 1));
    EXPECT_EQ(test::alphaAt(empty, 0, 0), 0);
    // A size the pixel-size guard refuses is never allocated.
    const QImage huge = PasteImageLayer::rasterize(solidPicture({300000, 1}, std::nullopt, Qt::red));
    EXPECT_EQ(huge.size(), QSize(1, 1));
    EXPECT_EQ(PasteImageLayer::rasterize(solidPicture({20000, 20000}, std::nullopt, Qt::red)).size(), QSize(1, 1));

    QImage photo(30, 20, QImage::Format_RGB32);
    photo.fill(Qt::green);
    // The pixel ratio must not shrink the bitmap to 15 by 10.
    photo.setDevicePixelRatio(2);
    const QImage bitmap = PasteImageLayer::rasterize(photo);
    EXPECT_EQ(bitmap.size(), QSize(30, 20));
    EXPECT_EQ(bitmap.pixel(29, 19), qRgb(0, 255, 0));
}

// A pasted bitmap of any format comes out as what drawing it 1:1 over transparency gives.
TEST(PasteImageLayer, BitmapsOfEveryFormatKeepTheirPixels) {
    QImage source(7, 5, QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, qRgba(40 * x, 50 * y, 200 - 20 * x, 255 - 45 * x));
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_RGBA64,
                                        QImage::Format_Grayscale8, QImage::Format_Indexed8, QImage::Format_RGB888}) {
        SCOPED_TRACE(int(format));
        QImage image = source.convertToFormat(format);
        image.setDevicePixelRatio(1.5);
        QImage drawn(image.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        // At ratio 1.5 drawImage would scale the reference down, so a copy at ratio 1 is drawn;
        // the copy detaches when changed, which leaves image at 1.5 for rasterize.
        QImage flat = image;
        flat.setDevicePixelRatio(1);
        QPainter(&drawn).drawImage(0, 0, flat);

        const QImage bitmap = PasteImageLayer::rasterize(image);
        EXPECT_EQ(bitmap.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(bitmap.devicePixelRatio(), 1.0);
        EXPECT_EQ(bitmap, drawn);
    }
}

TEST(PasteImageLayer, StretchesIntoItsRectAndMovesWithTheSameBitmap) {
    QImage picture(10, 10, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::red);
    QPainter(&picture).fillRect(5, 0, 5, 10, Qt::blue);
    // The rect spans x 10 to 90, so a source column becomes 8 pixels wide and red meets blue at x
    // = 50. The samples at 45 and 55 keep clear of any blending at that seam.
    const auto layer = PasteImageLayer::make({PasteImageLayer::rasterize(picture), {10, 10, 80, 20}});
    const QImage canvas = test::drawn(*layer, 100, 40);
    EXPECT_EQ(canvas.pixel(12, 12), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(45, 28), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(55, 12), qRgb(0, 0, 255));
    EXPECT_EQ(test::alphaAt(canvas, 50, 5), 0);
    // This point is 3 pixels outside the rect on both axes and still hits.
    EXPECT_TRUE(layer->hitTest({7, 7}));
    EXPECT_EQ(layer->toolKind(), ToolKind::selection);

    layer->setLocked(true);
    const auto moved = std::static_pointer_cast<const PasteImageLayer>(layer->offsetBy(3, 4));
    EXPECT_EQ(moved->fields().rect, QRectF(13, 14, 80, 20));
    // Equal cache keys mean that both layers share the same pixel data: a move copies no bitmap.
    EXPECT_EQ(moved->fields().image.cacheKey(), layer->fields().image.cacheKey());
    EXPECT_FALSE(moved->isLocked());
}

TEST(PasteImageLayer, TurnsItsPictureWithTheImage) {
    QImage picture(2, 1, QImage::Format_ARGB32_Premultiplied);
    picture.setPixel(0, 0, qRgb(255, 0, 0));
    picture.setPixel(1, 0, qRgb(0, 0, 255));
    const auto layer = PasteImageLayer::make({picture, {10, 20, 40, 20}});
    const auto turned = std::static_pointer_cast<const PasteImageLayer>(layer->oriented(1, false, {100, 50}));
    // On a canvas 50 high a quarter turn takes (x, y) to (50 - y, x), so y 20 to 40 becomes x 10
    // to 30.
    EXPECT_EQ(turned->fields().rect, QRectF(10, 10, 20, 40));
    ASSERT_EQ(turned->fields().image.size(), QSize(1, 2));
    EXPECT_EQ(turned->fields().image.pixel(0, 0), qRgb(255, 0, 0)); // left end now on top
    EXPECT_EQ(turned->shadow(), ShadowStyle::soft);
    const auto flipped = std::static_pointer_cast<const PasteImageLayer>(layer->oriented(0, true, {100, 50}));
    EXPECT_EQ(flipped->fields().image.pixel(0, 0), qRgb(0, 0, 255));
    // Mirrored across the width of 100, the left edge becomes 100 - (10 + 40) = 50.
    EXPECT_EQ(flipped->fields().rect, QRectF(50, 20, 40, 20));
    // With no picture to turn the result is null, so callers have to check it.
    EXPECT_EQ(PasteImageLayer::make({QImage(), {0, 0, 1, 1}})->oriented(1, false, {10, 10}), nullptr);
}

} // namespace
} // namespace vesk
