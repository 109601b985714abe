#include "layers/ArrowPolygon.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

struct PolygonCase {
    const char* name;
    QPointF start, end;
    double width;
    std::array<QPointF, 7> expected;
};

void expectNear(QPointF actual, QPointF expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
}

} // namespace

TEST(ArrowPolygon, SevenPointsAlongTheArrow) {
    // Along +x the side vector (u.y, -u.x) points up (negative y): side A is above.
    const PolygonCase cases[] = {
        // L 100, w 4: head min(72, max(10.4, 14)) = 14; base max(2.2, 100 - 12.124…) ; neck
        // min(max(89.08, base), 99); wing max(2.7, 7) = 7.
        {"long", {0, 0}, {100, 0}, 4,
         {QPointF(0, -2), QPointF(89.08, -2), QPointF(100 - 0.8660254037844387 * 14, -7), QPointF(100, 0),
          QPointF(100 - 0.8660254037844387 * 14, 7), QPointF(89.08, 2), QPointF(0, 2)}},
        // L 10, w 4: head min(7.2, 14) = 7.2; base max(2.2, 10 - 6.235…) = 3.764…; neck
        // min(max(4.384, 3.764…), 9) = 4.384; wing max(2.7, 3.6) = 3.6.
        {"short", {0, 0}, {0, 10}, 4,
         {QPointF(2, 0), QPointF(2, 4.384), QPointF(3.6, 10 - 0.8660254037844387 * 7.2), QPointF(0, 10),
          QPointF(-3.6, 10 - 0.8660254037844387 * 7.2), QPointF(-2, 4.384), QPointF(-2, 0)}},
        // Wide and short: the base is held at 0.55 w and the neck one unit short of the tip.
        {"wide", {0, 0}, {3, 0}, 10,
         {QPointF(0, -5), QPointF(2, -5), QPointF(5.5, -6.75), QPointF(3, 0), QPointF(5.5, 6.75), QPointF(2, 5),
          QPointF(0, 5)}},
    };
    for (const PolygonCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto polygon = makeArrowPolygon(c.start, c.end, c.width);
        ASSERT_TRUE(polygon);
        for (std::size_t i = 0; i < 7; ++i)
            expectNear((*polygon)[i], c.expected[i]);
    }
}

TEST(ArrowPolygon, AbsentForHalfAUnitOrLess) {
    EXPECT_FALSE(makeArrowPolygon({1, 1}, {1.5, 1}, 4));
    EXPECT_FALSE(makeArrowPolygon({1, 1}, {1, 1}, 4));
    EXPECT_TRUE(makeArrowPolygon({1, 1}, {1.5001, 1}, 4));
}
