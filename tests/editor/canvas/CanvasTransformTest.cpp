#include "editor/canvas/CanvasTransform.h"

#include <gtest/gtest.h>

using namespace vesk;

// A document smaller than the viewport sits centred: its first visible unit is
// floor((document - visible) / 2), negative; a larger one scrolls by whole pixels.
TEST(CanvasTransform, ScrollAxisCentresSmallDocumentsAndScrollsLargeOnes) {
    struct Case {
        double document, viewport, m;
        int value;
        bool centred;
        int maximum;
        double offset;
    };
    const Case cases[] = {
        {400, 1000, 1, 0, true, 0, -300},           // floor((400 - 1000) / 2)
        {401, 1000, 1, 0, true, 0, -300},           // floor(-299.5) = -300
        {4000, 1000, 0.2375, 0, true, 0, -106 * 0.2375}, // visible 4210.5
        {4000, 1000, 1, 250, false, 3000, 250},
        {4000, 1000, 1, 9999, false, 3000, 3000},   // clamped to the range
        {1000, 1000, 1, 0, false, 0, 0},            // exactly fits: no centring, no scrolling
        {125.3, 1000, 8, 3, false, 3, 3},           // 1002.4 viewport pixels: ceil(2.4)
    };
    for (const Case& c : cases) {
        const ScrollAxis axis{c.document, c.viewport, c.m};
        SCOPED_TRACE(c.document);
        EXPECT_EQ(axis.centred(), c.centred);
        EXPECT_EQ(axis.maximum(), c.maximum);
        EXPECT_DOUBLE_EQ(axis.offset(c.value), c.offset);
    }
}

TEST(CanvasTransform, KeepingAPointUnderTheSamePixel) {
    const ScrollAxis before{5000, 1000, 1};
    // Document point 1234 at viewport x 300, zoomed to 2: the value puts it back there.
    const ScrollAxis after{5000, 1000, 2};
    const int value = after.valueKeeping(1234, 300);
    EXPECT_EQ(value, 2 * 1234 - 300);
    EXPECT_NEAR(1234 * 2 - after.offset(value), 300, 0.5);
    EXPECT_EQ(before.valueKeeping(10, 500), 0);         // cannot scroll before the start
    EXPECT_EQ(before.valueKeeping(4990, 0), before.maximum());
}

TEST(CanvasTransform, MapsBetweenImageDocumentAndViewport) {
    CanvasTransform t;
    t.magnification = 2;
    t.scroll = QPointF(100, -40);
    t.drawOrigin = QPointF(54, 34);
    EXPECT_EQ(t.toViewport(QPointF(0, 0)), QPointF(54 * 2 - 100, 34 * 2 + 40));
    EXPECT_EQ(t.toImage(t.toViewport(QPointF(17.5, -3))), QPointF(17.5, -3));
    EXPECT_EQ(t.imageToViewport().map(QPointF(10, 20)), t.toViewport(QPointF(10, 20)));
    EXPECT_EQ(t.viewportToDocument(t.documentToViewport(QPointF(7, 9))), QPointF(7, 9));
    EXPECT_EQ(t.toViewport(QRectF(0, 0, 10, 5)), QRectF(8, 108, 20, 10));
}
