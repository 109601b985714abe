/*
 * Checks numbered step badges: the text of the label in each numbering sequence, the font size
 * that fits it, and the geometry, hits and drawing of the four badge shapes. The label is derived
 * from number and sequence, and its length then sets the font size. Geometry tests read frames and
 * bounds straight from the layer, while drawing tests render it on white and look for the distinct
 * colours of badge, label and outline. Moved or turned badges are new layers whose centre follows
 * the canvas.
 */
#include "InkProbe.h"
#include "layers/LayerOrientation.h"
#include "layers/StepLayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vesk {
namespace {

// The badge is centred at (50, 50) with radius 20, so its frame runs from 30 to 70. Blue, white
// and red keep badge, text and outline apart in the rendered pixels.
StepLayer::Fields stepFields(StepShape shape = StepShape::circle, double radius = 20) {
    StepLayer::Fields f;
    f.center = QPointF(50, 50);
    f.radius = radius;
    f.shape = shape;
    f.color = {0, 0, 1, 1};
    f.textColor = {1, 1, 1, 1};
    f.outlineColor = {1, 0, 0, 1};
    f.fontFamily = QStringLiteral("DejaVu Sans");
    return f;
}

// One row of the table: a number, the sequence to write it in and the expected text.
struct LabelCase {
    std::int64_t number;
    StepSequence sequence;
    const char* label;
};

class StepLabelTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(StepLabelTest, Label) {
    const LabelCase c = GetParam();
    EXPECT_EQ(StepSequences::label(c.number, c.sequence), QString::fromLatin1(c.label));
}

// Letters count without a zero digit: Z is 26, AA is 26 + 1 = 27, ZZ is 26 * 26 + 26 = 702, and
// 703 needs a third letter. Numbers that a sequence cannot write, such as 0, negatives or Roman
// 4000, come out as plain digits. The largest 64-bit value makes sure that the letter loop neither
// overflows nor stops early.
INSTANTIATE_TEST_SUITE_P(
    Table, StepLabelTest,
    ::testing::Values(LabelCase{1, StepSequence::numeric, "1"}, LabelCase{27, StepSequence::numeric, "27"},
                      LabelCase{0, StepSequence::upperLetter, "0"}, LabelCase{-3, StepSequence::upperRoman, "-3"},
                      LabelCase{-3, StepSequence::lowerLetter, "-3"}, LabelCase{1, StepSequence::upperLetter, "A"},
                      LabelCase{26, StepSequence::upperLetter, "Z"}, LabelCase{27, StepSequence::upperLetter, "AA"},
                      LabelCase{52, StepSequence::upperLetter, "AZ"}, LabelCase{53, StepSequence::upperLetter, "BA"},
                      LabelCase{702, StepSequence::upperLetter, "ZZ"}, LabelCase{703, StepSequence::upperLetter, "AAA"},
                      LabelCase{703, StepSequence::lowerLetter, "aaa"}, LabelCase{4, StepSequence::upperRoman, "IV"},
                      LabelCase{27, StepSequence::upperRoman, "XXVII"},
                      LabelCase{1994, StepSequence::upperRoman, "MCMXCIV"},
                      LabelCase{1994, StepSequence::lowerRoman, "mcmxciv"},
                      LabelCase{3999, StepSequence::upperRoman, "MMMCMXCIX"},
                      LabelCase{4000, StepSequence::upperRoman, "4000"},
                      LabelCase{std::numeric_limits<std::int64_t>::max(), StepSequence::upperLetter,
                                "CRPXNLSKVLJFHG"}));

// Called directly, the letter conversion has no digits to fall back on; the plain "0" in the table
// comes from label.
TEST(StepLayerTest, LetterLabelOfNothingIsEmpty) { EXPECT_EQ(StepSequences::letterLabel(0, true), QString()); }

TEST(StepLayerTest, LabelFontShrinksWithTheLabelLength) {
    // The factor drops by 0.18 for each extra character and stops at 0.55: four characters would
    // otherwise give 0.46. The last row, 18 as XVIII, shows that the length of the label counts
    // and not that of the number.
    const struct {
        std::int64_t number;
        StepSequence sequence;
        double factor;
    } cases[] = {{1, StepSequence::upperLetter, 1.0}, {12, StepSequence::numeric, 0.82},
                 {123, StepSequence::numeric, 0.64}, {1000, StepSequence::numeric, 0.55},
                 {18, StepSequence::upperRoman, 0.55}};
    for (const auto& c : cases) {
        auto fields = stepFields();
        fields.number = c.number;
        fields.sequence = c.sequence;
        auto layer = StepLayer::make(fields);
        EXPECT_NEAR(layer->labelFontSize(), 20 * c.factor, 1e-12) << c.number;
        EXPECT_FALSE(layer->labelFont().font.italic());
    }
}

TEST(StepLayerTest, NegativeOrMissingOutlineWidthIsStoredAsNone) {
    // Neither value may reach the bounds or the pen: a negative width would shrink the box, and
    // NaN would spoil its coordinates.
    for (double width : {-3.0, std::nan("")}) {
        auto fields = stepFields();
        fields.outlineWidth = width;
        auto layer = StepLayer::make(fields);
        EXPECT_EQ(layer->fields().outlineWidth, 0);
        EXPECT_EQ(layer->bounds(), QRectF(30, 30, 40, 40));
        EXPECT_EQ(test::countNear(test::renderOnWhite(*layer, {100, 100}), Qt::red), 0);
    }
}

TEST(StepLayerTest, BoundsAndFramesOfTheShapes) {
    auto fields = stepFields(StepShape::teardrop);
    fields.outlineWidth = 4;
    auto teardrop = StepLayer::make(fields, {ShadowStyle::soft, 1});
    // The point of the teardrop adds 7 on the right of the round part, which is 40 wide, so the
    // frame is 47 by 40 and not centred on the badge.
    EXPECT_EQ(teardrop->badgeFrame(), QRectF(30, 30, 47, 40));
    // Half the outline, 2, and 6 for the shadow add 8 on each side: 30 - 8 = 22 and 47 + 16 = 63.
    EXPECT_EQ(teardrop->bounds(), QRectF(22, 22, 63, 56));
    EXPECT_EQ(StepLayer::teardropPath({30, 30, 47, 40}).boundingRect(), QRectF(30, 30, 47, 40));

    auto rounded = stepFields(StepShape::roundedSquare, 5);
    // Without a set corner radius it follows the badge radius, but not below 2: radius 20 gives 6,
    // and the same share of 5 would be just 1.5.
    EXPECT_EQ(StepLayer::make(rounded)->roundedCornerRadius(), 2);
    rounded.radius = 20;
    EXPECT_EQ(StepLayer::make(rounded)->roundedCornerRadius(), 6);
    rounded.cornerRadius = 50;
    // A set value is capped at the badge radius, where the square has become a circle; NaN becomes
    // 0.
    EXPECT_EQ(StepLayer::make(rounded)->roundedCornerRadius(), 20);
    rounded.cornerRadius = std::nan("");
    EXPECT_EQ(StepLayer::make(rounded)->roundedCornerRadius(), 0);
}

TEST(StepLayerTest, HitTestsPerShape) {
    // Each shape is tested against its own outline grown by 4. (67.5, 67.5) is 24.7 from the
    // centre and misses the circle's 24, although the square would accept it. For the square, the
    // minimum edge at 26 counts as inside and the maximum edge at 74 does not.
    const struct {
        StepShape shape;
        QPointF point;
        bool hit;
    } cases[] = {
        {StepShape::circle, {74, 50}, true},       // r + 4 from the centre
        {StepShape::circle, {67.5, 67.5}, false},  // inside the frame's corner, beyond r + 4
        {StepShape::square, {26, 26}, true},       // the grown frame's corner
        {StepShape::square, {74, 50}, false},      // its maximum edge is outside
        {StepShape::roundedSquare, {26.5, 26.5}, false},
        {StepShape::roundedSquare, {28, 50}, true},
        {StepShape::teardrop, {80, 50}, true},     // the point reaches 77; grown by 4
        {StepShape::teardrop, {80, 30}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StepLayer::make(stepFields(c.shape))->hitTest(c.point), c.hit)
            << StepShapes::toRaw(c.shape).toStdString() << " " << c.point.x() << "," << c.point.y();
}

TEST(StepLayerTest, DrawsBadgeOutlineAndCentredLabel) {
    auto fields = stepFields(StepShape::teardrop);
    fields.number = 7;
    fields.textColor = {0, 1, 0, 1};
    fields.outlineWidth = 3;
    fields.outlineStyle = ArrowLineStyle::solid;
    const QImage image = test::renderOnWhite(*StepLayer::make(fields), {100, 100});
    // The first point is inside the badge but left of the label. The other two lie on the outline,
    // at the left edge and at the tip of the teardrop.
    EXPECT_TRUE(test::isNear(image.pixelColor(36, 50), Qt::blue, 30));
    EXPECT_TRUE(test::isNear(image.pixelColor(30, 50), Qt::red, 40));
    EXPECT_TRUE(test::isNear(image.pixelColor(77, 50), Qt::red, 60));
    // The label is centred on the round part, not on the whole teardrop.
    const QRect label = test::inkOf(image, Qt::green);
    ASSERT_FALSE(label.isEmpty());
    // The middle of the whole teardrop would be x = 53.5, outside this tolerance of 2.
    EXPECT_NEAR(label.center().x(), 50, 2);
    EXPECT_NEAR(label.center().y(), 50, 3);
    // A rounded square with a corner radius of its own radius is drawn as a circle.
    auto round = stepFields(StepShape::roundedSquare);
    round.cornerRadius = 100;
    auto circle = stepFields(StepShape::circle);
    // The radius of 100 is capped at 20, half the side of 40, and the two images must match pixel
    // for pixel.
    EXPECT_EQ(test::renderOnWhite(*StepLayer::make(round), {100, 100}),
              test::renderOnWhite(*StepLayer::make(circle), {100, 100}));
}

TEST(StepLayerTest, MovesAndOrientationsCarryTheCentreOnly) {
    auto layer = StepLayer::make(stepFields(StepShape::teardrop));
    auto moved = std::static_pointer_cast<const StepLayer>(layer->offsetBy(3, 4));
    EXPECT_EQ(moved->fields().center, QPointF(53, 54));
    const QSizeF canvas(300, 200);
    auto turned = std::static_pointer_cast<const StepLayer>(layer->oriented(1, false, canvas));
    // The new x is the canvas height less the old y, 200 - 50 = 150, and the new y is the old x.
    // The shape has no direction of its own in the fields, so the badge stays upright.
    EXPECT_EQ(turned->fields().center, QPointF(150, 50));
    EXPECT_EQ(turned->fields().shape, StepShape::teardrop);
    // A flip leaves the canvas size as it is, so both calls take the same one: x goes from 50 to
    // 250 and back.
    LayerPtr back = layer->oriented(0, true, canvas)->oriented(0, true, canvas);
    EXPECT_EQ(std::static_pointer_cast<const StepLayer>(back)->fields().center, QPointF(50, 50));
}

} // namespace
} // namespace vesk
