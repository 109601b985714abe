#include "layers/DrawingLayer.h"
#include "layers/LayerGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

using namespace vesk;

namespace {

// A layer of no known kind with a fixed rectangle: the base rules apply to it.
class BoxLayer : public DrawingLayer {
public:
    explicit BoxLayer(QRectF box) : DrawingLayer(ToolKind::crop, {ShadowStyle::hard, 0.5}), m_box(box) {}
    QRectF bounds() const override { return m_box; }

private:
    QRectF m_box;
};

} // namespace

TEST(LayerGeometry, ContainmentTakesMinimumEdgesOnly) {
    const QRectF r(10, 20, 30, 40);
    EXPECT_TRUE(rectContains(r, {10, 20}));
    EXPECT_TRUE(rectContains(r, {39.999, 59.999}));
    EXPECT_FALSE(rectContains(r, {40, 30}));
    EXPECT_FALSE(rectContains(r, {20, 60}));
    EXPECT_TRUE(rectContains(QRectF(40, 60, -30, -40), {10, 20})); // read in standard form
    EXPECT_FALSE(rectContains(QRectF(10, 20, 0, 40), {10, 30}));
}

TEST(LayerGeometry, InsetGrowsShrinksAndEmpties) {
    EXPECT_EQ(rectInset(QRectF(10, 10, 20, 20), -4, -4), QRectF(6, 6, 28, 28));
    EXPECT_EQ(rectInset(QRectF(30, 30, -20, -20), 5, 5), QRectF(15, 15, 10, 10));
    EXPECT_EQ(rectInset(QRectF(10, 10, 20, 20), 11, 0), QRectF());
    EXPECT_DOUBLE_EQ(distanceToSegment({5, 5}, {0, 0}, {0, 0}), std::hypot(5, 5));
    EXPECT_DOUBLE_EQ(distanceToSegment({-3, 4}, {0, 0}, {10, 0}), 5);
    EXPECT_DOUBLE_EQ(distanceToSegment({5, 4}, {0, 0}, {10, 0}), 4);
}

TEST(LayerGeometry, WholePixelsRoundOutwardsWithinTheirBounds) {
    const QRect image(0, 0, 100, 80);
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    const std::pair<QRectF, QRect> cases[] = {
        {QRectF(10.5, 5.25, 20, 10), QRect(10, 5, 21, 11)},
        {QRectF(30.5, 15.25, -20, -10), QRect(10, 5, 21, 11)}, // read in standard form
        {QRectF(-0.5, -3, 10, 10), QRect(0, 0, 10, 7)},
        {QRectF(90, 70, 1e12, 1e12), QRect(90, 70, 10, 10)},     // no edge overflows an int
        {QRectF(-inf, 10, inf, 5), QRect()},                     // -inf + inf is not a number
        {QRectF(20, 10, inf, 5), QRect(20, 10, 80, 5)},
        {QRectF(nan, 10, 5, 5), QRect()},
        {QRectF(10.5, 10, 0, 5), QRect()}, // no area
        {QRectF(200, 10, 5, 5), QRect()},  // outside
        {QRectF(100, 10, 5, 5), QRect()},  // touching the edge only
    };
    for (const auto& [rect, pixels] : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3 %4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()).toStdString());
        EXPECT_EQ(wholePixelsWithin(rect, image), pixels);
    }
}

TEST(DrawingLayer, BaseHitTestGrowsTheBoundsByFour) {
    const BoxLayer layer(QRectF(10, 10, 20, 20));
    EXPECT_TRUE(layer.hitTest({6, 15}));   // 4 left of minX
    EXPECT_FALSE(layer.hitTest({34, 15})); // exactly 4 right of maxX
    EXPECT_TRUE(layer.hitTest({33.9, 33.9}));
    EXPECT_FALSE(layer.hitTest({5.9, 15}));

    const DrawingLayer bare(ToolKind::blur, {});
    EXPECT_EQ(bare.bounds(), QRectF());
    EXPECT_TRUE(bare.hitTest({-4, 3.9}));
    EXPECT_FALSE(bare.hitTest({4, 0}));
}

TEST(DrawingLayer, BaseOperationsAndTheLockFlag) {
    const auto layer = std::make_shared<const BoxLayer>(QRectF(0, 0, 5, 5));
    EXPECT_EQ(layer->toolKind(), ToolKind::crop);
    EXPECT_EQ(layer->shadow(), ShadowStyle::hard);
    EXPECT_EQ(layer->opacity(), 0.5);
    EXPECT_EQ(layer->kind(), std::nullopt);
    EXPECT_FALSE(layer->isLocked());
    layer->setLocked(true); // the one thing a shared layer lets change
    EXPECT_TRUE(layer->isLocked());
    EXPECT_EQ(layer->offsetBy(3, 4), layer);                // base: the same object
    EXPECT_EQ(layer->oriented(1, false, {100, 100}), nullptr); // no known kind: cannot follow
}
