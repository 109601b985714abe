// The formatting and colour rules the effects panel's sections share.
#include "video/effects/model/PanelFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace vesk {
namespace {

// Seconds are cut to whole numbers and split by 60 with no hour part: 3725.4 becomes 3725, which
// is 62 × 60 + 5, so "62:05". NaN, infinity and 1e30 have no 64-bit integer value and must give
// "0:00", while 9.2e18 lies just under the signed 64-bit limit of about 9.22e18 and must still
// print in full.
TEST(PanelFunctions, MinutesAndSecondsTruncateAndNeverWrapIntoHours) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "0:00"},      {59.99, "0:59"},
        {60, "1:00"},     {3725.4, "62:05"},
        {std::nan(""), "0:00"}, {std::numeric_limits<double>::infinity(), "0:00"},
        {1e30, "0:00"},   {9.2e18, "153333333333333333:20"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatMinutesSeconds(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

// A channel is scaled by 255 and rounded, so 0.5 gives 127.5, then 128, which is 80 in hex.
// Clamping has to cope with huge values too: 1e300 ends as FF and -1e300 as 00, and NaN counts as
// 00.
TEST(PanelFunctions, HexCodesRoundHalfAwayAndClamp) {
    const struct {
        CodableColor color;
        const char* hex;
    } cases[] = {
        {{1, 0.5, 0, 1}, "#FF8000"},       // 127.5 goes up
        {{0.5, 0.5, 0.5, 0.2}, "#808080"}, // alpha is not written
        {{1.7, -0.3, 2, 1}, "#FF00FF"},    // a hand-edited colour outside 0…1
        {{std::nan(""), 1e300, -1e300, 1}, "#00FF00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hexString(c.color), QString::fromLatin1(c.hex));
}

TEST(PanelFunctions, EveryCodeSurvivesTheRoundTripExactly) {
    // Returns a gtest AssertionResult instead of asserting inside, so that ASSERT_TRUE stops the
    // test at the first bad code and prints which code it was and how it failed.
    const auto check = [](int r, int g, int b) {
        const QString code = QStringLiteral("#%1%2%3")
                                 .arg(r, 2, 16, QLatin1Char('0'))
                                 .arg(g, 2, 16, QLatin1Char('0'))
                                 .arg(b, 2, 16, QLatin1Char('0'))
                                 .toUpper();
        const std::optional<CodableColor> color = colorFromHex(code);
        if (!color)
            return ::testing::AssertionFailure() << code.toStdString() << " refused";
        // The parsed channel has to be the double r / 255.0 itself. A value kept in single
        // precision would be off by around 1e-8 and fail here, even though it would still print as
        // the right hex code below.
        if (std::abs(color->r - r / 255.0) > 1e-12 || std::abs(color->g - g / 255.0) > 1e-12 ||
            std::abs(color->b - b / 255.0) > 1e-12 || color->a != 1)
            return ::testing::AssertionFailure() << code.toStdString() << " stored inexactly";
        if (hexString(*color) != code)
            return ::testing::AssertionFailure() << code.toStdString() << " came back as "
                                                 << hexString(*color).toStdString();
        return ::testing::AssertionSuccess();
    };
    // Runs each channel through its 256 values with the other two at zero, so a channel that lands
    // in another's place shows up at once.
    for (int k = 0; k < 256; ++k) {
        ASSERT_TRUE(check(k, 0, 0));
        ASSERT_TRUE(check(0, k, 0));
        ASSERT_TRUE(check(0, 0, k));
    }
    // The fixed seed repeats the same colours on each run, which keeps a failure reproducible. The
    // 100000 draws sample mixed colours, since all 16.7 million would take far longer.
    std::mt19937 random(54);
    std::uniform_int_distribution<int> channel(0, 255);
    for (int i = 0; i < 100000; ++i)
        ASSERT_TRUE(check(channel(random), channel(random), channel(random)));
}

TEST(PanelFunctions, TypedCodesAreTrimmedAndWidenedAndEverythingElseIsRefused) {
    // Four spellings of one colour: surrounding white space goes, the "#" is optional, case is
    // ignored, and a three-digit code doubles each digit, so "abc" widens to "aabbcc".
    for (const QString& text : {QStringLiteral("#abc"), QStringLiteral("abc"), QStringLiteral("  #AbC\n"),
                                QStringLiteral("\t#aabbcc \r\n")}) {
        const std::optional<CodableColor> color = colorFromHex(text);
        ASSERT_TRUE(color.has_value()) << text.toStdString();
        EXPECT_EQ(hexString(*color), QStringLiteral("#AABBCC"));
    }
    // Several of these have a legal length and fail on their characters alone. "+12345" and
    // "-12345" are six characters that a lenient number parser would take, and the last two
    // strings are made of digits in the Unicode sense, so a check with QChar::isDigit would let
    // them in.
    const QString refused[] = {
        QStringLiteral("#12345"),   QStringLiteral("#1234567"), QStringLiteral("#GGGGGG"),
        QStringLiteral("#"),        QString(),                  QStringLiteral("0x123456"),
        QStringLiteral("+12345"),   QStringLiteral("-12345"),   QStringLiteral("##abc"),
        QStringLiteral("12 456"),   QStringLiteral("#abc\n#def"),
        QString::fromUtf8("\xef\xbc\x91\xef\xbc\x92\xef\xbc\x93"),          // full-width 123
        QString::fromUtf8("\xd9\xa1\xd9\xa2\xd9\xa3\xd9\xa4\xd9\xa5\xd9\xa6"), // Arabic-Indic 123456
    };
    for (const QString& text : refused)
        EXPECT_FALSE(colorFromHex(text).has_value()) << text.toStdString();
}

TEST(PanelFunctions, ColoursMatchWithinFourHundredthsPerChannelWhateverTheirAlpha) {
    const CodableColor base{0.5, 0.5, 0.5, 1};
    // The differences of 0.039 pass in both directions, and the alpha of 0 against 1 plays no
    // part.
    EXPECT_TRUE(colorsMatchInSRGB(base, {0.539, 0.461, 0.5, 0}));
    EXPECT_FALSE(colorsMatchInSRGB(base, {0.5, 0.5, 0.54, 1}));
    // A comparison with NaN is false, so the rule must be written so that a NaN channel ends in
    // "no match".
    EXPECT_FALSE(colorsMatchInSRGB(base, {std::nan(""), 0.5, 0.5, 1}));
}

TEST(PanelFunctions, ComponentsClampWhereTheRulesSaySo) {
    EXPECT_EQ(colorFromRGBA({0.5, 2, -1, 1}), (CodableColor{0.5, 1, 0, 1}));
    // The colour's channels pass through; only the alpha is clamped.
    EXPECT_EQ(rgbaComponents({1.2, -0.1, 0.3, 0}, 1.5), (CodableColor{1.2, -0.1, 0.3, 1}));
    EXPECT_EQ(opaqueRGBAComponents({0.1, 0.2, 0.3, 0.4}), (CodableColor{0.1, 0.2, 0.3, 1}));
    AnnotationRegion region;
    // The red of 1.5 has to come back unchanged: this path does not clamp, unlike colorFromRGBA
    // above.
    region.colorRGBA = {1.5, 0, 0, 1};
    EXPECT_EQ(annotationColor(region), (CodableColor{1.5, 0, 0, 1}));
}

} // namespace
} // namespace vesk
