/*
 * Checks that a line layer's bounds, hit area, caps and copies follow from its stored fields.
 * line() builds the fields; the tests then either ask the layer directly or draw it on a
 * transparent canvas and probe the alpha of single pixels. A missing cap gets special attention: a
 * solid line of no length still shows a dot, while a dotted line is drawn with butt ends.
 */
#include "LayerPixels.h"

#include "layers/LineLayer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vesk;
using namespace vesk::test;

namespace {

LineLayer::Fields line(QPointF start, QPointF end, double width, std::optional<LineCap> cap = std::nullopt,
                       ArrowLineStyle style = ArrowLineStyle::solid) {
    // The aggregate takes the style before the cap, the reverse of this function's parameters.
    return {start, end, CodableColor{1, 0, 0, 1}, width, style, cap};
}

} // namespace

TEST(LineLayer, BoundsGrowByHalfTheWidthCapAndShadow) {
    const struct {
        const char* name;
        LineLayer::Fields fields;
        ShadowStyle shadow;
        // Growth on each side: 5 is half the width of 10, a square cap's corner reaches 5 *
        // sqrt(2) on a slanted line, and either shadow adds 6.
        double growth;
    } cases[] = {
        {"square cap, soft shadow", line({10, 20}, {110, 70}, 10, LineCap::square), ShadowStyle::soft, 5 * std::sqrt(2.0) + 6},
        {"absent cap, soft shadow", line({10, 20}, {110, 70}, 10), ShadowStyle::soft, 11},
        {"round cap, hard shadow", line({110, 70}, {10, 20}, 10, LineCap::round), ShadowStyle::hard, 11},
        {"butt cap, no shadow", line({10, 20}, {110, 70}, 10, LineCap::butt), ShadowStyle::none, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The round-cap case has its ends swapped and must still give a box starting from (10,
        // 20).
        const QRectF b = LineLayer(c.fields, {c.shadow, 1}).bounds();
        EXPECT_NEAR(b.x(), 10 - c.growth, 1e-12);
        EXPECT_NEAR(b.y(), 20 - c.growth, 1e-12);
        EXPECT_NEAR(b.width(), 100 + 2 * c.growth, 1e-12);
        EXPECT_NEAR(b.height(), 50 + 2 * c.growth, 1e-12);
    }
    EXPECT_EQ(LineLayer(line({5, 5}, {5, 5}, 4)).bounds(), QRectF(3, 3, 4, 4));
}

TEST(LineLayer, HitToleranceIsTwiceTheWidthAtLeastEight) {
    // Twice the width is only 4 here, so the floor of 8 applies. The limit itself already misses.
    const LineLayer thin(line({0, 0}, {100, 0}, 2));
    EXPECT_TRUE(thin.hitTest({50, 7.9}));
    EXPECT_FALSE(thin.hitTest({50, 8}));
    EXPECT_TRUE(thin.hitTest({-7.9, 0}));
    const LineLayer wide(line({0, 0}, {100, 0}, 10));
    EXPECT_TRUE(wide.hitTest({50, 19.9}));
    EXPECT_FALSE(wide.hitTest({50, 20}));
    // Without a direction, the distance is measured to the point: 5 + 8 = 13 is the first miss.
    const LineLayer dot(line({5, 5}, {5, 5}, 2));
    EXPECT_TRUE(dot.hitTest({5, 12.9}));
    EXPECT_FALSE(dot.hitTest({5, 13}));
}

// Dots of length 2 with butt caps; a round cap lengthens each by half the width.
TEST(LineLayer, DottedLineCapsFollowTheStoredCap) {
    const auto dotted = [](std::optional<LineCap> cap) {
        // Dots cover x 4 to 6 and 10 to 12, so pixels 3 and 7 lie in gaps. At y 10.5 a width of 2
        // fills row 10 completely.
        return drawn(LineLayer(line({4, 10.5}, {60, 10.5}, 2, cap, ArrowLineStyle::dotted)), 70, 20);
    };
    const QImage butt = dotted(std::nullopt);
    EXPECT_GT(alphaAt(butt, 4, 10), 200);
    EXPECT_EQ(alphaAt(butt, 3, 10), 0);
    EXPECT_EQ(alphaAt(butt, 7, 10), 0);
    EXPECT_GT(alphaAt(butt, 10, 10), 200);
    const QImage round = dotted(LineCap::round);
    EXPECT_GT(alphaAt(round, 3, 10), 100);
}

TEST(LineLayer, ZeroLengthLineIsADotOnlyWithACap) {
    EXPECT_GT(alphaAt(drawn(LineLayer(line({20, 20}, {20, 20}, 10)), 40, 40), 20, 20), 200);
    EXPECT_GT(alphaAt(drawn(LineLayer(line({20, 20}, {20, 20}, 10, LineCap::square)), 40, 40), 17, 17), 200);
    EXPECT_EQ(coveredPixels(drawn(LineLayer(line({20, 20}, {20, 20}, 10, LineCap::butt)), 40, 40)), 0);
}

TEST(LineLayer, MovedCopyKeepsStyleAndUnlocks) {
    const auto layer = LineLayer::make(line({1, 2}, {3, 4}, 5, LineCap::square, ArrowLineStyle::dashed),
                                       {ShadowStyle::hard, 0.25});
    layer->setLocked(true);
    const auto moved = std::dynamic_pointer_cast<const LineLayer>(layer->offsetBy(10, -1));
    ASSERT_TRUE(moved);
    EXPECT_FALSE(moved->isLocked());
    EXPECT_EQ(moved->fields().start, QPointF(11, 1));
    EXPECT_EQ(moved->fields().end, QPointF(13, 3));
    EXPECT_EQ(moved->fields().lineCap, LineCap::square);
    EXPECT_EQ(moved->fields().lineStyle, ArrowLineStyle::dashed);
    EXPECT_EQ(moved->shadow(), ShadowStyle::hard);
    EXPECT_EQ(moved->opacity(), 0.25);
    EXPECT_EQ(moved->toolKind(), ToolKind::line);
}
