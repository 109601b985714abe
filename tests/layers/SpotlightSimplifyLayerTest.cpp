/*
 * Checks the spotlight layer, which dims the canvas outside its outline, and the simplify layer,
 * which covers its outline with an opaque fill. Spotlights are painted one after another onto a
 * white canvas, so the expected values are products of the remaining brightness. The two layers
 * take the same outline shapes and follow a canvas turn or flip in the same way, so those checks
 * are shared. Moves and orientations return new layers that are cast back to their own type to
 * read the fields.
 */
#include "LayerPixels.h"

#include "layers/SimplifyLayer.h"
#include "layers/SpotlightLayer.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace vesk {
namespace {

SpotlightLayer::Fields spot(QRectF rect, MosaicShape shape = MosaicShape::rect, double dimAlpha = 0.5) {
    SpotlightLayer::Fields f;
    f.rect = rect;
    f.dimAlpha = dimAlpha;
    f.shape = shape;
    f.borderColor = {1, 0, 0, 1};
    return f;
}

// The painter works on the same image that is handed to draw, so each spotlight darkens what the
// earlier ones left.
QImage litBy(const std::vector<SpotlightLayer::Fields>& spots, int w = 100, int h = 60) {
    QImage canvas = test::blankCanvas(w, h, Qt::white);
    QPainter painter(&canvas);
    for (const auto& f : spots)
        SpotlightLayer::make(f)->draw(painter, canvas);
    return canvas;
}

TEST(SpotlightLayer, DimsEverythingOutsideItsOutline) {
    const QImage one = litBy({spot({20, 10, 30, 30})});
    EXPECT_EQ(one.pixel(35, 25), qRgb(255, 255, 255));
    // Half of 255 is 127.5, and the tolerance of 1 allows it to be rounded either way.
    EXPECT_NEAR(qRed(one.pixel(5, 5)), 128, 1);
    EXPECT_NEAR(qRed(one.pixel(99, 59)), 128, 1); // to the image's far corner

    // Each spotlight dims outside its own outline, so each lit area is still dimmed by
    // the other and their dims add up elsewhere.
    const QImage two = litBy({spot({0, 0, 30, 30}), spot({60, 0, 30, 30})});
    EXPECT_NEAR(qRed(two.pixel(10, 10)), 128, 1);
    EXPECT_NEAR(qRed(two.pixel(70, 10)), 128, 1);
    // This pixel is outside both outlines, so it is halved twice: 255 * 0.5 * 0.5 is about 64.
    EXPECT_NEAR(qRed(two.pixel(45, 45)), 64, 1);

    auto tinted = spot({20, 10, 30, 30});
    tinted.dimColor = CodableColor{0, 0, 1, 0.1}; // its own alpha is replaced by dimAlpha
    const QRgb tint = litBy({tinted}).pixel(5, 5);
    // At 0.5, red falls to about 127; the colour's own alpha of 0.1 would have left it near 230.
    // Blue stays at 255, since canvas and tint both have it in full.
    EXPECT_NEAR(qRed(tint), 127, 1);
    EXPECT_EQ(qBlue(tint), 255);
}

TEST(SpotlightLayer, ZeroDimStillDrawsTheBorder) {
    auto f = spot({20, 10, 30, 30}, MosaicShape::rect, 0);
    f.borderWidth = 4;
    const QImage canvas = litBy({f});
    EXPECT_EQ(canvas.pixel(5, 5), qRgb(255, 255, 255));
    // A border of 4 is centred on the outline, covering x from 18 to 22, and its outer half is
    // what grows the bounds by 2.
    EXPECT_EQ(canvas.pixel(20, 25), qRgb(255, 0, 0));
    EXPECT_EQ(SpotlightLayer::make(f)->bounds(), QRectF(18, 8, 34, 34));
}

TEST(SpotlightAndSimplify, OutlinesAndHitTestsByShape) {
    const QRectF r(100, 100, 300, 100);
    // The polygon shape has no outline of its own here and falls back to the rectangle.
    EXPECT_EQ(SpotlightLayer::make(spot(r, MosaicShape::polygon))->shapePath(),
              SpotlightLayer::make(spot(r, MosaicShape::rect))->shapePath());
    // The point (403, 150) is 3 beyond the right edge. Rectangular outlines accept it through
    // their margin, while the ellipse and the rounded rectangle do not reach that far.
    const QPointF outside(r.right() + 3, r.center().y());
    EXPECT_TRUE(SpotlightLayer::make(spot(r))->hitTest(outside));
    EXPECT_TRUE(SpotlightLayer::make(spot(r, MosaicShape::polygon))->hitTest(outside));
    EXPECT_FALSE(SpotlightLayer::make(spot(r, MosaicShape::ellipse))->hitTest(outside));
    EXPECT_FALSE(SpotlightLayer::make(spot(r, MosaicShape::roundedRect))->hitTest(outside));
    EXPECT_TRUE(SpotlightLayer::make(spot(r, MosaicShape::roundedRect))->hitTest(r.center()));

    const SimplifyLayer::Fields box{r, {0, 0, 1, 0.3}, MosaicShape::ellipse, {}, -2, {}, ArrowLineStyle::dashed};
    const auto simplify = SimplifyLayer::make(box, ShadowStyle::hard);
    // Making the layer raises the fill's alpha from 0.3 to 1 and a negative border width to 0, so
    // the stored fields differ from the ones passed in.
    EXPECT_EQ(simplify->fields().fillColor.a, 1);
    EXPECT_EQ(simplify->fields().borderWidth, 0);
    EXPECT_EQ(simplify->opacity(), 1);
    EXPECT_EQ(simplify->shadow(), ShadowStyle::hard);
    EXPECT_TRUE(simplify->hitTest(r.center()));
    EXPECT_FALSE(simplify->hitTest(outside));
}

TEST(SimplifyLayer, CoversItsElementOpaquely) {
    QImage canvas = test::blankCanvas(60, 40, Qt::white);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter p(&canvas);
        const SimplifyLayer::Fields box{{10, 10, 30, 20}, {0, 0, 1, 0.3}, MosaicShape::rect, {1, 0, 0, 1}, 2, {},
                                        ArrowLineStyle::solid};
        SimplifyLayer::make(box)->draw(p, canvas);
    }
    // Blended at the given alpha of 0.3, the white below would show through as about (178, 178,
    // 255).
    EXPECT_EQ(canvas.pixel(25, 20), qRgb(0, 0, 255));
    EXPECT_EQ(canvas.pixel(10, 20), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(5, 5), qRgb(255, 255, 255));
}

TEST(SpotlightAndSimplify, FollowMovesTurnsAndFlips) {
    const QSizeF canvas(300, 200);
    auto f = spot({10, 20, 30, 40});
    f.borderWidth = 3;
    const auto spotlight = SpotlightLayer::make(f);
    spotlight->setLocked(true);
    const auto turned = std::static_pointer_cast<const SpotlightLayer>(spotlight->oriented(1, false, canvas));
    // A quarter turn puts the old bottom edge on the left: x = 200 - (20 + 40) = 140 and y = 10,
    // with width and height swapped.
    EXPECT_EQ(turned->fields().rect, QRectF(140, 10, 40, 30));
    EXPECT_FALSE(turned->isLocked());
    EXPECT_EQ(turned->shadow(), ShadowStyle::soft);
    const auto flipped = std::static_pointer_cast<const SpotlightLayer>(spotlight->oriented(0, true, canvas));
    // The flip mirrors x within the canvas width: 300 - (10 + 30) = 260.
    EXPECT_EQ(flipped->fields().rect, QRectF(260, 20, 30, 40));
    EXPECT_EQ(std::static_pointer_cast<const SpotlightLayer>(spotlight->offsetBy(1, 1))->fields().rect,
              QRectF(11, 21, 30, 40));

    const auto simplify = SimplifyLayer::make({{10, 20, 30, 40}, {0, 1, 0, 1}, MosaicShape::rect, {}, 1, {}, {}});
    LayerPtr round = simplify;
    QSizeF size = canvas;
    for (int i = 0; i < 4; ++i) {
        round = round->oriented(1, false, size);
        // Each quarter turn swaps the canvas sides, so the next one needs the swapped size; with a
        // fixed size the rectangle would not return to its start.
        size.transpose();
    }
    EXPECT_EQ(std::static_pointer_cast<const SimplifyLayer>(round)->fields().rect, QRectF(10, 20, 30, 40));
}

} // namespace
} // namespace vesk
