/*
 * Pins the values by which styles, colours and gradients are stored, named and painted: raw
 * strings, display names, shadow numbers, dash patterns, line caps, colour JSON and the line a
 * gradient runs along. The tests share no state and can run in any order. Nearly all comparisons
 * are exact, so a changed string or preset fails here; tolerances appear only where a colour
 * passes through QColor or an angle through trigonometry.
 */
#include "layers/ArrowLayer.h"
#include "layers/CodableColor.h"
#include "layers/GradientFill.h"
#include "layers/ShadowStyle.h"
#include "layers/StrokeStyle.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using namespace vesk;

TEST(StyleVocabulary, RawValuesAreExactAndInOrder) {
    EXPECT_EQ(ShadowStyles::allCases(), (std::array{ShadowStyle::none, ShadowStyle::soft, ShadowStyle::hard}));
    EXPECT_EQ(ShadowStyles::toRaw(ShadowStyle::soft), "soft");
    EXPECT_EQ(ShadowStyles::fromRaw(u"hard"), ShadowStyle::hard);
    // Matching is case sensitive and has no default: a spelling that is not exactly a raw value
    // gives nullopt, and the caller must decide what to use instead.
    EXPECT_EQ(ShadowStyles::fromRaw(u"Hard"), std::nullopt);

    EXPECT_EQ(ArrowLineStyles::fromRaw(u"dotted"), ArrowLineStyle::dotted);
    EXPECT_EQ(ArrowLineStyles::fromRaw(u"Solid"), std::nullopt);
    EXPECT_EQ(LineCaps::fromRaw(u"square"), LineCap::square);
    EXPECT_EQ(LineCaps::fromRaw(u"flat"), std::nullopt);
    EXPECT_EQ(LineJoins::fromRaw(u"bevel"), LineJoin::bevel);
    EXPECT_EQ(LineJoins::fromRaw(u"mitre"), std::nullopt);
    EXPECT_EQ(ArrowHeadStyles::fromRaw(u"both"), ArrowHeadStyle::both);
    EXPECT_EQ(ArrowHeadStyles::fromRaw(u"left"), std::nullopt);
    // Goes through allCases, so a head style added there is also checked for a raw value that
    // reads back as itself.
    for (auto style : ArrowHeadStyles::allCases())
        EXPECT_EQ(ArrowHeadStyles::fromRaw(ArrowHeadStyles::toRaw(style)), style);
}

TEST(StyleVocabulary, DisplayNamesAndShadowPresets) {
    EXPECT_EQ(ShadowStyles::displayName(ShadowStyle::none), "No Shadow");
    EXPECT_EQ(ArrowLineStyles::displayName(ArrowLineStyle::dashed), "Dashed");
    // No shadow means no parameters at all rather than zeros, so the result must be tested before
    // it is dereferenced for an arbitrary style.
    EXPECT_EQ(ShadowStyles::params(ShadowStyle::none), std::nullopt);
    const ShadowParams soft = *ShadowStyles::params(ShadowStyle::soft);
    EXPECT_EQ(soft.alpha, 0.30);
    EXPECT_EQ(soft.offset, QPointF(2, -4));
    EXPECT_EQ(soft.blur, 8);
    const ShadowParams hard = *ShadowStyles::params(ShadowStyle::hard);
    EXPECT_EQ(hard.alpha, 0.45);
    EXPECT_EQ(hard.offset, QPointF(2, -3));
    EXPECT_EQ(hard.blur, 1);
}

TEST(StyleVocabulary, DashPatternsAndCapResolution) {
    EXPECT_EQ(ArrowLineStyles::dashPattern(ArrowLineStyle::solid), std::nullopt);
    EXPECT_EQ(ArrowLineStyles::dashPattern(ArrowLineStyle::dashed), (DashPattern{8, 5}));
    EXPECT_EQ(ArrowLineStyles::dashPattern(ArrowLineStyle::dotted), (DashPattern{2, 4}));
    // An unset cap follows the line style. Round or square caps lengthen each dash by half the
    // stroke width at both ends and would eat into the gaps, so broken lines get butt; a cap that
    // was set wins even on a dotted line.
    EXPECT_EQ(LineCaps::resolved(std::nullopt, ArrowLineStyle::solid), LineCap::round);
    EXPECT_EQ(LineCaps::resolved(std::nullopt, ArrowLineStyle::dashed), LineCap::butt);
    EXPECT_EQ(LineCaps::resolved(std::nullopt, ArrowLineStyle::dotted), LineCap::butt);
    EXPECT_EQ(LineCaps::resolved(LineCap::square, ArrowLineStyle::dotted), LineCap::square);
}

TEST(CodableColor, EqualityIsNumericAndHashIgnoresTheZeroSign) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const CodableColor withNan{nan, 0, 0, 1};
    // Calls the operator directly. NaN is unequal to itself, so a colour holding one never equals
    // even its own copy.
    EXPECT_FALSE(withNan == withNan);
    EXPECT_EQ((CodableColor{-0.0, 0.5, 1, 1}), (CodableColor{0.0, 0.5, 1, 1}));
    // Equal values must hash alike. The two zeros differ in their sign bit, so a hash over the raw
    // bits would break this rule.
    EXPECT_EQ(hashValue(CodableColor{-0.0, 0.5, 1, 1}), hashValue(CodableColor{0.0, 0.5, 1, 1}));
    // The same numbers in other channels: the hash must depend on the position, not just on the
    // set of values.
    EXPECT_NE(hashValue(CodableColor{0.5, 0, 0, 1}), hashValue(CodableColor{0, 0.5, 0, 1}));
}

TEST(CodableColor, JsonKeepsOutOfRangeValuesAndNeedsAllFourNumbers) {
    const CodableColor odd{1.5, -0.25, 0.1, 2};
    // Goes through text and back, so it also shows that the doubles survive printing. Clamping on
    // the way would turn 1.5 into 1 and fail the comparison.
    const auto back = codableColorFromJson(nlohmann::json::parse(toJson(odd).dump()));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, odd);

    // Unknown keys are passed over, whatever their type.
    EXPECT_EQ(codableColorFromJson(nlohmann::json::parse(R"({"r":1,"g":0,"b":0,"a":1,"x":"y"})")),
              (CodableColor{1, 0, 0, 1}));
    // In turn a missing number, a string, a null, a boolean and an array. One bad channel rejects
    // the whole colour; nothing is filled in.
    for (const char* bad : {R"({"r":1,"g":0,"b":0})", R"({"r":1,"g":0,"b":"0","a":1})",
                            R"({"r":1,"g":0,"b":0,"a":null})", R"({"r":true,"g":0,"b":0,"a":1})", "[1,0,0,1]"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(codableColorFromJson(nlohmann::json::parse(bad)), std::nullopt);
    }
}

TEST(CodableColor, PaintsClampedAndReadsOtherModelsAsSrgb) {
    // Clamping happens on the way to the painter and not in storage: 1.5 becomes 1, -0.25 and NaN
    // become 0, and an alpha of 2 becomes 1.
    EXPECT_EQ((CodableColor{1.5, -0.25, std::numeric_limits<double>::quiet_NaN(), 2}).toQColor(),
              QColor::fromRgbF(1, 0, 0, 1));
    // Hue 0 at full saturation and value is pure red. QColor keeps 16 bits per channel, hence a
    // tolerance instead of equality.
    const CodableColor fromHsv = CodableColor::fromQColor(QColor::fromHsvF(0, 1, 1));
    EXPECT_NEAR(fromHsv.r, 1, 1e-4);
    EXPECT_NEAR(fromHsv.g, 0, 1e-4);
    EXPECT_NEAR(fromHsv.b, 0, 1e-4);
    EXPECT_NEAR(fromHsv.a, 1, 1e-4);
}

TEST(GradientFill, EqualityIsExact) {
    const GradientFill a{{1, 0, 0, 1}, {0, 0, 1, 1}, std::numbers::pi};
    GradientFill b = a;
    EXPECT_EQ(a, b);
    // A half turn either way points in the same direction, yet the fills differ: angles are
    // compared as plain numbers and not reduced to one turn.
    b.angle = -std::numbers::pi;
    EXPECT_NE(a, b);
    b = a;
    b.endColor.b = 0.9999;
    EXPECT_NE(a, b);
}

TEST(GradientFill, LineRunsThroughTheCentreAlongTheAngle) {
    // A rectangle with no height still spreads the line over its full width.
    const QLineF flat = GradientFill{{}, {}, 0}.lineFor(QRectF(10, 5, 200, 0));
    // The line is as long as the rectangle's diagonal, here 200 with no height, and goes 100 to
    // each side of the centre (110, 5).
    EXPECT_DOUBLE_EQ(flat.p1().x(), 10);
    EXPECT_DOUBLE_EQ(flat.p2().x(), 210);
    EXPECT_DOUBLE_EQ(flat.p1().y(), 5);

    // The sides 60 and 80 give a diagonal of 100 round the centre (30, 40), so y runs from -10 to
    // 90 and the ends lie outside the rectangle. The cosine of this angle is not exactly 0 in
    // doubles, hence the tolerances.
    const QLineF down = GradientFill{{}, {}, std::numbers::pi / 2}.lineFor(QRectF(0, 0, 60, 80));
    EXPECT_NEAR(down.p1().x(), 30, 1e-9);
    EXPECT_NEAR(down.p1().y(), -10, 1e-9); // half the diagonal (50) from the centre
    EXPECT_NEAR(down.p2().y(), 90, 1e-9);
}

TEST(GradientFill, DefaultIsBlueToPurpleDownward) {
    const GradientFill g = GradientFill::defaultGradient();
    // The .0 keeps the division in floating point; 122 / 255 in integers would be 0.
    EXPECT_EQ(g.startColor, (CodableColor{0, 122.0 / 255, 1, 1}));
    EXPECT_EQ(g.endColor, (CodableColor{175.0 / 255, 82.0 / 255, 222.0 / 255, 1}));
    EXPECT_EQ(g.angle, 1.5707963267948966);
}
