/*
 * Checks how a callout lays out its text, sizes its body and corners, answers hit tests, draws and
 * moves. Tests that need a layer start from calloutFields, a yellow callout without a tail, change
 * the fields they are about and build a layer through callout. Geometry is compared as numbers,
 * while the drawing tests render on white and tell the parts apart by colour. No state is shared
 * between tests, so they can run in any order.
 */
#include "InkProbe.h"
#include "PureColors.h"
#include "layers/CalloutLayer.h"
#include "layers/LayerGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vesk {
namespace {

using test::kBlue;
using test::kRed;

// The same colour as Qt::yellow, which the pixel checks look for, and far from the red and blue
// used for text and outline, so a pixel's colour tells which part painted it.
const CodableColor kYellow{1, 1, 0, 1};

// Tail style none matters here: with triangle or arrow and no stored tails, the body gives up a
// strip of the rect to an implicit tail and no longer fills it. The padding of 10 is the inset
// behind the text rectangles expected below.
CalloutLayer::Fields calloutFields(QRectF rect, CalloutShape shape = CalloutShape::rectangle) {
    CalloutLayer::Fields f;
    f.rect = rect;
    f.shape = shape;
    f.color = kYellow;
    f.textColor = kRed;
    f.fontFamily = QStringLiteral("DejaVu Sans");
    f.fontSize = 20;
    f.padding = 10;
    f.tailStyle = CalloutTailStyle::none;
    return f;
}

// The layer comes back const, so a test that changes a field calls this again instead of altering
// a layer it already has.
std::shared_ptr<const CalloutLayer> callout(const CalloutLayer::Fields& f, ShadowStyle shadow = ShadowStyle::none) {
    return CalloutLayer::make(f, {shadow, 1.0});
}

// The rect is the callout's own frame; content is the part of it left for text before any padding
// is taken off.
struct ContentCase {
    CalloutShape shape;
    QRectF rect;
    QRectF content;
};

class CalloutContentTest : public ::testing::TestWithParam<ContentCase> {};

// contentRect takes no padding, while textRect starts from the same area and insets it, so both
// are checked against one expected rectangle.
TEST_P(CalloutContentTest, TextAreaAndTextRectangle) {
    const ContentCase c = GetParam();
    const QRectF area = CalloutLayer::contentRect(c.shape, c.rect);
    EXPECT_NEAR(area.x(), c.content.x(), 1e-9);
    EXPECT_NEAR(area.y(), c.content.y(), 1e-9);
    EXPECT_NEAR(area.width(), c.content.width(), 1e-9);
    EXPECT_NEAR(area.height(), c.content.height(), 1e-9);

    // One line of text sits centred vertically in the area inset by the padding (10), its
    // height the measured line rounded up.
    auto layer = callout(calloutFields(c.rect, c.shape));
    const auto placed = layer->textRect(QStringLiteral("Hi"), c.rect);
    // Measuring with the attributes textRect returns makes the expected height follow the font
    // actually in use, whatever its exact metrics.
    const double line = std::ceil(TextBlock(QStringLiteral(" "), placed.attributes).size().height());
    // These limits keep the centring check meaningful. The lowest frame is the cloud's, 60 - 20 =
    // 40, and a line under 30 fits in it, so no case slips into the rule for texts taller than
    // their frame.
    EXPECT_GT(line, 20);
    EXPECT_LT(line, 30);
    const QRectF frame = area.adjusted(10, 10, -10, -10);
    EXPECT_NEAR(placed.rect.x(), frame.x(), 1e-9);
    EXPECT_NEAR(placed.rect.width(), frame.width(), 1e-9);
    EXPECT_NEAR(placed.rect.height(), line, 1e-9);
    // The gap above the line is floored to a whole number: a frame 80 high and a line of 25 leave
    // 55, and 27.5 becomes 27.
    EXPECT_NEAR(placed.rect.y(), frame.y() + std::floor((frame.height() - line) / 2), 1e-9);
}

// The first three shapes give their whole rect to the text. The cloud loses 48 at the left and
// right and 20 at the top and bottom, so 200 by 100 becomes 104 by 60.
INSTANTIATE_TEST_SUITE_P(
    FiveShapes, CalloutContentTest,
    ::testing::Values(ContentCase{CalloutShape::speechBubble, {10, 20, 200, 100}, {10, 20, 200, 100}},
                      ContentCase{CalloutShape::rectangle, {10, 20, 200, 100}, {10, 20, 200, 100}},
                      ContentCase{CalloutShape::roundedRect, {10, 20, 200, 100}, {10, 20, 200, 100}},
                      // The arrow head, min(84, max(62, 18)) wide, is left out.
                      ContentCase{CalloutShape::arrowRight, {10, 20, 200, 100}, {10, 20, 138, 100}},
                      ContentCase{CalloutShape::cloud, {10, 20, 200, 100}, {58, 40, 104, 60}}));

TEST(CalloutLayerTest, TextRectanglesOfTightFramesAndLongTexts) {
    // The result follows the rect passed to textRect, not the layer's own height of 200.
    auto layer = callout(calloutFields({0, 0, 120, 200}));
    // A text taller than its frame keeps the frame, laid out from its top.
    const QString longText = QStringLiteral("one two three four five six seven eight nine ten eleven twelve");
    EXPECT_EQ(layer->textRect(longText, {0, 0, 120, 60}).rect, QRectF(10, 10, 100, 40));
    // An empty text measures nothing and keeps the frame.
    EXPECT_EQ(layer->textRect(QString(), {0, 0, 120, 200}).rect, QRectF(10, 10, 100, 180));
    // Insets never go below 0: a negative padding, or an area narrower than 8.
    auto fields = calloutFields({0, 0, 120, 200});
    fields.padding = -5;
    EXPECT_EQ(callout(fields)->textRect(longText, {0, 0, 120, 30}).rect, QRectF(0, 0, 120, 30));
    fields.padding = 10;
    EXPECT_EQ(callout(fields)->textRect(longText, {0, 0, 6, 30}).rect.x(), 0);
    // A cloud smaller than 18 is a capsule whose text area is inset by 0.146 of its
    // shorter side.
    const QRectF capsule = CalloutLayer::contentRect(CalloutShape::cloud, {0, 0, 30, 10});
    // The factor is (1 - 1/√2) / 2 = 0.14644…, the gap between a circle of diameter 1 and the
    // square inscribed in it; times 10 it gives 1.4644….
    EXPECT_NEAR(capsule.x(), 1.4644660940672627, 1e-12);
}

TEST(CalloutLayerTest, EffectiveCornerRadius) {
    struct Case {
        CalloutShape shape;
        QSizeF size;
        std::optional<double> requested;
        double radius;
    };
    // Without a request the speech bubble's radii match 0.22 of the shorter side held within 18
    // and 48: 200 gives 44, 40 gives 8.8 raised to 18, 400 gives 88 cut to 48. A requested radius
    // is limited to half the shorter side, so 500 on a height of 60 becomes 30, and a negative or
    // NaN request counts as 0.
    const Case cases[] = {
        {CalloutShape::speechBubble, {300, 200}, std::nullopt, 44},
        {CalloutShape::speechBubble, {50, 40}, std::nullopt, 18},
        {CalloutShape::speechBubble, {600, 400}, std::nullopt, 48},
        {CalloutShape::speechBubble, {100, 60}, 500.0, 30},
        {CalloutShape::rectangle, {100, 60}, -4.0, 0},
        {CalloutShape::rectangle, {100, 60}, std::nan(""), 0},
        {CalloutShape::rectangle, {100, 60}, 8.0, 8},
        {CalloutShape::roundedRect, {300, 200}, std::nullopt, 24},
        {CalloutShape::cloud, {300, 200}, std::nullopt, 18},
        {CalloutShape::arrowRight, {300, 200}, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        auto fields = calloutFields(QRectF(QPointF(0, 0), c.size), c.shape);
        fields.cornerRadius = c.requested;
        EXPECT_DOUBLE_EQ(callout(fields)->effectiveCornerRadius(), c.radius)
            << CalloutShapes::toRaw(c.shape).toStdString() << " " << c.size.width();
    }
}

TEST(CalloutLayerTest, SuggestedFontSizeIsEvenAndLimited) {
    // The padding counts: 0.34 × 80 / 2 = 13.6 rounds to 14 and doubles to 28. Rounding the half
    // before doubling is what makes the size even.
    EXPECT_EQ(CalloutLayer::suggestedFontSize(CalloutShape::speechBubble, {0, 0, 200, 100}, 10), 28);
    // Here the padding uses up the whole height of 10, so the lower limit of 12 applies; the next
    // case runs into the upper limit of 120.
    EXPECT_EQ(CalloutLayer::suggestedFontSize(CalloutShape::speechBubble, {0, 0, 20, 10}, 10), 12);
    EXPECT_EQ(CalloutLayer::suggestedFontSize(CalloutShape::rectangle, {0, 0, 5000, 5000}, 0), 120);
    // 0.34 × 60 / 2 = 10.2 → 10 → 20, in the cloud's smaller text area.
    EXPECT_EQ(CalloutLayer::suggestedFontSize(CalloutShape::cloud, {0, 0, 400, 100}, 0), 20);
}

TEST(CalloutLayerTest, BodyRectLeavesAStripForTheImplicitTailOnly) {
    auto fields = calloutFields({0, 0, 100, 100});
    fields.tailStyle = CalloutTailStyle::triangle;
    EXPECT_EQ(callout(fields)->bodyRect(), QRectF(0, 0, 100, 84));
    fields.rect = QRectF(0, 0, 100, 40);
    // The strip is 16 for a height of 100 but shrinks with a low callout, here to 0.27 × 40 =
    // 10.8.
    EXPECT_NEAR(callout(fields)->bodyRect().height(), 40 - 10.8, 1e-12);
    fields.tails = {QPointF(50, 90)};
    EXPECT_EQ(callout(fields)->bodyRect(), fields.rect);
    // With the tails cleared, the style alone explains the full body; the same rect with triangle
    // gave up 10.8.
    fields.tails.clear();
    fields.tailStyle = CalloutTailStyle::none;
    EXPECT_EQ(callout(fields)->bodyRect(), fields.rect);
}

TEST(CalloutLayerTest, BoundsHoldBodyAndTailsTurnedAndShadowed) {
    auto fields = calloutFields({0, 0, 100, 50});
    fields.tails = {QPointF(50, 200)};
    // With no tail style the stored tails are neither counted nor hit.
    EXPECT_EQ(callout(fields)->bounds(), QRectF(0, 0, 100, 50));
    EXPECT_FALSE(callout(fields)->hitTest({50, 150}));

    fields.tailStyle = CalloutTailStyle::triangle;
    // The tip at y 200 stretches the box downwards; its x of 50 already lies within the body's
    // width.
    EXPECT_EQ(callout(fields)->bounds(), QRectF(0, 0, 100, 200));
    // The soft shadow adds 6 on each side of body and tail together: 100 + 12 by 200 + 12.
    EXPECT_EQ(callout(fields, ShadowStyle::soft)->bounds(), QRectF(-6, -6, 112, 212));
    EXPECT_TRUE(callout(fields)->hitTest({50, 150}));

    // Without stored tails the implicit one stays inside the rect, so a quarter turn about the
    // centre (50, 25) swaps 100 by 50 for 50 by 100 and leaves the centre's x at 50.
    fields.tails.clear();
    fields.rotation = std::numbers::pi / 2;
    const QRectF turned = callout(fields)->bounds();
    EXPECT_NEAR(turned.width(), 50, 1e-9);
    EXPECT_NEAR(turned.height(), 100, 1e-9);
    EXPECT_NEAR(turned.center().x(), 50, 1e-9);
}

TEST(CalloutLayerTest, HitTestFollowsTheDrawnShapeWithoutTolerance) {
    auto fields = calloutFields({0, 0, 200, 100}, CalloutShape::speechBubble);
    fields.tailStyle = CalloutTailStyle::triangle;
    auto layer = callout(fields);
    EXPECT_TRUE(layer->hitTest({100, 40}));
    EXPECT_FALSE(layer->hitTest({1, 1}));       // outside the rounded corner
    EXPECT_FALSE(layer->hitTest({100, 101}));   // just below the rect
    // The body ends at y 84 and the tail's tip lies 2 left of the middle, at (98, 100), so this
    // point is just above the tip.
    EXPECT_TRUE(layer->hitTest({98, 95}));      // in the implicit tail's triangle
    EXPECT_FALSE(layer->hitTest({10, 95}));     // in the strip beside it
    // Turned callouts are tested in their own frame.
    fields.rotation = std::numbers::pi / 2;
    auto turned = callout(fields);
    // Turned back about the centre (100, 50), this point lands at (170, 50), inside the body, and
    // the next one at (100, -40), outside. Without the turn both answers would be reversed.
    EXPECT_TRUE(turned->hitTest({100, 120}));
    EXPECT_FALSE(turned->hitTest({190, 50}));
}

TEST(CalloutLayerTest, TinyCalloutDrawsNothingButKeepsBoundsAndHits) {
    // A width of 4 is enough to suppress drawing although the height is 40; bounds and hits still
    // use the full rect, so the callout can be found and selected.
    auto fields = calloutFields({10, 10, 4, 40});
    auto layer = callout(fields);
    EXPECT_EQ(test::countNear(test::renderOnWhite(*layer, {60, 60}), Qt::yellow), 0);
    EXPECT_EQ(layer->bounds(), QRectF(10, 10, 4, 40));
    EXPECT_TRUE(layer->hitTest({12, 30}));
}

TEST(CalloutLayerTest, DrawsTailsBodyOutlineAndCentredText) {
    auto fields = calloutFields({20, 20, 200, 100});
    fields.tailStyle = CalloutTailStyle::arrow; // no explicit tails: still the implicit triangle
    fields.text = QStringLiteral("Hi");
    fields.outlineColor = kBlue;
    fields.outlineWidth = 4;
    auto layer = callout(fields);
    const QImage image = test::renderOnWhite(*layer, {260, 160});
    // Implicit tail in the strip below the 84-high body, filled with the body colour and
    // not outlined.
    EXPECT_TRUE(test::isNear(image.pixelColor(118, 116), Qt::yellow, 30));
    EXPECT_TRUE(test::isNear(image.pixelColor(60, 116), Qt::white, 30));
    // The outline runs along the body's edge.
    EXPECT_TRUE(test::isNear(image.pixelColor(20, 60), Qt::blue, 30));
    // y 104 is the body's lower edge and x 120 lies over the tail's base, so blue here also shows
    // that the outline is painted above the tail.
    EXPECT_TRUE(test::isNear(image.pixelColor(120, 104), Qt::blue, 30));
    // The text is centred in the shortened body.
    const QRect ink = test::inkOf(image, Qt::red);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR(ink.center().x(), 120, 3);
    EXPECT_NEAR(ink.center().y(), 20 + 84 / 2.0, 5);
}

TEST(CalloutLayerTest, GradientReplacesTheBodyColour) {
    auto fields = calloutFields({0, 0, 200, 60});
    fields.gradient = GradientFill{kRed, kBlue, 0};
    const QImage image = test::renderOnWhite(*callout(fields), {200, 60});
    // Angle 0 runs from red at the left to blue at the right; the samples sit one pixel in from
    // each end. The fields still carry yellow, so the zero count below shows the gradient covers
    // it completely.
    EXPECT_TRUE(test::isNear(image.pixelColor(1, 30), Qt::red, 20));
    EXPECT_TRUE(test::isNear(image.pixelColor(198, 30), Qt::blue, 20));
    EXPECT_EQ(test::countNear(image, Qt::yellow), 0);
}

TEST(CalloutLayerTest, MovedCopyMovesBodyAndTailsAndStoresNoAutomaticAnchor) {
    auto fields = calloutFields({0, 0, 100, 50});
    fields.tails = {QPointF(10, 90), QPointF(90, 90)};
    fields.tailAnchor = CalloutTailAnchor::automatic;
    auto layer = callout(fields);
    // An automatic anchor is stored as no anchor at all, so code reading the fields has one form
    // to test for.
    EXPECT_FALSE(layer->fields().tailAnchor.has_value());
    // setLocked can be called on a const layer, so the lock is not one of the fields; the moved
    // copy starts unlocked.
    layer->setLocked(true);
    auto moved = std::static_pointer_cast<const CalloutLayer>(layer->offsetBy(5, 7));
    EXPECT_EQ(moved->fields().rect, QRectF(5, 7, 100, 50));
    EXPECT_EQ(moved->fields().tails, (std::vector<QPointF>{{15, 97}, {95, 97}}));
    EXPECT_FALSE(moved->fields().tailAnchor.has_value());
    EXPECT_FALSE(moved->isLocked());
}

} // namespace
} // namespace vesk
