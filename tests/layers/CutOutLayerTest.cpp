/*
 * Checks how a cut-out band's outline is built, how a layer carries that outline through moves and
 * turns, and how an image is cut and rejoined along it. The mask tests pin amplitudes, segment
 * counts and point order, and the layer tests then compare whole outlines point by point. Outlines
 * depend on the band's rectangle unless the fields hold a generation, which names the rectangle
 * and orientation to build from plus the turns and flip since. The cutter tests read pixels of the
 * joined result, where straight cuts butt together and other styles leave an open seam.
 */
#include "LayerPixels.h"

#include "layers/CutOutLayer.h"
#include "layers/ImageCutter.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vesk {
namespace {

// Drops the element types, so the result depends only on where the path's elements lie and in
// which order, including any element that closing the path appends.
std::vector<QPointF> pointsOf(const QPainterPath& path) {
    std::vector<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i)
        points.push_back(path.elementAt(i));
    return points;
}

bool samePoints(const QPainterPath& a, const QPainterPath& b, double tolerance) {
    // Checked first because the loop below indexes both paths with the element numbers of the
    // first.
    if (a.elementCount() != b.elementCount())
        return false;
    for (int i = 0; i < a.elementCount(); ++i)
        if (std::abs(a.elementAt(i).x - b.elementAt(i).x) > tolerance || std::abs(a.elementAt(i).y - b.elementAt(i).y) > tolerance)
            return false;
    return true;
}

TEST(CutOutMask, AmplitudeAndSegmentCountRules) {
    EXPECT_EQ(CutOutMask::amplitude(CutOutEdgeStyle::torn, 100, 1), 7);
    EXPECT_EQ(CutOutMask::amplitude(CutOutEdgeStyle::torn, 20, 2), 4);
    EXPECT_NEAR(CutOutMask::amplitude(CutOutEdgeStyle::zigzag, 20, 2), 8.8, 1e-12); // capped at 0.44 x thickness
    EXPECT_EQ(CutOutMask::amplitude(CutOutEdgeStyle::straight, 100, 2), 0);
    // The count follows the length only between limits. At 278 segments for 800, a length of 1e6
    // would need about 347,500, yet 2400 is expected. A straight edge needs just one segment.
    EXPECT_EQ(CutOutMask::segmentCount(CutOutEdgeStyle::torn, 800, 1), 278);
    EXPECT_EQ(CutOutMask::segmentCount(CutOutEdgeStyle::torn, 20, 1), 8);
    EXPECT_EQ(CutOutMask::segmentCount(CutOutEdgeStyle::torn, 1e6, 1), 2400);
    EXPECT_EQ(CutOutMask::segmentCount(CutOutEdgeStyle::straight, 800, 1), 1);
}

TEST(CutOutMask, EdgesStartWhereEachStyleSaysAndRepeatExactly) {
    const QRectF band(100, 50, 40, 300); // vertical: edges run down its left and right sides
    const QPainterPath straight =
        CutOutMask::makeMaskPath(band, CutOutOrientation::vertical, CutOutEdgeStyle::straight, 1, 1);
    const std::vector<QPointF> corners = pointsOf(straight);
    // The outline runs down the left side and back up the right, so the four corners come in that
    // order. Only the first four points are compared, since closing the path can add one more at
    // the start.
    EXPECT_EQ(std::vector<QPointF>(corners.begin(), corners.begin() + 4),
              (std::vector<QPointF>{{100, 50}, {100, 350}, {140, 350}, {140, 50}}));
    EXPECT_EQ(straight.boundingRect(), band);

    const double a = CutOutMask::amplitude(CutOutEdgeStyle::zigzag, 40, 1);
    const QPainterPath zigzag = CutOutMask::makeMaskPath(band, CutOutOrientation::vertical, CutOutEdgeStyle::zigzag, 1, 1);
    const int n = CutOutMask::segmentCount(CutOutEdgeStyle::zigzag, 300, 1);
    EXPECT_NEAR(zigzag.elementAt(0).x, 100 - a, 1e-9);                // first edge outward
    // With n segments each edge has n + 1 points. The first edge takes elements 0 to n and the
    // second, walked backwards, n + 1 to 2n + 1, so the last of these is the second edge's own
    // start.
    EXPECT_NEAR(zigzag.elementAt(2 * n + 1).x, 140 + a, 1e-9);        // second edge, at t = 0, outward
    const QPainterPath wave = CutOutMask::makeMaskPath(band, CutOutOrientation::vertical, CutOutEdgeStyle::wave, 1, 1);
    EXPECT_NEAR(wave.elementAt(0).x, 100, 1e-9);

    const QPainterPath torn = CutOutMask::makeMaskPath(band, CutOutOrientation::vertical, CutOutEdgeStyle::torn, 1.3, 0.8);
    EXPECT_EQ(pointsOf(torn), pointsOf(CutOutMask::makeMaskPath(band, CutOutOrientation::vertical,
                                                                CutOutEdgeStyle::torn, 1.3, 0.8)));
    // The torn edge swings within its amplitude and is not a straight line.
    const double tornA = CutOutMask::amplitude(CutOutEdgeStyle::torn, 40, 0.8);
    // These three bounds put the leftmost point of the tear between 0.2 and 1 amplitude outside
    // the band's left side at x = 100.
    EXPECT_LE(torn.boundingRect().left(), 100);
    EXPECT_GE(torn.boundingRect().left(), 100 - tornA - 1e-9);
    EXPECT_LT(torn.boundingRect().left(), 100 - 0.2 * tornA);
}

TEST(CutOutLayer, MovesRegenerateTheEdgeUnlessItHasAGeneration) {
    const auto layer = CutOutLayer::make({{10, 20, 300, 30}, CutOutOrientation::horizontal, CutOutEdgeStyle::torn, 1, 1, {}});
    EXPECT_EQ(layer->bounds(), QRectF(10, 20, 300, 30));
    const auto moved = std::static_pointer_cast<const CutOutLayer>(layer->offsetBy(50, 0));
    // Shifting the moved mask back by 50 would give the old mask if the edge had merely been
    // carried along. It must differ, because the outline is built from the band's new position.
    EXPECT_FALSE(samePoints(moved->maskPath().translated(-50, 0), layer->maskPath(), 1e-6)); // a new tear

    auto withGeneration = layer->fields();
    // The generation repeats the layer's own rectangle with no turns and no flip, so it changes
    // nothing at first. It pins the edge: later moves build from this stored rectangle and shift
    // the result.
    withGeneration.generation = CutOutGeneration{QRectF(10, 20, 300, 30), CutOutOrientation::horizontal, 0, false};
    const auto kept = CutOutLayer::make(withGeneration);
    const auto keptMoved = std::static_pointer_cast<const CutOutLayer>(kept->offsetBy(50, 7));
    EXPECT_TRUE(samePoints(keptMoved->maskPath().translated(-50, -7), kept->maskPath(), 1e-9));
    // A move must leave the generation as it was. If its rectangle moved too, the tear would be
    // built anew.
    EXPECT_EQ(keptMoved->fields().generation, withGeneration.generation);
}

TEST(CutOutLayer, IsPickedNearItsBorderOnly) {
    const auto band = CutOutLayer::make({{100, 100, 200, 40}, CutOutOrientation::horizontal, CutOutEdgeStyle::wave, 1, 1, {}});
    // The band covers y from 100 to 140. Its middle, y = 120, is 20 from either long edge and
    // misses, while 3 inside (103) and 5 outside (95) hit and 7 outside (93) misses.
    EXPECT_FALSE(band->hitTest({200, 120}));
    EXPECT_TRUE(band->hitTest({200, 103}));
    EXPECT_TRUE(band->hitTest({200, 95}));
    EXPECT_FALSE(band->hitTest({200, 93}));
    // Too thin to have an inside: picked anywhere within the tolerance.
    EXPECT_TRUE(CutOutLayer::make({{0, 0, 100, 2}, CutOutOrientation::horizontal, CutOutEdgeStyle::torn, 1, 1, {}})
                    ->hitTest({50, 1}));
}

TEST(CutOutLayer, DrawsATransparentHoleInWhatWasDrawnBefore) {
    QImage canvas = test::blankCanvas(100, 100, Qt::red);
    {
        // The painter lives in its own block so that painting has ended before the canvas is read.
        QPainter p(&canvas);
        CutOutLayer::make({{0, 40, 100, 20}, CutOutOrientation::horizontal, CutOutEdgeStyle::straight, 1, 1, {}})
            ->draw(p, canvas);
    }
    EXPECT_EQ(test::alphaAt(canvas, 50, 50), 0);
    // Rows 40 to 59 are cut. Rows 39 and 60 next to them stay fully opaque, as a straight edge on
    // whole pixels leaves no partly covered row.
    EXPECT_EQ(test::alphaAt(canvas, 50, 39), 255);
    EXPECT_EQ(test::alphaAt(canvas, 50, 60), 255);
}

TEST(CutOutLayer, TurnsCarryTheGeneratedEdgeAndComeHomeWithoutIt) {
    const QSizeF canvas(400, 200);
    const auto layer = CutOutLayer::make({{40, 20, 30, 150}, CutOutOrientation::vertical, CutOutEdgeStyle::zigzag, 1.5, 1.2, {}});
    const auto turned = std::static_pointer_cast<const CutOutLayer>(layer->oriented(1, false, canvas));
    // A quarter turn takes (x, y) to (200 - y, x) on this canvas of height 200. The band's y range
    // of 20 to 170 becomes x from 30 to 180, and its x of 40 becomes y.
    EXPECT_EQ(turned->fields().rect, QRectF(30, 40, 150, 30));
    EXPECT_EQ(turned->fields().orientation, CutOutOrientation::horizontal);
    ASSERT_TRUE(turned->fields().generation);
    // The generation keeps the rectangle and orientation from before the turn and counts one turn,
    // while the layer's own fields describe the turned band.
    EXPECT_EQ(*turned->fields().generation, (CutOutGeneration{QRectF(40, 20, 30, 150), CutOutOrientation::vertical, 1, false}));
    EXPECT_EQ(turned->shadow(), ShadowStyle::none);
    // The mask is the old mask turned with the image, not a new edge.
    QPainterPath expected;
    for (int i = 0; i < layer->maskPath().elementCount(); ++i) {
        const QPointF p = layer->maskPath().elementAt(i);
        const QPointF q(canvas.height() - p.y(), p.x());
        i == 0 ? expected.moveTo(q) : expected.lineTo(q);
    }
    // Every element is compared in order, so the turned mask must also keep the direction in which
    // the outline was walked.
    EXPECT_TRUE(samePoints(turned->maskPath(), expected, 1e-9));

    LayerPtr round = layer;
    QSizeF size = canvas;
    for (int i = 0; i < 4; ++i) {
        round = round->oriented(1, false, size);
        // Each turn swaps the canvas sides, and the next turn needs the size as it is by then: 400
        // x 200, then 200 x 400, and so on.
        size.transpose();
    }
    const auto home = std::static_pointer_cast<const CutOutLayer>(round);
    EXPECT_EQ(home->fields().rect, layer->fields().rect);
    // Four turns cancel out, so the generation is dropped and the outline is again built straight
    // from the rectangle. Two flips cancel in the same way below.
    EXPECT_FALSE(home->fields().generation);
    EXPECT_EQ(pointsOf(home->maskPath()), pointsOf(layer->maskPath()));

    const auto flippedTwice = layer->oriented(0, true, canvas)->oriented(0, true, canvas);
    EXPECT_FALSE(std::static_pointer_cast<const CutOutLayer>(flippedTwice)->fields().generation);

    // A stored generation of one turn: the source's right edge, (100, 0)-(100, 40), becomes
    // the bottom edge of the new band, its middle (100, 20) landing on (220, 200).
    const CutOutGeneration g{QRectF(0, 0, 100, 40), CutOutOrientation::horizontal, 1, false};
    // No canvas size is stored, so the source is placed by its middle: (50, 20) goes to the band's
    // middle (220, 150). The corner (0, 0) lies (-50, -20) from the middle, which turns to (20,
    // -50) and lands on (240, 100), the first point expected below.
    const auto stored =
        CutOutLayer::make({{200, 100, 40, 100}, CutOutOrientation::vertical, CutOutEdgeStyle::straight, 1, 1, g});
    const std::vector<QPointF> mapped = pointsOf(stored->maskPath());
    EXPECT_EQ(std::vector<QPointF>(mapped.begin(), mapped.begin() + 4),
              (std::vector<QPointF>{{240, 100}, {240, 200}, {200, 200}, {200, 100}}));
}

TEST(ImageCutter, RefusesBandsThatCannotBeCut) {
    const QImage image = test::blankCanvas(100, 80, Qt::blue);
    // A band 5 wide is refused while one 6 wide passes below. The other two refusals are a band
    // that spans the whole width, leaving nothing to join, and one that lies below the image.
    EXPECT_FALSE(cutOut(image, CutOutOrientation::vertical, CutOutEdgeStyle::straight, {40, 0, 5, 80}, 1, 1));
    EXPECT_FALSE(cutOut(image, CutOutOrientation::vertical, CutOutEdgeStyle::straight, {-10, 0, 130, 80}, 1, 1));
    EXPECT_FALSE(cutOut(image, CutOutOrientation::horizontal, CutOutEdgeStyle::torn, {0, 200, 100, 20}, 1, 1));
    EXPECT_TRUE(cutOut(image, CutOutOrientation::vertical, CutOutEdgeStyle::straight, {40, 0, 6, 80}, 1, 1));
}

TEST(ImageCutter, StraightCutJoinsThePartsWithoutAGap) {
    QImage image(100, 30, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 100; ++x)
            image.setPixel(x, y, qRgb(x, y, 7));
    const auto cut = cutOut(image, CutOutOrientation::vertical, CutOutEdgeStyle::straight, {30.5, 0, 39.2, 30}, 1, 1);
    ASSERT_TRUE(cut);
    ASSERT_EQ(cut->size(), QSize(60, 30)); // band rounded out to columns 30…69
    EXPECT_EQ(cut->pixel(29, 5), qRgb(29, 5, 7));
    // Column 29 is the last one kept on the left, and column 30 of the result is old column 70.
    // The 40 removed columns leave no blank or doubled column at the join.
    EXPECT_EQ(cut->pixel(30, 5), qRgb(70, 5, 7));
    EXPECT_EQ(cut->pixel(59, 29), qRgb(99, 29, 7));
}

TEST(ImageCutter, EachEdgeStyleCutsItsSeamIntoBothParts) {
    const QImage image = test::blankCanvas(200, 120, Qt::blue);
    for (CutOutEdgeStyle style : CutOutEdgeStyles::allCases()) {
        SCOPED_TRACE(CutOutEdgeStyles::toRaw(style).toStdString());
        // A horizontal band of rows 50…89: the top part is rows 0…49.
        const auto cut = cutOut(image, CutOutOrientation::horizontal, style, {0, 50, 200, 40}, 1, 1);
        ASSERT_TRUE(cut);
        // Styles other than straight leave 18 rows between the parts, so the 120 rows become 120 -
        // 40 + 18 = 98, with the seam in rows 50 to 67.
        const int seam = style == CutOutEdgeStyle::straight ? 0 : 18;
        ASSERT_EQ(cut->size(), QSize(200, 120 - 40 + seam));
        // Far from the seam every pixel is kept.
        for (int x = 0; x < 200; x += 7) {
            EXPECT_EQ(test::alphaAt(*cut, x, 20), 255);
            EXPECT_EQ(test::alphaAt(*cut, x, cut->height() - 20), 255);
        }
        if (seam == 0) {
            // Without a seam nothing is erased and all 80 remaining rows are covered. The checks
            // after this need a seam, so the straight style skips them.
            EXPECT_EQ(test::coveredPixels(*cut), 200 * 80);
            continue;
        }
        // The amplitude is taken for the seam's thickness of 18, not for the removed band's 40,
        // because the edges are cut along the seam.
        const double a = CutOutMask::amplitude(style, seam, 1);
        int cutIntoTop = 0, seamOpen = 0;
        for (int x = 0; x < 200; ++x) {
            // The comparison adds 1 for each column that is fully transparent at row 59, the
            // seam's middle.
            seamOpen += test::alphaAt(*cut, x, 50 + seam / 2) == 0;
            for (int y = 0; y < 50; ++y)
                cutIntoTop += test::alphaAt(*cut, x, y) < 255;
            // Nothing beyond the outline's reach (plus antialiasing) is touched.
            EXPECT_EQ(test::alphaAt(*cut, x, static_cast<int>(std::floor(50 - a - 2))), 255);
        }
        EXPECT_EQ(seamOpen, 200);     // the seam's middle is open all the way
        EXPECT_GT(cutIntoTop, 40);    // the edge reaches into the top part
    }
}

} // namespace
} // namespace vesk
