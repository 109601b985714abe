/*
 * Checks arrows both by their geometry and by their pixels. Each test fills a set of fields,
 * usually through one helper, changes what it is about and builds a layer from them, so tests
 * share no state. Bounds, hit tests and curve samples are compared with numbers worked out by
 * hand. Drawing tests render into a small image and read single pixels chosen where two ways of
 * drawing would differ. The last tests make changed copies of a layer and check that nothing else
 * changed except the lock, which copies do not keep.
 */
#include "LayerPixels.h"
#include "PureColors.h"

#include "layers/ArrowLayer.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {


// Fields not set here keep their defaults, and the tests build on those: no control points, no
// head colour of its own, and a head at the end only.
ArrowLayer::Fields arrow(QPointF start, QPointF end, double width = 4, double headSize = 20) {
    ArrowLayer::Fields f;
    f.start = start;
    f.end = end;
    f.color = kRed;
    f.strokeWidth = width;
    f.headSize = headSize;
    return f;
}

// The name goes into the failure trace, since all cases share one expectation.
struct BoundsCase {
    const char* name;
    ArrowLayer::Fields fields;
    QRectF expected;
};

} // namespace

TEST(ArrowLayer, BoundsGrowByTheLargestHead) {
    // The growth is the larger of 3.5 times the stroke width and the head size: 3.5 × 4 = 14 beats
    // 10, so the box runs from 50 − 14 = 36 and is 1 + 2 × 14 = 29 wide.
    auto zero = arrow({50, 50}, {50, 50}, 4, 10);
    // The larger end counts: 20 × 1.5 = 30 on every side. The second control point makes the box
    // 40 high before growing, hence 40 + 60 = 100.
    auto lopsided = arrow({0, 0}, {100, 0}, 2, 20);
    lopsided.startSize = 0.5;
    lopsided.endSize = 1.5;
    lopsided.headStyle = ArrowHeadStyle::none; // growth does not depend on the heads drawn
    lopsided.controlPoint2 = QPointF(50, 40);   // counts although it does not bend the arrow
    // The outline adds half its width less 1 to the head's 10: 10 + 5 − 1 = 14. At the clamped
    // width of 40 it is 10 + 20 − 1 = 29.
    auto outlined = arrow({0, 0}, {100, 100}, 2, 10);
    outlined.headOutline = true;
    outlined.headOutlineWidth = 10;
    auto clamped = outlined;
    clamped.headOutlineWidth = 100; // clamped to 40
    // Without a width the outline adds nothing, and the growth is the head size of 10 again.
    auto noWidth = outlined;
    noWidth.headOutlineWidth.reset();
    auto filled = outlined;
    filled.headOutline = false; // a width without hollow heads adds nothing

    const BoundsCase cases[] = {
        {"zero length: 1 by 1 grown by 3.5 w", zero, QRectF(36, 36, 29, 29)},
        {"control point 2 and end size", lopsided, QRectF(-30, -30, 160, 100)},
        {"outline extra", outlined, QRectF(-14, -14, 128, 128)},
        {"outline width clamped", clamped, QRectF(-29, -29, 158, 158)},
        {"outline without width", noWidth, QRectF(-10, -10, 120, 120)},
        {"filled heads", filled, QRectF(-10, -10, 120, 120)},
    };
    for (const BoundsCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ArrowLayer(c.fields).bounds(), c.expected);
    }
}

TEST(ArrowLayer, HitTestShaftCurveAndHeads) {
    // A thin shaft is still hit within 8 units, as 1.5 × 2 = 3 would be hard to click. The limit
    // itself is outside: 7.9 hits, 8 does not.
    auto headless = arrow({0, 0}, {100, 0}, 2, 20);
    headless.headStyle = ArrowHeadStyle::none;
    const ArrowLayer plain(headless);
    EXPECT_TRUE(plain.hitTest({50, 7.9}));
    EXPECT_FALSE(plain.hitTest({50, 8}));
    // From here the width decides: 1.5 × 10 = 15 is more than the minimum of 8.
    EXPECT_TRUE(ArrowLayer(arrow({0, 0}, {100, 0}, 10, 0)).hitTest({50, 14.9})); // 1.5 × width
    EXPECT_FALSE(ArrowLayer(arrow({0, 0}, {100, 0}, 10, 0)).hitTest({50, 15}));

    // The head is hit within its size of 20 around the tip, far beyond the shaft's own 8; again
    // the exact limit misses.
    const ArrowLayer tipped(arrow({0, 0}, {100, 0}, 2, 20));
    EXPECT_TRUE(tipped.hitTest({119.9, 0}));
    EXPECT_FALSE(tipped.hitTest({120, 0}));
    EXPECT_FALSE(tipped.hitTest({-19.9, 0})); // no start head

    // The curve passes halfway to its control point, through (50, 50). The straight line between
    // the ends is no longer part of the arrow, so (50, 0) misses.
    auto bent = headless;
    bent.controlPoint = QPointF(50, 100);
    const ArrowLayer curved(bent);
    EXPECT_TRUE(curved.hitTest({50, 50}));
    EXPECT_FALSE(curved.hitTest({50, 0}));
}

TEST(ArrowLayer, CurveHelpers) {
    auto f = arrow({0, 0}, {100, 0});
    EXPECT_EQ(ArrowLayer(f).curveMidpoint(), QPointF(50, 0));
    // A straight arrow has no handles to bend it by, as opposed to handles lying on the line.
    EXPECT_EQ(ArrowLayer(f).curveHandlePoints(), std::nullopt);

    f.controlPoint = QPointF(50, 100);
    const ArrowLayer quadratic(f);
    EXPECT_EQ(quadratic.curveMidpoint(), QPointF(50, 50));
    // The handles lie on the curve at a quarter and three quarters of the way: y = 2 × 0.25 × 0.75
    // × 100 = 37.5.
    EXPECT_EQ(quadratic.curveHandlePoints(), (std::pair{QPointF(25, 37.5), QPointF(75, 37.5)}));

    // With both control points set the curve is a cubic, and the handles are compared with the
    // curve's own points at the same places.
    f.controlPoint2 = QPointF(100, 100);
    const ArrowLayer cubic(f);
    const auto handles = cubic.curveHandlePoints();
    ASSERT_TRUE(handles);
    EXPECT_NEAR(handles->first.x(), cubic.curvePoint(0.25).x(), 1e-12);
    EXPECT_NEAR(handles->second.y(), cubic.curvePoint(0.75).y(), 1e-12);
}

TEST(ArrowLayer, SamplesAndPointsAtDistance) {
    const ArrowLayer straight(arrow({0, 0}, {72, 0}));
    const auto samples = straight.sampleCurve();
    // 72 equal steps need 73 samples, both ends included. At a length of 72 they are one unit
    // apart, so sample 10 lies at x = 10.
    ASSERT_EQ(samples.size(), 73u);
    EXPECT_EQ(samples.front().point, QPointF(0, 0));
    EXPECT_EQ(samples.front().distance, 0);
    EXPECT_DOUBLE_EQ(ArrowLayer::totalLength(samples), 72);
    EXPECT_EQ(samples[10].point, QPointF(10, 0));

    // No samples give the origin; distances before the start or past the end give the first or
    // last point.
    EXPECT_EQ(ArrowLayer::pointAtDistance(5, {}), QPointF(0, 0));
    EXPECT_EQ(ArrowLayer::pointAtDistance(-1, samples), QPointF(0, 0));
    EXPECT_EQ(ArrowLayer::pointAtDistance(100, samples), QPointF(72, 0));
    // Between samples the position is interpolated: 10.25 lies a quarter of the way from sample 10
    // to sample 11.
    EXPECT_NEAR(ArrowLayer::pointAtDistance(10.25, samples).x(), 10.25, 1e-12);
    // A single sample leaves nothing to interpolate, so its point is returned for a distance
    // beyond it too.
    const ArrowLayer::CurveSample one[] = {{QPointF(3, 4), 0}};
    EXPECT_EQ(ArrowLayer::pointAtDistance(1, one), QPointF(3, 4));
}

TEST(ArrowLayer, HeadColourDifferencesWithinToleranceDoNotCount) {
    auto f = arrow({0, 0}, {10, 0});
    EXPECT_FALSE(ArrowLayer(f).hasDistinctHeadColor());
    // A difference of exactly 0.001 in a channel still counts as the same colour; 0.0011 does not.
    f.headColor = CodableColor{1, 0.001, 0, 1};
    EXPECT_FALSE(ArrowLayer(f).hasDistinctHeadColor());
    f.headColor = CodableColor{1, 0.0011, 0, 1};
    EXPECT_TRUE(ArrowLayer(f).hasDistinctHeadColor());

    // Green equals the head colour's and blue is 0.0005 off, within the tolerance. Against the
    // arrow's colour, green is 0.0011 off, which counts once the heads are hollow.
    f.headOutlineColor = CodableColor{1, 0.0011, 0.0005, 1};
    EXPECT_FALSE(ArrowLayer(f).hasDistinctHeadOutlineColor(*f.headColor)); // heads not hollow
    f.headOutline = true;
    EXPECT_FALSE(ArrowLayer(f).hasDistinctHeadOutlineColor(*f.headColor));
    EXPECT_TRUE(ArrowLayer(f).hasDistinctHeadOutlineColor(f.color));
}

TEST(ArrowLayer, ZeroLengthStraightArrowDrawsNothing) {
    // Although such an arrow has bounds with an area, not a single pixel is painted.
    EXPECT_EQ(coveredPixels(drawn(ArrowLayer(arrow({30, 30}, {30, 30}, 6, 20)), 60, 60)), 0);
}

// The one-shape arrow ends in a disc, whatever the cap; a dashed shaft keeps its butt cap.
TEST(ArrowLayer, SolidArrowHasARoundTailEvenWithButtCap) {
    auto f = arrow({20, 50}, {120, 50}, 10, 20);
    f.lineCap = LineCap::butt;
    // x = 16 is 4 pixels behind the start: inside a round tail of radius 5, but past a butt cap,
    // which stops at 20.
    EXPECT_GT(alphaAt(drawn(ArrowLayer(f), 140, 100), 16, 50), 200);
    f.lineStyle = ArrowLineStyle::dashed;
    EXPECT_EQ(alphaAt(drawn(ArrowLayer(f), 140, 100), 16, 50), 0);
}

// At half opacity an overlap of shaft cap and head shows darker; the one-shape arrow has none.
TEST(ArrowLayer, HeadSizesDifferingBeyondTheToleranceSplitTheArrow) {
    const auto alphaAtHeadBase = [](double endSize) {
        auto f = arrow({20, 50}, {220, 50}, 10, 40);
        f.headStyle = ArrowHeadStyle::both;
        f.endSize = endSize;
        return alphaAt(drawn(ArrowLayer(f, {ShadowStyle::none, 0.5}), 240, 100), 185, 50);
    };
    // One layer of paint at half opacity gives 0.5 × 255 ≈ 128. Where two overlap it is 1 − 0.5 ×
    // 0.5 = 0.75, or 191. A size difference of 0.04 between the heads still draws one shape, 0.06
    // does not.
    EXPECT_NEAR(alphaAtHeadBase(1.04), 128, 3);
    EXPECT_NEAR(alphaAtHeadBase(1.06), 191, 3);
}

// Behind the tip, beside the shaft: inside a triangular head, outside a notched one.
TEST(ArrowLayer, DashedArrowHasTriangularHeadsBentOneNotched) {
    auto f = arrow({20, 50}, {250, 50}, 10, 40);
    f.lineStyle = ArrowLineStyle::dashed;
    // The point is 33 behind the tip and 10 above the middle line, where the shaft reaches only 5,
    // so any paint here belongs to the head.
    EXPECT_GT(alphaAt(drawn(ArrowLayer(f), 270, 200), 217, 40), 200);
    f.start = QPointF(20, 150);
    f.controlPoint = QPointF(150, 50); // the curve meets the tip heading right
    const QImage bent = drawn(ArrowLayer(f), 270, 200);
    EXPECT_EQ(alphaAt(bent, 217, 40), 0);
    // Shows that the bent arrow does have a head, so the empty pixel above comes from the notch
    // and not from a missing head.
    EXPECT_GT(alphaAt(bent, 240, 50), 200);
}

TEST(ArrowLayer, HollowHeadsAreOnlyOutlined) {
    auto f = arrow({20, 50}, {220, 50}, 4, 60);
    f.headOutline = true;
    const QImage hollow = drawn(ArrowLayer(f), 240, 100);
    // The point is also on the shaft's line, so the shaft must end before a hollow head or it
    // would show through.
    EXPECT_EQ(alphaAt(hollow, 190, 50), 0);  // inside the triangle
    EXPECT_GT(alphaAt(hollow, 219, 50), 100); // its outline at the tip
    f.headOutline = false;
    EXPECT_EQ(alphaAt(drawn(ArrowLayer(f), 240, 100), 190, 50), 255);
}

TEST(ArrowLayer, DistinctHeadColourPaintsTheHead) {
    auto f = arrow({20, 50}, {220, 50}, 6, 40);
    f.headColor = CodableColor{0, 0, 1, 1};
    const QImage image = drawn(ArrowLayer(f), 240, 100);
    // 20 behind the tip is the middle of a head 40 long; x = 100 is plain shaft.
    EXPECT_EQ(colorAt(image, 200, 50), QColor(Qt::blue));
    EXPECT_EQ(colorAt(image, 100, 50), QColor(Qt::red));
}

TEST(ArrowLayer, TinyCurvedArrowStillShowsItsHeads) {
    // The ends are only 0.3 apart, but with a control point the arrow is not treated like the
    // straight one of no length: both heads are drawn at full size.
    auto f = arrow({50, 50}, {50.3, 50}, 4, 30);
    f.headStyle = ArrowHeadStyle::both;
    f.controlPoint = QPointF(50.1, 50.1);
    EXPECT_GT(coveredPixels(drawn(ArrowLayer(f), 100, 100)), 200);
}

TEST(ArrowLayer, CopiesMoveEveryPointAndUnlock) {
    auto f = arrow({0, 0}, {10, 0});
    f.controlPoint2 = QPointF(5, 5);
    const auto layer = ArrowLayer::make(f, {ShadowStyle::soft, 0.7});
    layer->setLocked(true);

    // The move returns the general layer type, so the cast also checks that the copy is still an
    // arrow.
    const auto moved = std::dynamic_pointer_cast<const ArrowLayer>(layer->offsetBy(3, 4));
    ASSERT_TRUE(moved);
    EXPECT_FALSE(moved->isLocked());
    EXPECT_EQ(moved->fields().start, QPointF(3, 4));
    EXPECT_EQ(moved->fields().end, QPointF(13, 4));
    // A control point that is not set stays unset when moved; the one that is set goes from (5, 5)
    // to (8, 9).
    EXPECT_EQ(moved->fields().controlPoint, std::nullopt);
    EXPECT_EQ(moved->fields().controlPoint2, QPointF(8, 9));
    EXPECT_EQ(moved->shadow(), ShadowStyle::soft);
    EXPECT_EQ(moved->opacity(), 0.7);

    EXPECT_EQ(layer->withStart({1, 1})->fields().start, QPointF(1, 1));
    EXPECT_EQ(layer->withEnd({2, 2})->fields().end, QPointF(2, 2));
    // The width is stored as given, even a negative one; the copy does not clamp it.
    EXPECT_EQ(layer->withStrokeWidth(-3)->fields().strokeWidth, -3);
    // Passing no second point removes the old one instead of keeping it.
    const auto bent = layer->withControlPoints(QPointF(1, 2), std::nullopt);
    EXPECT_EQ(bent->fields().controlPoint, QPointF(1, 2));
    EXPECT_EQ(bent->fields().controlPoint2, std::nullopt);
    EXPECT_FALSE(bent->isLocked());
    EXPECT_EQ(bent->toolKind(), ToolKind::arrow);
    EXPECT_EQ(bent->kind(), LayerKind::arrow);
}

TEST(ArrowLayer, StyleCopiesReplaceOneFieldAndKeepTheRest) {
    auto f = arrow({0, 0}, {40, 10}, 6, 20);
    // Optional fields such as the head colour and both control points are filled in, because a
    // copy that dropped one would otherwise compare equal to an empty field.
    f.headOutline = true;
    f.headOutlineWidth = 3;
    f.headColor = CodableColor{0, 1, 0, 1};
    f.lineCap = LineCap::round;
    f.controlPoint = QPointF(20, 30);
    f.controlPoint2 = QPointF(30, 30);
    const auto layer = ArrowLayer::make(f, {ShadowStyle::hard, 0.6});
    layer->setLocked(true);

    const CodableColor blue{0.22, 0.56, 0.96, 1};
    // Each entry pairs a copy with the fields it should have, made by changing one field in a copy
    // of the originals. All checks run on every entry, so a setter that touches a neighbouring
    // field is caught.
    const std::vector<std::pair<std::shared_ptr<const ArrowLayer>, ArrowLayer::Fields>> cases = {
        {layer->withColor(blue), [&] { auto e = f; e.color = blue; return e; }()},
        {layer->withLineStyle(ArrowLineStyle::dotted), [&] { auto e = f; e.lineStyle = ArrowLineStyle::dotted; return e; }()},
        {layer->withHeadStyle(ArrowHeadStyle::both), [&] { auto e = f; e.headStyle = ArrowHeadStyle::both; return e; }()},
    };
    for (const auto& [copy, expected] : cases) {
        const auto& c = copy->fields();
        EXPECT_EQ(c.color, expected.color);
        EXPECT_EQ(c.lineStyle, expected.lineStyle);
        EXPECT_EQ(c.headStyle, expected.headStyle);
        EXPECT_EQ(c.start, f.start);
        EXPECT_EQ(c.end, f.end);
        EXPECT_EQ(c.strokeWidth, f.strokeWidth);
        EXPECT_EQ(c.headSize, f.headSize);
        EXPECT_EQ(c.headOutline, f.headOutline);
        EXPECT_EQ(c.headOutlineWidth, f.headOutlineWidth);
        EXPECT_EQ(c.headColor, f.headColor);
        EXPECT_EQ(c.lineCap, f.lineCap);
        EXPECT_EQ(c.controlPoint, f.controlPoint);
        EXPECT_EQ(c.controlPoint2, f.controlPoint2);
        EXPECT_EQ(copy->shadow(), ShadowStyle::hard);
        EXPECT_EQ(copy->opacity(), 0.6);
        EXPECT_FALSE(copy->isLocked());
        // The setter must give a new object, since other holders of the original layer would
        // otherwise see it change.
        EXPECT_NE(copy.get(), layer.get());
    }
}
