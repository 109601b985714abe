/*
 * Checks where a loupe samples its source, what it leaves empty, and how its outline, hits and
 * fields respond to shape, moves and turns. The sampling tests encode each source pixel's position
 * in its colour, draw the loupe and decode the colours found, so a wrong offset shows up as a
 * wrong coordinate. The remaining tests compare geometry and stored fields directly.
 */
#include "LayerPixels.h"

#include "layers/MagnifyLayer.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace vesk {
namespace {

MagnifyLayer::Fields loupe(QPointF center, QSizeF size, MagnifyShape shape = MagnifyShape::rect) {
    MagnifyLayer::Fields f;
    f.center = center;
    f.size = size;
    f.zoomLevel = 2;
    f.shape = shape;
    f.borderColor = {0, 0, 1, 1};
    return f;
}

// Columns coloured by x: red = x, so a pixel tells where it was sampled.
QImage columnsImage(int width, int height) {
    // Blue counts the full runs of 256 columns in steps of 100, as red wraps there: x = 320 is
    // stored as red 64, blue 100. Widths must stay below 768 to keep blue within a byte.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, x / 256 * 100));
    return image;
}

// Undoes the encoding of columnsImage(): blue 100 and red 64 give 256 + 64 = 320. It needs a
// colour that is not blended across a multiple of 256.
int sampledX(QRgb p) { return qBlue(p) / 100 * 256 + qRed(p); }

TEST(MagnifyLayer, EnlargesTheAreaUnderItsCentreShiftedBySourceOffset) {
    const QImage source = columnsImage(500, 200);
    auto f = loupe({150, 100}, {200, 100});
    // The size divided by the zoom of 2 is 100 x 50, centred on (150, 100).
    EXPECT_EQ(MagnifyLayer::make(f)->sourceRect(), QRectF(100, 75, 100, 50));

    QImage plain = test::blankCanvas(500, 200);
    {
        // The block ends the painter before the canvas is read.
        QPainter p(&plain);
        MagnifyLayer::make(f)->draw(p, source);
    }
    // 40 pixels right of the centre in the loupe come from 20 pixels right of it.
    EXPECT_NEAR(sampledX(plain.pixel(190, 100)), 170, 1);
    EXPECT_NEAR(sampledX(plain.pixel(110, 100)), 130, 1);

    f.sourceOffset = QSizeF(150, 0);
    QImage shifted = test::blankCanvas(500, 200);
    {
        QPainter p(&shifted);
        MagnifyLayer::make(f)->draw(p, source);
    }
    // 150 for the centre, 150 for the offset and 40 / 2 for the zoomed distance make 320.
    EXPECT_NEAR(sampledX(shifted.pixel(190, 100)), 320, 1);
    EXPECT_NEAR(qGreen(shifted.pixel(150, 140)), 120, 1); // 40 below the centre: 20 below it

    // render() with the source placed at (30, 0) in the canvas samples 30 pixels left.
    QImage offset = test::blankCanvas(500, 200);
    {
        QPainter p(&offset);
        // The source offset of 150 is still set, so the previous 320 becomes 320 - 30 = 290.
        MagnifyLayer::make(f)->render(p, source, QPointF(30, 0));
    }
    EXPECT_NEAR(sampledX(offset.pixel(190, 100)), 290, 1);
}

TEST(MagnifyLayer, AreaOffTheImageLeavesItsPartOfTheLoupeEmpty) {
    const QImage source = test::blankCanvas(100, 100, Qt::red);
    auto f = loupe({100, 50}, {80, 40}); // enlarges (80, 40)-(120, 60): half outside
    f.borderWidth = 2;
    QImage canvas = test::blankCanvas(200, 100);
    {
        QPainter p(&canvas);
        MagnifyLayer::make(f)->draw(p, source);
    }
    // The loupe spans x 60 to 140. Pixel 80 samples x 90, inside the source; pixel 120 samples x
    // 110, past its edge at 100.
    EXPECT_EQ(canvas.pixel(80, 50), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(canvas.pixel(120, 50)), 0);
    EXPECT_EQ(canvas.pixel(139, 50), qRgb(0, 0, 255)); // the border still frames the loupe

    f.center = {300, 50}; // wholly outside: nothing at all, not even the border
    // Wide enough for the whole loupe, x 260 to 340, so an empty canvas cannot come from cropping.
    QImage none = test::blankCanvas(400, 100);
    {
        QPainter p(&none);
        MagnifyLayer::make(f)->draw(p, source);
    }
    EXPECT_EQ(test::coveredPixels(none), 0);
}

TEST(MagnifyLayer, CircleBoundsCornersAndHits) {
    auto f = loupe({100, 100}, {200, 100}, MagnifyShape::circle);
    const auto circle = MagnifyLayer::make(f, {ShadowStyle::soft, 1});
    // The circle's diameter is the shorter side, 100, but bounds() still starts from the full 200
    // x 100 size and adds 6 for the shadow.
    EXPECT_EQ(circle->outlinePath().boundingRect(), QRectF(50, 50, 100, 100));
    EXPECT_EQ(circle->bounds(), QRectF(-6, 44, 212, 112));
    EXPECT_TRUE(circle->hitTest({150, 100}));
    EXPECT_FALSE(circle->hitTest({151, 100}));

    f.shape = MagnifyShape::rect;
    // The rectangle ends at x 200 yet is hit at 203, whereas the circle above gives no such
    // margin.
    EXPECT_TRUE(MagnifyLayer::make(f)->hitTest({203, 100}));
    f.shape = MagnifyShape::roundedRect;
    EXPECT_EQ(MagnifyLayer::make(f)->effectiveCornerRadius(), 20);
    f.cornerRadius = 70;
    // A requested 70 is limited to half the shorter side, 50.
    EXPECT_EQ(MagnifyLayer::make(f)->effectiveCornerRadius(), 50);
}

TEST(MagnifyLayer, MovesAndTurnsCarryTheSourceOffset) {
    auto f = loupe({40, 30}, {60, 20});
    f.sourceOffset = QSizeF(10, 4);
    const auto layer = MagnifyLayer::make(f, {ShadowStyle::hard, 0.7});
    const auto moved = std::static_pointer_cast<const MagnifyLayer>(layer->offsetBy(5, 6));
    EXPECT_EQ(moved->fields().center, QPointF(45, 36));
    EXPECT_EQ(moved->fields().sourceOffset, QSizeF(10, 4));

    const QSizeF canvas(200, 100);
    const auto turned = std::static_pointer_cast<const MagnifyLayer>(layer->oriented(1, false, canvas));
    // A clockwise turn maps (x, y) to (100 - y, x), so (40, 30) becomes (70, 40). The source
    // offset is a direction: it turns from (10, 4) to (-4, 10) without the canvas height being
    // added.
    EXPECT_EQ(turned->fields().center, QPointF(70, 40));
    EXPECT_EQ(turned->fields().size, QSizeF(20, 60));
    EXPECT_EQ(turned->fields().sourceOffset, QSizeF(-4, 10));
    EXPECT_EQ(turned->shadow(), ShadowStyle::hard);
    const auto flipped = std::static_pointer_cast<const MagnifyLayer>(layer->oriented(0, true, canvas));
    EXPECT_EQ(flipped->fields().sourceOffset, QSizeF(-10, 4));
    EXPECT_EQ(flipped->fields().center, QPointF(160, 30));

    LayerPtr round = layer;
    QSizeF size = canvas;
    for (int i = 0; i < 4; ++i) {
        round = round->oriented(1, false, size);
        // Each turn swaps the canvas sides, and the next one must get the swapped size. The centre
        // goes (40, 30), (70, 40), (160, 70), (30, 160) and back to (40, 30).
        size.transpose();
    }
    // The pointer made by the cast ends with this statement; round keeps the layer alive for the
    // checks below.
    const auto& back = std::static_pointer_cast<const MagnifyLayer>(round)->fields();
    EXPECT_EQ(back.center, f.center);
    EXPECT_EQ(back.size, f.size);
    EXPECT_EQ(back.sourceOffset, f.sourceOffset);
}

} // namespace
} // namespace vesk
