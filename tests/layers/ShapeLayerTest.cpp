/*
 * Checks rectangle, ellipse and polygon layers: how far bounds grow past the frame, which points
 * count as hits, what moved copies keep, and which pixels get drawn. Small builders fill in the
 * fields with a red stroke, and each test turns them into a layer and reads back geometry, stored
 * fields or the pixels of a rendered image. A layer built directly keeps odd input such as 0
 * sides, while offsetBy returns a copy with its values brought into range, so both kinds are
 * tested. The tests share no state and can run in any order.
 */
#include "LayerPixels.h"
#include "PureColors.h"

#include "layers/EllipseLayer.h"
#include "layers/PolygonLayer.h"
#include "layers/RectLayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using namespace vesk;
using namespace vesk::test;

namespace {

// NaN compares false with every number, so a plain less-than or greater-than check would let it
// pass as if it were in range.
const double kNotANumber = std::numeric_limits<double>::quiet_NaN();

RectLayer::Fields rectFields(QRectF rect, double width = 2, double rotation = 0, double radius = 0) {
    RectLayer::Fields f;
    f.rect = rect;
    f.color = kRed;
    f.strokeWidth = width;
    f.rotation = rotation;
    f.cornerRadius = radius;
    return f;
}

EllipseLayer::Fields ellipseFields(QRectF rect, double width = 2) {
    EllipseLayer::Fields f;
    f.rect = rect;
    f.color = kRed;
    f.strokeWidth = width;
    return f;
}

// An innerRatio of 1 gives a plain polygon; a smaller one pulls every second vertex inward and
// makes a star.
PolygonLayer::Fields polygonFields(QRectF rect, int sides, double innerRatio = 1, double width = 2) {
    PolygonLayer::Fields f;
    f.rect = rect;
    f.sides = sides;
    f.color = kRed;
    f.strokeWidth = width;
    f.innerRatio = innerRatio;
    return f;
}

// Turned corners come from sines and cosines, so they are compared with a tolerance; QRectF's own
// comparison is too strict for that rounding.
void expectRectNear(const QRectF& actual, const QRectF& expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

} // namespace

TEST(ShapeLayers, BoundsGrowth) {
    const QRectF frame(0, 0, 100, 100);
    // The stroke straddles the frame, so width 4 adds 2 on each side: 100 + 2 + 2 = 104. The soft
    // shadow in the next check adds 6 more, giving -8 and 116.
    EXPECT_EQ(RectLayer(rectFields(frame, 4)).bounds(), QRectF(-2, -2, 104, 104));
    EXPECT_EQ(RectLayer(rectFields(frame, 4), {ShadowStyle::soft, 1}).bounds(), QRectF(-8, -8, 116, 116));
    EXPECT_EQ(EllipseLayer(ellipseFields(frame, 4)).bounds(), QRectF(-2, -2, 104, 104));
    // A polygon grows by the full width, around its turned corners.
    expectRectNear(PolygonLayer(polygonFields(frame, 4, 1, 4)).bounds(), QRectF(-4, -4, 108, 108));
    // Full width 4 plus 6 for the shadow is 10 on each side, the same shadow allowance as for the
    // rectangle.
    expectRectNear(PolygonLayer(polygonFields(frame, 4, 1, 4), {ShadowStyle::hard, 1}).bounds(),
                   QRectF(-10, -10, 120, 120));
    // A turned rectangle: the box of its turned, grown corners.
    const double reach = std::hypot(51, 51);
    // Half of the width 2 grows the half side from 50 to 51. At 45 degrees the corners lie on the
    // axes through the centre, hypot(51, 51) = 72.1 away from (50, 50).
    expectRectNear(RectLayer(rectFields(frame, 2, std::numbers::pi / 4)).bounds(),
                   QRectF(50 - reach, 50 - reach, 2 * reach, 2 * reach));
    // Without vertices there is nothing to grow, so the stroke width must not turn the empty box
    // into a small one.
    EXPECT_EQ(PolygonLayer(polygonFields(frame, 0)).bounds(), QRectF());
}

TEST(ShapeLayers, RectangleHitTest) {
    // Unturned and square-cornered: the bounds (half the width and the shadow) plus 4.
    const RectLayer plain(rectFields(QRectF(100, 100, 50, 50), 4), {ShadowStyle::soft, 1});
    // The left limit is 100 - 2 - 6 - 4 = 88 and counts as a hit; the right one is 150 + 12 = 162
    // and does not.
    EXPECT_TRUE(plain.hitTest({88, 125}));
    EXPECT_FALSE(plain.hitTest({87.99, 125}));
    EXPECT_TRUE(plain.hitTest({161.99, 125}));
    EXPECT_FALSE(plain.hitTest({162, 125}));
    EXPECT_TRUE(plain.hitTest({125, 125})); // unfilled shapes are hit inside too
    // Turned by a hair: only max(4, width / 2) around the frame.
    const RectLayer turned(rectFields(QRectF(100, 100, 50, 50), 4, 0.01), {ShadowStyle::soft, 1});
    // The reach is now 4, so the left side ends near 96. The unturned rule would have accepted 93,
    // as it goes out to 88.
    EXPECT_FALSE(turned.hitTest({93, 125}));
    EXPECT_TRUE(turned.hitTest({97, 125}));
    // Rounded: the corner of the grown frame is rounded too.
    const RectLayer rounded(rectFields(QRectF(0, 0, 100, 50), 2, 0, 20));
    // (1, 1) is inside the unrounded frame but beyond the arc of its corner, while (8, 8) is
    // within the arc.
    EXPECT_FALSE(rounded.hitTest({1, 1}));
    EXPECT_TRUE(rounded.hitTest({-3, 25}));
    EXPECT_TRUE(rounded.hitTest({8, 8}));
}

TEST(ShapeLayers, EllipseHitTest) {
    const EllipseLayer ellipse(ellipseFields(QRectF(0, 0, 100, 50), 2));
    // The half axis of 50 grows by 4, so the right end is at x = 104.
    EXPECT_TRUE(ellipse.hitTest({103.9, 25}));
    EXPECT_FALSE(ellipse.hitTest({104.1, 25}));
    EXPECT_FALSE(ellipse.hitTest({2, 2}));
    const EllipseLayer flat(ellipseFields(QRectF(0, 50, 100, 0), 2));
    // With no height there is no area to hit, even at the centre, yet the stroke still gives the
    // layer a non-empty box.
    EXPECT_FALSE(flat.hitTest({50, 50}));
    EXPECT_FALSE(flat.bounds().isEmpty());
    // Turned a quarter: tall instead of wide.
    auto f = ellipseFields(QRectF(0, 0, 100, 50), 2);
    f.rotation = std::numbers::pi / 2;
    // About the centre (50, 25) the shape now spans y from -25 to 75 and x from 25 to 75, so the
    // two results are the reverse of the unturned ellipse's.
    EXPECT_TRUE(EllipseLayer(f).hitTest({50, 70}));
    EXPECT_FALSE(EllipseLayer(f).hitTest({95, 25}));
}

TEST(ShapeLayers, PolygonVerticesAndHitTest) {
    const QRectF frame(0, 0, 100, 80); // radius 40 about (50, 40)
    const auto pentagon = PolygonLayer(polygonFields(frame, 5)).vertices();
    ASSERT_EQ(pentagon.size(), 5u);
    // The radius comes from the shorter side, and the first vertex points straight up: 40 - 40 =
    // 0.
    EXPECT_NEAR(pentagon[0].x(), 50, 1e-12);
    EXPECT_NEAR(pentagon[0].y(), 0, 1e-12);
    const auto star = PolygonLayer(polygonFields(frame, 5, 0.5)).vertices();
    ASSERT_EQ(star.size(), 10u);
    EXPECT_NEAR(std::hypot(star[1].x() - 50, star[1].y() - 40), 20, 1e-12);
    // A ratio this close to 1 counts as 1; otherwise five more vertices would lie almost on the
    // edges.
    EXPECT_EQ(PolygonLayer(polygonFields(frame, 5, 0.9999995)).vertices().size(), 5u);
    EXPECT_TRUE(PolygonLayer(polygonFields(frame, 0)).vertices().empty());
    EXPECT_TRUE(PolygonLayer(polygonFields(frame, -3)).vertices().empty());
    EXPECT_FALSE(PolygonLayer(polygonFields(frame, 0)).hitTest({50, 40}));

    const PolygonLayer diamond(polygonFields(QRectF(0, 0, 100, 100), 4, 1, 2));
    EXPECT_TRUE(diamond.hitTest({50, 50}));
    EXPECT_TRUE(diamond.hitTest({23, 23}));  // 2.8 from the edge
    EXPECT_FALSE(diamond.hitTest({20, 20})); // 7.1 from the edge
    const PolygonLayer starLayer(polygonFields(QRectF(0, 0, 100, 100), 5, 0.3, 2));
    EXPECT_TRUE(starLayer.hitTest({50, 5}));   // inside a point
    // The point is 36 from the centre, in a notch where the outline falls back towards the inner
    // radius of 0.3 * 50 = 15.
    EXPECT_FALSE(starLayer.hitTest({70, 20})); // between two points
}

TEST(ShapeLayers, MovedCopiesClampWhatTheyStore) {
    const struct {
        // Sides are held to 3 to 12 and the ratio to 0.1 to 1, with NaN read as 1.
        int sides;
        double ratio;
        int sidesAfter;
        double ratioAfter;
    } polygonCases[] = {{20, 0.5, 12, 0.5}, {2, 0.05, 3, 0.1}, {7, kNotANumber, 7, 1}, {5, 3, 5, 1}};
    for (const auto& c : polygonCases) {
        const auto moved = std::dynamic_pointer_cast<const PolygonLayer>(
            PolygonLayer(polygonFields(QRectF(0, 0, 10, 10), c.sides, c.ratio)).offsetBy(1, 2));
        // A failed cast gives null, so the test has to stop here before the fields are read.
        ASSERT_TRUE(moved);
        EXPECT_EQ(moved->fields().sides, c.sidesAfter);
        EXPECT_EQ(moved->fields().innerRatio, c.ratioAfter);
        EXPECT_EQ(moved->fields().rect, QRectF(1, 2, 10, 10));
    }
    for (double radius : {-3.0, kNotANumber}) {
        const auto moved = std::dynamic_pointer_cast<const RectLayer>(
            RectLayer(rectFields(QRectF(0, 0, 10, 10), 2, 0, radius)).offsetBy(5, 5));
        ASSERT_TRUE(moved);
        EXPECT_EQ(moved->fields().cornerRadius, 0);
    }
    const auto ellipse = EllipseLayer::make(ellipseFields(QRectF(0, 0, 10, 10)), {ShadowStyle::hard, 0.5});
    ellipse->setLocked(true);
    const auto moved = ellipse->offsetBy(-1, -1);
    EXPECT_FALSE(moved->isLocked());
    // The compared bounds include the hard shadow, so a copy that lost it would fail here. The
    // lock is not carried over, but the opacity is.
    EXPECT_EQ(moved->bounds(), ellipse->bounds().translated(-1, -1));
    EXPECT_EQ(moved->opacity(), 0.5);
}

// A 40 by 10 rectangle asking for radius 30 gets 5: a capsule.
TEST(ShapeLayers, CornerRadiusIsLimitedToHalfTheShortSide) {
    auto f = rectFields(QRectF(10, 10, 40, 10), 1, 0, 30);
    f.color = CodableColor::clear();
    f.fillColor = kRed;
    EXPECT_EQ(RectLayer(f).effectiveCornerRadius(), 5);
    const QImage capsule = drawn(RectLayer(f), 60, 30);
    EXPECT_EQ(alphaAt(capsule, 10, 10), 0);
    EXPECT_EQ(alphaAt(capsule, 30, 15), 255);
    // With square corners the same pixel is filled, which shows that the rounding alone had
    // cleared it.
    f.cornerRadius = 0;
    EXPECT_EQ(alphaAt(drawn(RectLayer(f), 60, 30), 10, 10), 255);
}

TEST(ShapeLayers, FillsGradientsAndRotationDraw) {
    auto f = rectFields(QRectF(40, 40, 80, 20), 1, std::numbers::pi / 2);
    f.fillColor = kRed;
    const QImage turned = drawn(RectLayer(f), 160, 100);
    EXPECT_EQ(alphaAt(turned, 80, 15), 255); // now 20 wide and 80 tall about (80, 50)
    // This pixel lies inside the unturned rectangle, so it would be painted if the rotation were
    // ignored.
    EXPECT_EQ(alphaAt(turned, 45, 50), 0);

    auto e = ellipseFields(QRectF(10, 10, 80, 80), 1);
    e.color = CodableColor::clear();
    e.fillColor = kRed; // the gradient takes its place
    e.gradient = GradientFill{{0, 0, 1, 1}, {0, 1, 0, 1}, std::numbers::pi / 2};
    const QImage shaded = drawn(EllipseLayer(e), 100, 100);
    // The line spans half the diagonal (56.6) each side of the centre: y -6.6 to 106.6.
    EXPECT_NEAR(colorAt(shaded, 50, 12).green(), 255 * (12.5 + 6.57) / 113.14, 3);
    EXPECT_NEAR(colorAt(shaded, 50, 87).green(), 255 * (87.5 + 6.57) / 113.14, 3);
    EXPECT_EQ(colorAt(shaded, 50, 12).red(), 0);
    EXPECT_EQ(alphaAt(shaded, 12, 12), 0);

    EXPECT_EQ(coveredPixels(drawn(PolygonLayer(polygonFields(QRectF(0, 0, 50, 50), 0)), 60, 60)), 0);
    EXPECT_GT(alphaAt(drawn(PolygonLayer(polygonFields(QRectF(0, 0, 50, 50), 6)), 60, 60), 25, 1), 100);
}
