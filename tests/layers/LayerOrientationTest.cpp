/*
 * Checks how annotation layers follow their image when it is rotated or flipped. The lower-level
 * tests pin down the rules for points, rectangles, angles and frames with worked numbers. The
 * later ones apply those rules through whole layers: each sample is turned and drawn, then
 * compared with its original drawing turned pixel by pixel, and repeated commands must lead back
 * to the start. A layer is always turned against the canvas size from before the turn, so chains
 * of turns have to carry the size along, which `applied` does.
 */
#include "LayerPixels.h"
#include "PureColors.h"

#include "export/pixels/RotateImagePixels.h"
#include "layers/ArrowLayer.h"
#include "layers/EllipseLayer.h"
#include "layers/LayerOrientation.h"
#include "layers/LineLayer.h"
#include "layers/PolygonLayer.h"
#include "layers/RectLayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using namespace vesk;
using namespace vesk::test;

namespace {

constexpr double kPi = std::numbers::pi;
// Deliberately not square: using the width where the height belongs, or the size after a quarter
// turn, gives wrong numbers.
const QSizeF kCanvas(200, 100);

struct PointCase {
    int quarterTurns;
    bool mirrored;
    QPointF expected;
};

// The annotated layers every test below turns: one of each kind built here, each with a
// direction or asymmetry that a wrong rule would show.
std::vector<LayerPtr> sampleLayers() {
    // The control point lies off the straight line from start to end, so the curve bends to one
    // side and a missing mirror becomes visible.
    ArrowLayer::Fields arrow;
    arrow.start = {20, 20};
    arrow.end = {150, 70};
    arrow.controlPoint = QPointF(120, 10);
    arrow.color = kRed;
    arrow.strokeWidth = 5;
    arrow.headSize = 18;
    arrow.headStyle = ArrowHeadStyle::end;

    // The same arrow with only the second control point and the head at the other end, so mixing
    // up the two control points or the two ends is noticed.
    ArrowLayer::Fields dashed = arrow;
    dashed.controlPoint.reset();
    dashed.controlPoint2 = QPointF(60, 90);
    dashed.lineStyle = ArrowLineStyle::dashed;
    dashed.headStyle = ArrowHeadStyle::start;

    RectLayer::Fields rect;
    rect.rect = {30, 20, 80, 40};
    rect.color = kRed;
    rect.strokeWidth = 4;
    rect.fillColor = CodableColor{0, 0, 1, 1};
    rect.gradient = GradientFill{{0, 0, 1, 1}, {0, 1, 0, 1}, 0.4};
    rect.rotation = 0.3;
    rect.cornerRadius = 8;

    EllipseLayer::Fields ellipse;
    ellipse.rect = {110, 30, 60, 30};
    ellipse.color = kRed;
    ellipse.strokeWidth = 3;
    // Solid: a swapped frame starts its outline path elsewhere, so dots would shift along it.
    ellipse.lineStyle = ArrowLineStyle::solid;
    ellipse.gradient = GradientFill{{1, 1, 0, 1}, {0, 0, 1, 1}, -2.0};
    ellipse.rotation = -0.5;

    PolygonLayer::Fields polygon;
    polygon.rect = {60, 10, 70, 70};
    polygon.sides = 5;
    polygon.innerRatio = 0.5;
    polygon.color = kRed;
    polygon.strokeWidth = 3;
    polygon.gradient = GradientFill{{1, 0, 1, 1}, {0, 1, 1, 1}, 1.0};
    polygon.rotation = 0.35;

    // Only the first arrow and the line carry shadows. If another kind is given one here,
    // `withoutShadow` needs a branch for it.
    return {
        ArrowLayer::make(arrow, {ShadowStyle::soft, 0.8}),
        ArrowLayer::make(dashed),
        LineLayer::make({{15, 85}, {185, 15}, kRed, 6, ArrowLineStyle::dashed, LineCap::square}, {ShadowStyle::hard, 0.6}),
        RectLayer::make(rect),
        EllipseLayer::make(ellipse),
        PolygonLayer::make(polygon),
    };
}

// Differences of two drawings of one layer: the share of covered pixels where a channel
// differs by more than a third.
double mismatch(const QImage& a, const QImage& b) {
    // Both images must have the same size, since `b` is read at the coordinates of `a`.
    int covered = 0, different = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb pa = a.pixel(x, y), pb = b.pixel(x, y);
            // A pixel counts if either drawing touches it, so ink that is missing or in the wrong
            // place raises the share. Empty canvas is left out, or it would water down the
            // differences of thin shapes.
            covered += qAlpha(pa) > 0 || qAlpha(pb) > 0;
            different += std::abs(qAlpha(pa) - qAlpha(pb)) > 85 || std::abs(qRed(pa) - qRed(pb)) > 85 ||
                         std::abs(qGreen(pa) - qGreen(pb)) > 85 || std::abs(qBlue(pa) - qBlue(pb)) > 85;
        }
    // Two blank drawings count as a complete mismatch, so a layer that draws nothing cannot pass.
    return covered ? static_cast<double>(different) / covered : 1.0;
}

// The same layer with its shadow left out: shadows keep their screen direction by design.
LayerPtr withoutShadow(const LayerPtr& layer) {
    if (auto a = std::dynamic_pointer_cast<const ArrowLayer>(layer))
        return ArrowLayer::make(a->fields(), {ShadowStyle::none, 1});
    if (auto l = std::dynamic_pointer_cast<const LineLayer>(layer))
        return LineLayer::make(l->fields(), {ShadowStyle::none, 1});
    // Other kinds are returned as they are, the same object and not a copy.
    return layer;
}

void expectSameGeometry(const DrawingLayer& a, const DrawingLayer& b) {
    // The tolerance absorbs the rounding that several turns in a row leave behind, so exact
    // comparison is not wanted here.
    const auto near = [](double x, double y) { EXPECT_NEAR(x, y, 1e-9); };
    const auto nearPoint = [&](QPointF p, QPointF q) { near(p.x(), q.x()); near(p.y(), q.y()); };
    const auto nearRect = [&](QRectF p, QRectF q) {
        nearPoint(p.topLeft(), q.topLeft());
        near(p.width(), q.width());
        near(p.height(), q.height());
    };
    // The casts below rely on this check: `a` is the one switched on, and `b` is cast to the same
    // type. Both layers must have a kind, as it is read without a further test.
    ASSERT_EQ(a.kind(), b.kind());
    switch (*a.kind()) {
    case LayerKind::arrow: {
        const auto& f = static_cast<const ArrowLayer&>(a).fields();
        const auto& g = static_cast<const ArrowLayer&>(b).fields();
        nearPoint(f.start, g.start);
        nearPoint(f.end, g.end);
        // These must come before the comparisons below, which look only at the points of `f` and
        // then read both.
        ASSERT_EQ(f.controlPoint.has_value(), g.controlPoint.has_value());
        ASSERT_EQ(f.controlPoint2.has_value(), g.controlPoint2.has_value());
        if (f.controlPoint)
            nearPoint(*f.controlPoint, *g.controlPoint);
        if (f.controlPoint2)
            nearPoint(*f.controlPoint2, *g.controlPoint2);
        // Turning moves the start and end points but does not swap them, so the head stays at the
        // same named end.
        EXPECT_EQ(f.headStyle, g.headStyle);
        break;
    }
    case LayerKind::line: {
        const auto& f = static_cast<const LineLayer&>(a).fields();
        const auto& g = static_cast<const LineLayer&>(b).fields();
        nearPoint(f.start, g.start);
        nearPoint(f.end, g.end);
        break;
    }
    case LayerKind::rect: {
        const auto& f = static_cast<const RectLayer&>(a).fields();
        const auto& g = static_cast<const RectLayer&>(b).fields();
        nearRect(f.rect, g.rect);
        near(f.rotation, g.rotation);
        // Read without a test for rect, ellipse and polygon alike, so layers compared here need a
        // gradient; the samples of these kinds all have one.
        near(f.gradient->angle, g.gradient->angle);
        break;
    }
    case LayerKind::ellipse: {
        const auto& f = static_cast<const EllipseLayer&>(a).fields();
        const auto& g = static_cast<const EllipseLayer&>(b).fields();
        nearRect(f.rect, g.rect);
        near(f.rotation, g.rotation);
        near(f.gradient->angle, g.gradient->angle);
        break;
    }
    case LayerKind::polygon: {
        const auto& f = static_cast<const PolygonLayer&>(a).fields();
        const auto& g = static_cast<const PolygonLayer&>(b).fields();
        nearRect(f.rect, g.rect);
        near(f.rotation, g.rotation);
        near(f.gradient->angle, g.gradient->angle);
        break;
    }
    // A new kind among the samples ends here until it gets its own comparison.
    default: FAIL() << "unexpected kind";
    }
}

// `canvas` is both input and output: the size before the command goes in and the size after it
// comes out, ready for the next call.
LayerPtr applied(const LayerPtr& layer, OrientationCommand command, QSizeF& canvas) {
    const Orientation o = orientationOf(command);
    LayerPtr turned = layer->oriented(o.quarterTurns, o.mirrored, canvas);
    // Done after the layer is turned, because `oriented` needs the old size. Odd turns swap width
    // and height, 200 by 100 becoming 100 by 200; flips leave them alone.
    if (o.quarterTurns % 2 == 1)
        canvas.transpose();
    return turned;
}

} // namespace

TEST(LayerOrientation, CommandArguments) {
    // Quarter turns go clockwise, so one turn to the left is written as three to the right.
    EXPECT_EQ(orientationOf(OrientationCommand::rotateLeft).quarterTurns, 3);
    EXPECT_FALSE(orientationOf(OrientationCommand::rotateLeft).mirrored);
    EXPECT_EQ(orientationOf(OrientationCommand::rotateRight).quarterTurns, 1);
    EXPECT_EQ(orientationOf(OrientationCommand::flipHorizontal).quarterTurns, 0);
    EXPECT_TRUE(orientationOf(OrientationCommand::flipHorizontal).mirrored);
    // The mirror swaps left and right and is applied before the turns. A vertical flip is that
    // mirror plus a half turn: x is reversed twice and comes back, leaving only y reversed.
    EXPECT_EQ(orientationOf(OrientationCommand::flipVertical).quarterTurns, 2);
    EXPECT_TRUE(orientationOf(OrientationCommand::flipVertical).mirrored);
}

TEST(LayerOrientation, PointAndRectangleRules) {
    // (10, 20) in a 200 by 100 image.
    const PointCase cases[] = {
        {0, false, {10, 20}}, {1, false, {80, 10}}, {2, false, {190, 80}}, {3, false, {20, 190}},
        {0, true, {190, 20}}, {1, true, {80, 190}}, {2, true, {10, 80}},   {3, true, {20, 10}},
        {4, false, {10, 20}}, {-1, false, {20, 190}},
    };
    for (const PointCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.quarterTurns << (c.mirrored ? " mirrored" : ""));
        // One clockwise turn takes (x, y) to (100 - y, x), so (10, 20) goes to (80, 10). With the
        // mirror first it is (190, 20) and then (80, 190). Turn counts wrap around: 4 is the same
        // as 0 and -1 the same as 3.
        EXPECT_EQ(orientedPoint({10, 20}, c.quarterTurns, c.mirrored, kCanvas), c.expected);
    }
    EXPECT_EQ(orientedRect(QRectF(10, 20, 30, 40), 1, false, kCanvas), QRectF(40, 10, 40, 30));
    // A negative size describes the same area as (10, 20, 30, 40). The result comes out with
    // positive sizes, its left edge at 200 - 40 = 160.
    EXPECT_EQ(orientedRect(QRectF(40, 60, -30, -40), 0, true, kCanvas), QRectF(160, 20, 30, 40));
}

TEST(LayerOrientation, AngleRules) {
    // Angles are kept above -π and up to π inclusive, so each direction has one value and -π is
    // stored as π.
    EXPECT_EQ(normalizedAngle(-kPi), kPi);
    EXPECT_DOUBLE_EQ(normalizedAngle(3 * kPi), kPi);
    // Tiny remainders snap to exactly 0, and never to negative zero, so rounding noise does not
    // leave a layer slightly rotated.
    EXPECT_EQ(normalizedAngle(1e-10), 0.0);
    EXPECT_EQ(normalizedAngle(2 * kPi), 0.0);
    EXPECT_EQ(std::signbit(normalizedAngle(-1e-10)), false);
    EXPECT_NEAR(normalizedAngle(2 * kPi + 0.5), 0.5, 1e-15);
    EXPECT_NEAR(normalizedAngle(-1.5 * kPi), 0.5 * kPi, 1e-15);

    EXPECT_NEAR(orientedAngle(0.3, 1, false), kPi / 2 + 0.3, 1e-15);
    EXPECT_NEAR(orientedAngle(0.3, 0, true), -0.3, 1e-15);
    // A rotation only changes its sign in the mirror, but a direction also has to point the other
    // way: 0, pointing right, must become π, pointing left. With a half turn added, π - 0.3 + π
    // wraps to -0.3.
    EXPECT_NEAR(orientedDirectionAngle(0.3, 0, true), kPi - 0.3, 1e-15);
    EXPECT_NEAR(orientedDirectionAngle(0.3, 2, true), -0.3, 1e-15);
    EXPECT_EQ(orientedAngle(kPi / 2, 3, false), 0.0); // 2π comes out as exactly 0
}

TEST(LayerOrientation, SwappingAndTurningFrames) {
    const QRectF r(10, 20, 30, 40); // centre (25, 40) goes to (60, 25) on one turn
    // There are two ways to turn a frame. This one swaps width and height and leaves the rotation
    // at 0.2, because the swap already accounts for the quarter turn.
    const OrientedFrame swapped = orientedSwappingFrame(r, 0.2, 1, false, kCanvas);
    EXPECT_EQ(swapped.rect, QRectF(40, 10, 40, 30));
    EXPECT_EQ(swapped.rotation, 0.2);
    EXPECT_EQ(orientedSwappingFrame(r, 0.2, 2, true, kCanvas).rotation, -0.2);
    EXPECT_EQ(orientedSwappingFrame(r, 0.2, 2, true, kCanvas).rect.size(), QSizeF(30, 40));

    // The other way keeps the 30 by 40 size around the moved centre, so the corner is (60 - 15, 25
    // - 20) = (45, 5), and puts the quarter turn into the rotation instead.
    const OrientedFrame turned = orientedTurningFrame(r, 0.2, 1, false, kCanvas, AngleRule::rotation);
    EXPECT_EQ(turned.rect, QRectF(45, 5, 30, 40));
    EXPECT_NEAR(turned.rotation, kPi / 2 + 0.2, 1e-15);
    EXPECT_NEAR(orientedTurningFrame(r, 0.2, 0, true, kCanvas, AngleRule::direction).rotation, kPi - 0.2, 1e-15);
}

// The strongest check of the rules: a layer turned with the image draws exactly what the
// turned drawing of the layer shows, for every command and every kind.
TEST(LayerOrientation, EveryKindFollowsItsImageForEveryCommand) {
    const OrientationCommand commands[] = {OrientationCommand::rotateLeft, OrientationCommand::rotateRight,
                                           OrientationCommand::flipHorizontal, OrientationCommand::flipVertical};
    for (const LayerPtr& original : sampleLayers()) {
        const LayerPtr layer = withoutShadow(original);
        const QImage before = drawn(*layer, 200, 100);
        // Makes sure there is something to compare before the turned versions are judged.
        ASSERT_GT(coveredPixels(before), 100);
        for (OrientationCommand command : commands) {
            SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(*layer->kind()) << " command "
                                            << static_cast<int>(command));
            const Orientation o = orientationOf(command);
            const auto expected = rotateImagePixels(before, o.quarterTurns, o.mirrored);
            ASSERT_TRUE(expected);
            const LayerPtr turned = layer->oriented(o.quarterTurns, o.mirrored, kCanvas);
            ASSERT_TRUE(turned);
            // The turned layer is drawn on a canvas of the turned size, 100 by 200 after a quarter
            // turn. One percent is allowed because smoothed edges need not come out identical in
            // both drawings.
            EXPECT_LT(mismatch(drawn(*turned, expected->width(), expected->height()), *expected), 0.01);
        }
    }
}

TEST(LayerOrientation, FourTurnsOrTwoFlipsComeBack) {
    for (const LayerPtr& layer : sampleLayers()) {
        SCOPED_TRACE(static_cast<int>(*layer->kind()));
        for (auto [command, times] : {std::pair{OrientationCommand::rotateRight, 4},
                                      std::pair{OrientationCommand::rotateLeft, 4},
                                      std::pair{OrientationCommand::flipHorizontal, 2},
                                      std::pair{OrientationCommand::flipVertical, 2}}) {
            // Started afresh for each command, as `applied` changes it on the way.
            QSizeF canvas = kCanvas;
            LayerPtr current = layer;
            for (int i = 0; i < times; ++i)
                current = applied(current, command, canvas);
            EXPECT_EQ(canvas, kCanvas);
            expectSameGeometry(*current, *layer);
        }
    }
}

TEST(LayerOrientation, ResultsAreNewUnlockedAndKeepTheirStyle) {
    for (const LayerPtr& layer : sampleLayers()) {
        // Locked beforehand, so that an unlocked copy proves the lock was not carried over while
        // the original keeps it.
        layer->setLocked(true);
        const LayerPtr turned = layer->oriented(1, false, kCanvas);
        ASSERT_TRUE(turned);
        EXPECT_NE(turned, layer);
        EXPECT_FALSE(turned->isLocked());
        EXPECT_TRUE(layer->isLocked());
        EXPECT_EQ(turned->kind(), layer->kind());
        EXPECT_EQ(turned->toolKind(), layer->toolKind());
        EXPECT_EQ(turned->shadow(), layer->shadow());
        EXPECT_EQ(turned->opacity(), layer->opacity());
    }
}

TEST(LayerOrientation, TurnedCopiesStoreCleanedValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Side counts are held to 3..12, so 2 becomes 3 and 20 becomes 12.
    for (auto [sides, after] : {std::pair{2, 3}, std::pair{20, 12}}) {
        PolygonLayer::Fields f;
        f.rect = {0, 0, 10, 10};
        f.sides = sides;
        f.innerRatio = nan;
        // The layer is built straight from the raw fields and lives only for this statement; the
        // turned copy is a separate object and stays valid.
        const auto turned = std::dynamic_pointer_cast<const PolygonLayer>(PolygonLayer(f).oriented(0, true, kCanvas));
        ASSERT_TRUE(turned);
        EXPECT_EQ(turned->fields().sides, after);
        EXPECT_EQ(turned->fields().innerRatio, 1);
    }
    RectLayer::Fields r;
    r.rect = {0, 0, 10, 10};
    r.cornerRadius = nan;
    r.rotation = kPi; // a mirror makes it -π, stored as π
    const auto turned = std::dynamic_pointer_cast<const RectLayer>(RectLayer(r).oriented(0, true, kCanvas));
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->fields().cornerRadius, 0);
    EXPECT_EQ(turned->fields().rotation, kPi);
    // A gradient that was never set stays unset, rather than being filled with a default by the
    // turn.
    EXPECT_EQ(turned->fields().gradient, std::nullopt);
}
