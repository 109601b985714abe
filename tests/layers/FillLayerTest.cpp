/*
 * Checks layers that colour a whole image or only the pixels under a mask, and the helpers that
 * convert between raw bytes and images. Most tests draw a layer on a tiny canvas and read single
 * pixels, or turn, flip or move it and compare the fields of the new layer. The masks are small
 * and lopsided, so a wrong turn or a mirrored result shows up.
 */
#include "LayerPixels.h"

#include "layers/FillLayer.h"
#include "layers/FloodFill.h"
#include "layers/RegionFillLayer.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cstring>
#include <numbers>

namespace vesk {
namespace {

TEST(FillLayer, CoversTheImageWithItsAlphaKeptInRange) {
    // Alpha is held between 0.05 and 1, so a fill given 0 still shows faintly.
    EXPECT_EQ(FillLayer::make({{1, 0, 0, 1}, 0, {}})->fields().alpha, 0.05);
    EXPECT_EQ(FillLayer::make({{1, 0, 0, 1}, 3, {}})->fields().alpha, 1);
    const QImage faint = test::drawn(*FillLayer::make({{1, 0, 0, 1}, 0, {}}), 20, 10, Qt::white);
    EXPECT_EQ(qRed(faint.pixel(19, 9)), 255); // 5% red over white
    // Red is 255 in both the fill and the white below it, so it cannot change. Green falls to 0.95
    // x 255, about 242.
    EXPECT_NEAR(qGreen(faint.pixel(19, 9)), 242, 1);

    const GradientFill gradient{{1, 0, 0, 1}, {0, 0, 1, 1}, 0};
    // The plain colour is green, so the red and blue ends show that a gradient takes its place.
    // Angle 0 runs from left to right.
    const QImage ramp = test::drawn(*FillLayer::make({{0, 1, 0, 1}, 1, gradient}), 100, 10);
    EXPECT_GT(qRed(ramp.pixel(2, 5)), 240);
    EXPECT_GT(qBlue(ramp.pixel(97, 5)), 240);
    // The bounds are empty even though the fill covers the image, so they cannot be used to find
    // what it paints.
    EXPECT_EQ(FillLayer::make({{1, 0, 0, 1}, 1, {}})->bounds(), QRectF());
}

TEST(FillLayer, TurnsItsGradientByTheDirectionRule) {
    const auto fill = FillLayer::make({{1, 0, 0, 1}, 0.5, GradientFill{{1, 0, 0, 1}, {0, 0, 1, 1}, 0}});
    const auto turned = std::static_pointer_cast<const FillLayer>(fill->oriented(1, false, {100, 50}));
    // Angles grow clockwise on screen: a gradient pointing right points down after one turn, and
    // left after a flip.
    EXPECT_DOUBLE_EQ(turned->fields().gradient->angle, std::numbers::pi / 2);
    const auto flipped = std::static_pointer_cast<const FillLayer>(fill->oriented(0, true, {100, 50}));
    EXPECT_DOUBLE_EQ(flipped->fields().gradient->angle, std::numbers::pi);
    EXPECT_EQ(flipped->fields().alpha, 0.5);
    EXPECT_EQ(flipped->shadow(), ShadowStyle::soft);
}

// Builds a mask from text, with '#' as 255 and anything else as 0. The first row sets the width,
// so there must be at least one row and none may be shorter than the first.
QImage maskOf(const std::vector<const char*>& rows) {
    QImage mask(static_cast<int>(std::strlen(rows[0])), static_cast<int>(rows.size()), QImage::Format_Grayscale8);
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            mask.scanLine(y)[x] = rows[y][x] == '#' ? 255 : 0;
    return mask;
}

TEST(RegionFillLayer, PaintsOrErasesOnlyTheMaskedPixels) {
    const QImage mask = maskOf({"#..", "##.", "###"});
    RegionFillLayer::Fields f{{0, 0, 1, 1}, 1, {4, 2, 3, 3}, mask, {5, 3}, 10, false, false};
    const QImage painted = test::drawn(*RegionFillLayer::make(f), 10, 8, Qt::white);
    // The mask's corner sits at (4, 2), so this pixel is its first '#', (5, 2) is the '.' beside
    // it, and (6, 4) is its last '#'.
    EXPECT_EQ(painted.pixel(4, 2), qRgb(0, 0, 255));
    EXPECT_EQ(painted.pixel(5, 2), qRgb(255, 255, 255));
    EXPECT_EQ(painted.pixel(6, 4), qRgb(0, 0, 255));
    EXPECT_EQ(painted.pixel(4, 5), qRgb(255, 255, 255)); // below the mask

    f.transparent = true;
    const QImage erased = test::drawn(*RegionFillLayer::make(f), 10, 8, Qt::white);
    EXPECT_EQ(test::alphaAt(erased, 4, 2), 0);
    EXPECT_EQ(test::alphaAt(erased, 5, 2), 255);
    // The mask has 1 + 2 + 3 = 6 marked pixels, and just those lose their cover out of 10 x 8.
    EXPECT_EQ(test::coveredPixels(erased), 80 - 6);

    f.alpha = 0.5;
    f.transparent = false;
    EXPECT_EQ(test::alphaAt(test::drawn(*RegionFillLayer::make(f), 10, 8), 4, 4), 128);
}

TEST(RegionFillLayer, MovesShareTheMaskAndTurnsTurnIt) {
    const QImage mask = maskOf({"##.", "#.."});
    const auto layer = RegionFillLayer::make({{1, 0, 0, 1}, 1, {10, 20, 3, 2}, mask, {11, 21}, 5, false, true},
                                             {ShadowStyle::hard, 0.4});
    const auto moved = std::static_pointer_cast<const RegionFillLayer>(layer->offsetBy(5, -5));
    EXPECT_EQ(moved->fields().maskRect, QRectF(15, 15, 3, 2));
    EXPECT_EQ(moved->fields().seedPoint, QPointF(16, 16));
    // Equal addresses show that the move shares the mask's pixels instead of copying them.
    EXPECT_EQ(moved->fields().mask.constBits(), layer->fields().mask.constBits());
    EXPECT_EQ(moved->shadow(), ShadowStyle::hard);
    EXPECT_EQ(moved->bounds(), QRectF(15, 15, 3, 2));

    const QSizeF canvas(100, 50);
    const auto turned = std::static_pointer_cast<const RegionFillLayer>(layer->oriented(1, false, canvas));
    // On a canvas 50 high, (x, y) goes to (50 - y, x). The y range of 20 to 22 becomes x from 28
    // to 30, x = 10 becomes y, and the sides swap. The seed (11, 21) follows to (29, 11).
    EXPECT_EQ(turned->fields().maskRect, QRectF(28, 10, 2, 3));
    EXPECT_EQ(turned->fields().seedPoint, QPointF(29, 11));
    EXPECT_EQ(turned->fields().mask, maskOf({"##", ".#", ".."}));
    EXPECT_TRUE(turned->fields().globalMode);
    EXPECT_EQ(turned->opacity(), 0.4);
    const auto flipped = std::static_pointer_cast<const RegionFillLayer>(layer->oriented(0, true, canvas));
    EXPECT_EQ(flipped->fields().mask, maskOf({".##", "..#"}));
    // The flip mirrors across the width of 100: 100 - 10 - 3 = 87, with y unchanged.
    EXPECT_EQ(flipped->fields().maskRect, QRectF(87, 20, 3, 2));

    // A mask that cannot be turned leaves the layer unable to follow.
    const auto broken = RegionFillLayer::make({{1, 0, 0, 1}, 1, {0, 0, 3, 2}, QImage(), {0, 0}, 5, false, false});
    EXPECT_EQ(broken->oriented(1, false, canvas), nullptr);
}

TEST(RegionFillLayer, MaskBytesBecomeAGreyImageThroughTheSizeGuard) {
    const std::vector<uchar> bytes{0, 255, 255, 0, 7, 9};
    const auto mask = makeGrayMaskImage(bytes, 3, 2);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->format(), QImage::Format_Grayscale8);
    EXPECT_EQ(mask->constScanLine(1)[2], 9);
    // Six bytes fill 3 x 2 but not 4 x 2, and a width of zero is refused as well.
    EXPECT_FALSE(makeGrayMaskImage(bytes, 4, 2));
    EXPECT_FALSE(makeGrayMaskImage(bytes, 0, 2));
    EXPECT_FALSE(makeGrayMaskImage(bytes, 262'145, 1));
    const auto rgba = rgba8Pixels(test::blankCanvas(2, 1, QColor(255, 0, 0, 128)));
    ASSERT_TRUE(rgba);
    // Two pixels of four bytes each, with red first and alpha last.
    EXPECT_EQ(rgba->size(), 8);
    EXPECT_EQ(static_cast<uchar>(rgba->at(0)), 128); // premultiplied red
    EXPECT_EQ(static_cast<uchar>(rgba->at(3)), 128);
}

} // namespace
} // namespace vesk
