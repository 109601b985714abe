/*
 * Fixes how snapshots are compared, hashed and reduced to a packed colour. Equality is tolerant
 * for numbers and exact for everything else, and the hash has to respect that: two snapshots that
 * compare equal must hash alike even when their numbers differ a little. Components that are not
 * finite get their own checks, because they break the usual arithmetic in both comparison and
 * packing.
 */
#include "editor/ToolStyleSnapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace vesk;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The change is applied to a copy of a common base, and equal says whether the copy must still
// match that base.
struct ToleranceCase {
    const char* name;
    std::function<void(ToolStyleSnapshot&)> change;
    bool equal;
};

} // namespace

TEST(ToolStyleSnapshot, ComparesWithinTheTolerancesOfEachField) {
    // Sizes and widths match below a difference of 0.5, opacity and alpha within about 0.05, head
    // scales within about 0.1, and red, green and blue within about 0.02. Enums, flags and strings
    // match exactly, even in letter case. The size limit is exclusive: 10.5 − 10 is exactly 0.5 in
    // floating point and counts as different.
    const ToleranceCase cases[] = {
        {"width 10.49", [](auto& s) { s.strokeWidth = 10.49; }, true},
        {"width 10.5", [](auto& s) { s.strokeWidth = 10.5; }, false},
        {"font size 17.6", [](auto& s) { s.fontSize = 17.6; }, true},
        {"font size 17.4", [](auto& s) { s.fontSize = 17.4; }, false},
        {"head size 12.4", [](auto& s) { s.arrowHeadSize = 12.4; }, true},
        {"block size 14.6", [](auto& s) { s.mosaicBlockSize = 14.6; }, false},
        {"blur radius 10.3", [](auto& s) { s.blurRadius = 10.3; }, true},
        {"stamp size 40.5", [](auto& s) { s.stampSize = 40.5; }, false},
        {"opacity 0.96", [](auto& s) { s.opacity = 0.96; }, true},
        {"opacity 0.94", [](auto& s) { s.opacity = 0.94; }, false},
        {"start size 1.09", [](auto& s) { s.arrowStartSize = 1.09; }, true},
        {"start size 1.1", [](auto& s) { s.arrowStartSize = 1.1; }, false},
        {"end size 0.95", [](auto& s) { s.arrowEndSize = 0.95; }, true},
        {"end size 0.85", [](auto& s) { s.arrowEndSize = 0.85; }, false},
        {"red 0.019 off", [](auto& s) { s.color.r = 0.019; }, true},
        {"red 0.021 off", [](auto& s) { s.color.r = 0.021; }, false},
        {"alpha 0.049 off", [](auto& s) { s.color.a = 0.951; }, true},
        {"alpha 0.051 off", [](auto& s) { s.color.a = 0.949; }, false},
        {"solid colour blue 0.03 off", [](auto& s) { s.mosaicSolidColor.b = 0.03; }, false},
        {"outline colour green 0.01 off", [](auto& s) { s.textOutlineColor.g = 0.99; }, true},
        {"head style", [](auto& s) { s.arrowHeadStyle = ArrowHeadStyle::both; }, false},
        {"line style", [](auto& s) { s.arrowLineStyle = ArrowLineStyle::dashed; }, false},
        {"mosaic style", [](auto& s) { s.mosaicStyle = MosaicStyle::solid; }, false},
        {"mosaic shape", [](auto& s) { s.mosaicShape = MosaicShape::ellipse; }, false},
        {"shadow", [](auto& s) { s.shadow = ShadowStyle::hard; }, false},
        {"font weight", [](auto& s) { s.textFontWeight = TextFontWeight::heavy; }, false},
        {"smoothing", [](auto& s) { s.penSmoothCurves = false; }, false},
        {"head outline", [](auto& s) { s.arrowHeadOutline = true; }, false},
        {"underline", [](auto& s) { s.textUnderline = true; }, false},
        {"strike", [](auto& s) { s.textStrike = true; }, false},
        {"symbol", [](auto& s) { s.stampSymbol = QStringLiteral("star"); }, false},
        {"family", [](auto& s) { s.textFontFamily = QStringLiteral("Serif"); }, false},
        {"alignment", [](auto& s) { s.textAlign = QStringLiteral("Left"); }, false},
    };
    ToolStyleSnapshot base;
    // Only the width is set here. The other cases measure from a snapshot's default values, for
    // example 17.6 and 17.4 from a font size near 18, so changing a default moves their limits.
    base.strokeWidth = 10;
    for (const ToleranceCase& c : cases) {
        SCOPED_TRACE(c.name);
        ToolStyleSnapshot other = base;
        c.change(other);
        EXPECT_EQ(base == other, c.equal);
        // Checked in both directions, because a tolerance taken relative to one side could make
        // the result depend on the order.
        EXPECT_EQ(other == base, c.equal);
    }
}

TEST(ToolStyleSnapshot, ColourThatIsNotANumberEqualsNothingNotEvenItself) {
    ToolStyleSnapshot s;
    s.color = {kNaN, 0, 0, 1};
    // A difference with NaN is NaN and lies within no tolerance. Equality is therefore not
    // reflexive, and a search by == cannot find such a style again.
    EXPECT_FALSE(s == s);
    // Two equal infinities fail as well, since infinity minus infinity is NaN.
    EXPECT_FALSE(colorsNearlyEqual({0, 0, std::numeric_limits<double>::infinity(), 1},
                                   {0, 0, std::numeric_limits<double>::infinity(), 1}));
}

TEST(ToolStyleSnapshot, PackedColourIsTwentyFourBitsForEveryColour) {
    // Half of 255 is 127.5 and becomes 0x7F, so components are cut off, not rounded up to 0x80.
    EXPECT_EQ(packedRGB({1, 0.5, 0, 1}), 0xFF7F00);
    // The alpha of 0 has no effect; only the three colour components are packed.
    EXPECT_EQ(packedRGB({0.2, 0.4, 0.6, 0}), (51 << 16) | (102 << 8) | 153);
    // Out of range, infinite and not-a-number components land in 0…255 instead of
    // spilling into the neighbouring byte or converting out of range.
    EXPECT_EQ(packedRGB({1.5, -0.2, 0, 1}), 0xFF0000);
    // NaN and negative infinity become 0, positive infinity becomes 255.
    EXPECT_EQ(packedRGB({kNaN, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 1}),
              0x00FF00);
}

TEST(ToolStyleSnapshot, SnapshotsThatCompareEqualHashAlike) {
    // Equal within the tolerances, yet on either side of a whole width, a whole font size
    // and a step of the packed colour.
    ToolStyleSnapshot a;
    // Cut to whole numbers, the widths give 9 and 10, the font sizes 17 and 18, and the packed
    // reds 127 and 130. A hash built from any of these would separate two equal snapshots.
    a.strokeWidth = 9.9;
    a.fontSize = 17.8;
    a.color = {0.5, 0.5, 0.5, 1};
    ToolStyleSnapshot b = a;
    b.strokeWidth = 10.2;
    b.fontSize = 18.1;
    b.color = {0.51, 0.5, 0.5, 1};
    // Asserted first, because equal hashes are only required when the snapshots really compare
    // equal.
    ASSERT_TRUE(a == b);
    EXPECT_EQ(hashValue(a), hashValue(b));
    // Fields compared exactly still tell styles apart.
    b.arrowHeadStyle = ArrowHeadStyle::both;
    EXPECT_NE(hashValue(a), hashValue(b));
}
