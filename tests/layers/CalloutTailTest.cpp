#include "InkProbe.h"
#include "layers/CalloutLayer.h"
#include "layers/LayerGeometry.h"
#include "layers/LayerOrientation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vesk {
namespace {

using Edge = CalloutLayer::TailEdge;

CalloutLayer::Fields tailFields(CalloutShape shape, QRectF rect = {0, 0, 200, 100}) {
    CalloutLayer::Fields f;
    f.rect = rect;
    f.shape = shape;
    f.color = {1, 1, 0, 1};
    f.textColor = {0, 0, 0, 1};
    f.fontFamily = QStringLiteral("DejaVu Sans");
    f.tailStyle = CalloutTailStyle::triangle;
    return f;
}

std::shared_ptr<const CalloutLayer> make(const CalloutLayer::Fields& f) { return CalloutLayer::make(f); }

void expectPoints(const std::optional<std::array<QPointF, 3>>& actual, std::array<QPointF, 3> expected) {
    ASSERT_TRUE(actual.has_value());
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR((*actual)[i].x(), expected[i].x(), 1e-9) << "point " << i;
        EXPECT_NEAR((*actual)[i].y(), expected[i].y(), 1e-9) << "point " << i;
    }
}

TEST(CalloutTailTest, SizesDerivedFromTheRectOrGiven) {
    auto fields = tailFields(CalloutShape::rectangle, {0, 0, 100, 60});
    EXPECT_EQ(make(fields)->triangleHalfWidth(), 14);
    EXPECT_EQ(make(fields)->effectiveTailSize(), 8);
    fields.tailSize = 100;
    EXPECT_EQ(make(fields)->effectiveTailSize(), 30);
    EXPECT_EQ(make(fields)->triangleHalfWidth(), 100);
    fields.tailSize = 2;
    EXPECT_EQ(make(fields)->effectiveTailSize(), 6);
    fields.tailSize = std::nan("");
    EXPECT_EQ(make(fields)->effectiveTailSize(), 6);
    fields.tailSize.reset();
    fields.rect = QRectF(0, 0, 1000, 1000);
    EXPECT_EQ(make(fields)->triangleHalfWidth(), 42);
    EXPECT_EQ(make(fields)->effectiveTailSize(), 18);
}

TEST(CalloutTailTest, NearestEdgeWinsAndTiesGoTopBottomLeftRight) {
    const QRectF r(0, 0, 200, 100);
    struct Case {
        QPointF tip;
        Edge edge;
        QPointF point;
    };
    const Case cases[] = {
        {{10, 10}, Edge::top, {10, 0}},        // as far from the top as from the left
        {{150, 300}, Edge::bottom, {150, 100}},
        {{-40, 50}, Edge::left, {0, 50}},
        {{190, 50}, Edge::right, {200, 50}},
        {{100, 50}, Edge::top, {100, 0}},      // the centre: top and bottom tie
    };
    for (const Case& c : cases) {
        const auto anchor = CalloutLayer::nearestEdgePoint(r, c.tip);
        EXPECT_EQ(anchor.edge, c.edge) << c.tip.x() << "," << c.tip.y();
        EXPECT_EQ(anchor.point, c.point);
    }
}

TEST(CalloutTailTest, FixedAnchorKeepsTheBaseCentredOnItsEdge) {
    auto fields = tailFields(CalloutShape::rectangle);
    fields.tailAnchor = CalloutTailAnchor::top;
    auto layer = make(fields);
    // T = min(max(16, 14), 42) = 16; the rectangle has no corner margin.
    expectPoints(layer->triangleTailPoints({300, -50}), {QPointF(84, 0), QPointF(300, -50), QPointF(116, 0)});
    expectPoints(layer->triangleTailPoints({-80, -50}), {QPointF(84, 0), QPointF(-80, -50), QPointF(116, 0)});
    // A tip closer than 0.5 to the anchor makes no tail.
    EXPECT_FALSE(layer->triangleTailPoints({100, 0.3}).has_value());
    fields.tailAnchor = CalloutTailAnchor::left;
    expectPoints(make(fields)->triangleTailPoints({-50, 0}), {QPointF(0, 66), QPointF(-50, 0), QPointF(0, 34)});
}

TEST(CalloutTailTest, AutomaticEdgeTriangleFollowsTheTipWithinTheCornerMargins) {
    // Rectangle: no margin, the base centre follows the tip up to the half base.
    auto layer = make(tailFields(CalloutShape::rectangle));
    expectPoints(layer->triangleTailPoints({150, 200}), {QPointF(166, 100), QPointF(150, 200), QPointF(134, 100)});
    expectPoints(layer->triangleTailPoints({199, 200}), {QPointF(200, 100), QPointF(199, 200), QPointF(168, 100)});
    // Cloud: E = 18, the margin o = min(6.3, 22) keeps the base off the corner.
    auto cloud = make(tailFields(CalloutShape::cloud));
    const auto points = cloud->triangleTailPoints({5, 200});
    ASSERT_TRUE(points.has_value());
    EXPECT_NEAR((*points)[2].x(), 6.3, 1e-9);
    EXPECT_NEAR((*points)[0].x(), 6.3 + 32, 1e-9);
}

TEST(CalloutTailTest, CornerTriangles) {
    // Beyond a square corner: legs of max(T, 0) = 16 along both edges.
    expectPoints(make(tailFields(CalloutShape::rectangle))->triangleTailPoints({-30, -30}),
                 {QPointF(16, 0), QPointF(-30, -30), QPointF(0, 16)});
    expectPoints(make(tailFields(CalloutShape::rectangle))->triangleTailPoints({260, 130}),
                 {QPointF(184, 100), QPointF(260, 130), QPointF(200, 84)});

    // A speech bubble's corner: the base is a chord of the rounded corner (r = 22).
    auto bubble = make(tailFields(CalloutShape::speechBubble));
    const auto arc = bubble->cornerArcAnchor({-30, -30});
    ASSERT_TRUE(arc.has_value());
    EXPECT_EQ(arc->centre, QPointF(22, 22));
    EXPECT_NEAR(arc->angle, 1.25 * std::numbers::pi, 1e-12);
    const auto chord = bubble->triangleTailPoints({-30, -30});
    ASSERT_TRUE(chord.has_value());
    const double u = 0.6911503837897545; // 18.92 / 22 limited to 0.22 π
    for (double angle : {1.25 * std::numbers::pi - u, 1.25 * std::numbers::pi + u}) {
        const QPointF expected = QPointF(22, 22) + 22 * QPointF(std::cos(angle), std::sin(angle));
        EXPECT_TRUE(std::ranges::any_of(*chord, [&](QPointF p) { return distance(p, expected) < 1e-9; }));
    }
    // A tip beside the top-right corner anchors on the corner's arc, on the edge of the
    // half of the arc it falls in.
    const auto right = bubble->tailAnchorPoint({260, 10});
    EXPECT_EQ(right.edge, Edge::right);
    EXPECT_NEAR(distance(right.point, QPointF(178, 22)), 22, 1e-9);
    // A fixed anchor never uses the corner.
    auto fixed = tailFields(CalloutShape::speechBubble);
    fixed.tailAnchor = CalloutTailAnchor::bottom;
    EXPECT_FALSE(make(fixed)->cornerArcAnchor({-30, -30}).has_value());
    EXPECT_EQ(make(fixed)->tailAnchorPoint({-30, -30}).point, QPointF(100, 100));
}

TEST(CalloutTailTest, ArrowTailsRunFromTheAnchorAndNeedLength) {
    auto fields = tailFields(CalloutShape::rectangle);
    fields.tailStyle = CalloutTailStyle::arrow;
    auto layer = make(fields);
    const std::vector<QPointF> arrow = layer->tailOutline({100, 250});
    ASSERT_EQ(arrow.size(), 7u);
    // Tail sides at the anchor (100, 100), half the width of 10 either side.
    EXPECT_NEAR(std::abs(arrow[0].x() - 100), 5, 1e-9);
    EXPECT_NEAR(arrow[0].y(), 100, 1e-9);
    EXPECT_EQ(arrow[3], QPointF(100, 250));
    EXPECT_TRUE(layer->tailOutline({100, 100.4}).empty());
    fields.tails = {QPointF(100, 100.4)};
    // A tail without a shape adds its tip to the bounds and is never hit.
    EXPECT_EQ(make(fields)->bounds(), QRectF(0, 0, 200, 100.4));
    EXPECT_FALSE(make(fields)->hitsTail({100, 100.4}, {100, 100.2}));
    EXPECT_TRUE(layer->hitsTail({100, 250}, {100, 200}));
    EXPECT_FALSE(layer->hitsTail({100, 250}, {130, 200}));
}

TEST(CalloutTailTest, TailWithDamagedSizeIsNeverHit) {
    // A tail size that is not a number puts the corner chord's ends nowhere; the tail
    // must then catch no click, not every click in the image.
    auto fields = tailFields(CalloutShape::speechBubble);
    fields.tailSize = std::nan("");
    fields.tails = {QPointF(-30, -30)};
    auto layer = make(fields);
    EXPECT_FALSE(layer->hitsTail({-30, -30}, {-500, 300}));
    EXPECT_FALSE(layer->hitTest({900, 900}));
    EXPECT_TRUE(layer->hitTest({100, 50}));
}

TEST(CalloutTailTest, FlatTailIsHitOnlyAlongItsOwnLength) {
    // A tail of size 0 collapses to the line from its anchor to its tip: clicks on that
    // line's continuation, far beyond the tip or across the body, are not on the tail.
    auto fields = tailFields(CalloutShape::rectangle);
    fields.tailSize = 0;
    fields.tails = {QPointF(100, -40)};
    auto layer = make(fields);
    EXPECT_TRUE(layer->hitsTail({100, -40}, {100, -20}));
    EXPECT_FALSE(layer->hitsTail({100, -40}, {100, -500}));
    EXPECT_FALSE(layer->hitTest({100, -500}));
    EXPECT_FALSE(layer->hitTest({100, 900}));
    // A callout without height puts its implicit tail on one line too.
    auto flat = make(tailFields(CalloutShape::rectangle, {0, 50, 200, 0}));
    EXPECT_FALSE(flat->hitTest({-400, 50}));
    EXPECT_FALSE(flat->hitTest({900, 50}));
}

TEST(CalloutTailTest, ImplicitTailSitsUnderTheBodyLeftOfTheMiddle) {
    auto layer = make(tailFields(CalloutShape::rectangle, {0, 0, 100, 100}));
    const auto tail = layer->implicitTailPoints();
    EXPECT_EQ(tail[0], QPointF(37, 84));
    EXPECT_EQ(tail[1], QPointF(63, 84));
    EXPECT_EQ(tail[2], QPointF(48, 100));
}

TEST(CalloutTailTest, TailsArePaintedInTheirColourAndOutlinedUnderTheBody) {
    auto fields = tailFields(CalloutShape::rectangle, {20, 20, 100, 60});
    fields.tails = {QPointF(70, 150)};
    fields.tailColor = CodableColor{1, 0, 0, 1};
    fields.outlineColor = CodableColor{0, 0, 1, 1};
    fields.outlineWidth = 3;
    const QImage image = test::renderOnWhite(*make(fields), {160, 170});
    EXPECT_TRUE(test::isNear(image.pixelColor(70, 110), Qt::red, 30));
    // The body covers the tail's base: yellow just inside the body above it.
    EXPECT_TRUE(test::isNear(image.pixelColor(70, 75), Qt::yellow, 30));
    const QRect blue = test::inkOf(image, Qt::blue, 30);
    EXPECT_GE(blue.bottom(), 145);
}

TEST(CalloutTailTest, OrientationMakesTheImplicitTailExplicit) {
    const QSizeF canvas(400, 300);
    auto fields = tailFields(CalloutShape::speechBubble, {40, 40, 120, 100});
    fields.tailColor = CodableColor{1, 0, 0, 1};
    fields.tailAnchor = CalloutTailAnchor::left;
    for (const Orientation o : {Orientation{1, false}, Orientation{0, true}}) {
        auto turned = std::static_pointer_cast<const CalloutLayer>(make(fields)->oriented(o.quarterTurns, o.mirrored, canvas));
        ASSERT_EQ(turned->fields().tails.size(), 1u);
        EXPECT_EQ(turned->fields().tailSize, 13);
        EXPECT_FALSE(turned->fields().tailColor.has_value());
        EXPECT_FALSE(turned->fields().tailAnchor.has_value());
        // The body lost the strip: 120 by 84, around the mapped centre of the body.
        const QPointF bodyCentre = orientedPoint({100, 82}, o.quarterTurns, o.mirrored, canvas);
        EXPECT_NEAR(turned->fields().rect.center().x(), bodyCentre.x(), 1e-9);
        EXPECT_NEAR(turned->fields().rect.center().y(), bodyCentre.y(), 1e-9);
        EXPECT_EQ(turned->fields().tails[0], orientedPoint({98, 140}, o.quarterTurns, o.mirrored, canvas));
    }
}

TEST(CalloutTailTest, OrientationCarriesTurnedCalloutsAndAnchorsAlong) {
    const QSizeF canvas(400, 300);
    auto fields = tailFields(CalloutShape::arrowRight, {40, 60, 120, 80});
    fields.tails = {QPointF(200, 250), QPointF(10, 20)};
    fields.rotation = 0.3;
    fields.tailAnchor = CalloutTailAnchor::top;
    fields.gradient = GradientFill{{1, 0, 0, 1}, {0, 0, 1, 1}, 0.4};
    auto original = make(fields);

    // Where a tail appears in the image moves exactly like the image.
    auto once = std::static_pointer_cast<const CalloutLayer>(original->oriented(1, false, canvas));
    const QPointF centre = standardized(fields.rect).center();
    for (std::size_t i = 0; i < fields.tails.size(); ++i) {
        const QPointF seen = rotatedAbout(fields.tails[i], fields.rotation, centre);
        const QPointF seenAfter = rotatedAbout(once->fields().tails[i], once->fields().rotation,
                                               once->fields().rect.center());
        const QPointF expected = orientedPoint(seen, 1, false, canvas);
        EXPECT_NEAR(seenAfter.x(), expected.x(), 1e-9);
        EXPECT_NEAR(seenAfter.y(), expected.y(), 1e-9);
    }
    // The arrow shape turns with the image and keeps its anchor on the same side.
    EXPECT_NEAR(once->fields().rotation, 0.3 + std::numbers::pi / 2, 1e-12);
    EXPECT_EQ(once->fields().tailAnchor, CalloutTailAnchor::top);
    EXPECT_NEAR(once->fields().gradient->angle, 0.4, 1e-12);

    // Four turns come back.
    LayerPtr layer = original;
    QSizeF size = canvas;
    for (int i = 0; i < 4; ++i) {
        layer = layer->oriented(1, false, size);
        size.transpose();
    }
    const auto& back = std::static_pointer_cast<const CalloutLayer>(layer)->fields();
    EXPECT_NEAR(back.rect.x(), 40, 1e-9);
    EXPECT_NEAR(back.rect.y(), 60, 1e-9);
    EXPECT_NEAR(back.rotation, 0.3, 1e-12);
    EXPECT_NEAR(back.tails[1].x(), 10, 1e-9);
    EXPECT_NEAR(back.tails[1].y(), 20, 1e-9);

    // A speech bubble swaps its frame instead: a left anchor turns to the top, a flip
    // mirrors it to the right.
    auto bubble = tailFields(CalloutShape::speechBubble, {40, 60, 120, 80});
    bubble.tails = {QPointF(0, 100)};
    bubble.tailAnchor = CalloutTailAnchor::left;
    auto turnedBubble = std::static_pointer_cast<const CalloutLayer>(make(bubble)->oriented(1, false, canvas));
    EXPECT_EQ(turnedBubble->fields().rect.size(), QSizeF(80, 120));
    EXPECT_EQ(turnedBubble->fields().tailAnchor, CalloutTailAnchor::top);
    auto flipped = std::static_pointer_cast<const CalloutLayer>(make(bubble)->oriented(0, true, canvas));
    EXPECT_EQ(flipped->fields().tailAnchor, CalloutTailAnchor::right);
}

} // namespace
} // namespace vesk
