/*
 * Checks the rules between a typed number and a stored one as pure functions, without a widget or
 * a model. Text is parsed, divided by the display scale, clamped and moved to the step grid;
 * stored values travel back as field text or as a slider index. Tables of cases also feed in NaN,
 * infinities and huge numbers, which must neither reach the model nor push an index out of range.
 * A separate table covers the colour comparison.
 */
#include "inspector/ColorMatching.h"
#include "inspector/rows/NumericField.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vesk {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ColorMatching, ComparesColourComponentsWithinAStrictToleranceIgnoringAlpha) {
    struct Case {
        CodableColor a, b;
        bool equal;
    };
    // The tolerance is 0.05 per channel and excludes the limit itself. A NaN in a compared channel
    // makes colours unequal, even to themselves, while a NaN in alpha is ignored like other alpha
    // values.
    const Case cases[] = {
        {{0.95, 0.29, 0.25, 1}, {0.93, 0.27, 0.27, 1}, true},
        {{0.98, 0.27, 0.27, 1}, {0.93, 0.27, 0.27, 1}, false}, // exactly 0.05 apart
        {{0.93, 0.27, 0.27, 0.2}, {0.93, 0.27, 0.27, 1}, true},
        {{1, 1, 1, 1}, {0.97, 0.97, 0.97, 1}, true},
        {{1, 1, 1, 1}, {0.95, 0.95, 0.95, 1}, false},
        {{0.5, 0.5, 0.5, 1}, {0.5, 0.5, 0.56, 1}, false}, // blue alone decides
        {{kNaN, 0.27, 0.27, 1}, {kNaN, 0.27, 0.27, 1}, false},
        {{0.93, 0.27, 0.27, kNaN}, {0.93, 0.27, 0.27, 1}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isNearlyEqual(c.a, c.b), c.equal) << c.a.r << "," << c.a.g << "," << c.a.b << "," << c.a.a;
        EXPECT_EQ(isNearlyEqual(c.b, c.a), c.equal) << "not symmetric";
    }
}

// The numbers after the label width are lower bound, upper bound, step, display scale and
// decimals. Here that is 1 to 30 in steps of 0.5, shown unscaled with one decimal.
NumericRowSpec widthRow() { return {"Width", 72, 1, 30, 0.5, 1, 1, "pt", {}}; }
NumericRowSpec fontSizeRow() { return {"Font Size", 72, 10, 120, 2, 1, 0, "pt", {}}; }
NumericRowSpec opacityRow() { return {"Opacity", 72, 0.1, 1, 0.05, 100, 0, "%", {}}; }
// The scale is a parameter because it decides what the text means: "0.85" at scale 1 and "85" at
// scale 100 both store 0.85.
NumericRowSpec dimRow(double scale) { return {"Dim", 48, 0.2, 0.85, 0.05, scale, 0, "%", {}}; }

TEST(NumericField, FormatsTheStoredValueForTheField) {
    EXPECT_EQ(formatNumericFieldText(3, 1, 1, 1), "3.0");
    EXPECT_EQ(formatNumericFieldText(0.85, 100, 0, 0.1), "85");
    // Halves round away from zero in both directions, so 2.5 shows 3 and -2.5 shows -3.
    EXPECT_EQ(formatNumericFieldText(2.5, 1, 0, 0), "3");
    EXPECT_EQ(formatNumericFieldText(-2.5, 1, 0, -10), "-3");
    EXPECT_EQ(formatNumericFieldText(120, 1, 0, 10), "120");
    EXPECT_EQ(formatNumericFieldText(12345, 1, 0, 10), "12345") << "no grouping";
    // A scale of zero counts as 1; a value from a damaged project shows the lower bound.
    EXPECT_EQ(formatNumericFieldText(7, 0, 0, 1), "7");
    EXPECT_EQ(formatNumericFieldText(kNaN, 1, 1, 1), "1.0");
    // The bound is scaled like other values: 0.1 × 100 shows 10.
    EXPECT_EQ(formatNumericFieldText(-kInf, 100, 0, 0.1), "10");
    EXPECT_FALSE(formatNumericFieldText(1e300, 1, 0, 1).isEmpty());
}

TEST(NumericField, CommitsTypedTextThroughClampAndStepGrid) {
    struct Case {
        NumericRowSpec spec;
        QString text;
        std::optional<double> stored;
    };
    const Case cases[] = {
        {widthRow(), "12,5", 12.5},
        {widthRow(), "12.3", 12.5},
        {widthRow(), "0", 1},
        {widthRow(), " 45 ", 30},
        {fontSizeRow(), "11", 12}, // the half step rounds away from zero
        {opacityRow(), "5", 0.1},
        {opacityRow(), "85", 0.85},
        {dimRow(1), "0.85", 0.85},
        {dimRow(100), "85", 0.85},
        {dimRow(100), "84", 0.85},
    };
    for (const Case& c : cases) {
        const std::optional<double> stored = commitNumericFieldText(c.text, c.spec);
        ASSERT_TRUE(stored.has_value()) << c.text.toStdString();
        EXPECT_NEAR(*stored, *c.stored, 1e-12) << c.text.toStdString();
        // No tolerance here: a grid value computed as 0.2 + 13 × 0.05 can land a rounding error
        // above 0.85, and the stored value must not exceed the bound even by that.
        EXPECT_LE(*stored, c.spec.upper) << c.text.toStdString() << " lands past the upper bound";
    }
}

TEST(NumericField, TextWithoutAUsableNumberChangesNothing) {
    for (const char* text : {"", "   ", "abc", "1,234.5", "0x10", "inf", "-inf", "nan", "1e999", "12pt"})
        EXPECT_FALSE(commitNumericFieldText(QString::fromUtf8(text), widthRow()).has_value()) << text;
    // Committing refuses a scale of zero, where formatting counts it as 1.
    EXPECT_FALSE(commitNumericFieldText("5", 0, 1, 30, 0.5).has_value()) << "display scale 0";
    EXPECT_FALSE(commitNumericFieldText("5", kNaN, 1, 30, 0.5).has_value());
}

TEST(NumericField, SliderIndicesStayInsideTheRangeForAnyValue) {
    const NumericRowSpec dim = dimRow(100);
    // (0.85 − 0.2) / 0.05 = 13 steps, so valid indices run from 0 to 13 inclusive.
    EXPECT_EQ(sliderStepCount(dim), 13);
    EXPECT_LE(valueForSliderIndex(dim, 13), 0.85);
    EXPECT_NEAR(valueForSliderIndex(dim, 13), 0.85, 1e-12);
    const NumericRowSpec width = widthRow();
    // (3 − 1) / 0.5 = 4.
    EXPECT_EQ(sliderIndexForValue(width, 3), 4);
    for (double bad : {1e300, -1e300, kNaN, kInf, -kInf, 45.0})
        EXPECT_GE(sliderIndexForValue(width, bad), 0) << bad;
    EXPECT_EQ(sliderIndexForValue(width, 1e300), sliderStepCount(width));
    EXPECT_EQ(sliderIndexForValue(width, kNaN), 0);
}

TEST(NumericField, UnitColumnAndOptionalFirstValues) {
    EXPECT_EQ(opacityRow().unitColumnWidth(), 14);
    EXPECT_EQ(widthRow().unitColumnWidth(), 18);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ((NumericRowSpec{"Radius", 72, 1, 40, 1, 1, 0, "", {}}).unitColumnWidth(), 0);
    EXPECT_DOUBLE_EQ(stepCornerFirstValue(20), 6);
    EXPECT_DOUBLE_EQ(stepCornerFirstValue(5), 2);
}

} // namespace
} // namespace vesk
