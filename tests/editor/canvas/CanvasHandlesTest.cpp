/*
 * Pins down the geometry behind resize handles without opening a window: which handle a point
 * grabs, what rectangle a drag gives, and what layer results. Points go in image coordinates
 * together with a zoom, and a hit comes back as a handle index, where 0 is the top-left corner and
 * the numbers run clockwise to 7 on the left edge. Even indices are corners and odd ones are
 * edges, a numbering that hit testing, resizing and cursors have to share. The expected values are
 * exact, so a change to a limit, a rounding step or the numbering shows up here.
 */
#include "EditorFixtures.h"

#include "editor/canvas/CanvasHandles.h"
#include "layers/CutOutLayer.h"
#include "layers/MosaicLayer.h"
#include "layers/PasteImageLayer.h"
#include "layers/PolygonLayer.h"
#include "layers/SimplifyLayer.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vesk;
using namespace vesk::test;
namespace H = CanvasHandles;

TEST(CanvasHandles, HandleGrabDistanceFollowsTheZoom) {
    const LayerPtr rect = box(QRectF(100, 100, 200, 100));
    struct Case {
        double zoom, distance;
        bool hits;
    };
    // The limits follow 10 divided by the zoom, so a handle keeps its reach on screen: 10 / 0.5 =
    // 20 and 10 / 8 = 1.25. At 0.05 the division would give 200, but the zoom is held at 0.1 and
    // the limit stays at 100. A distance equal to the limit is a miss.
    const Case cases[] = {
        {1, 9.99, true},  {1, 10, false},     // strict
        {0.5, 19.9, true}, {0.5, 20, false},
        {0.05, 99.9, true}, {0.05, 100, false}, // the zoom counts as 0.1
        {8, 1.2, true},    {8, 1.25, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zoom << " " << c.distance);
        // From the top-left handle, straight left.
        const QPointF p(100 - c.distance, 100);
        // The lookup for the selected layer and the lookup through a layer list must agree, or a
        // handle would react at different distances before and after selection.
        EXPECT_EQ(H::selectedLayerHandle(p, rect, true, c.zoom).has_value(), c.hits);
        EXPECT_EQ(H::layerResizeHandle(p, {rect}, c.zoom).has_value(), c.hits);
    }
    // The box ends at (300, 200), so this point lies exactly on corner 4. The following checks
    // reuse it, so that a refusal can't be put down to distance.
    EXPECT_EQ(H::selectedLayerHandle(QPointF(300, 200), rect, true, 1), 4);
    EXPECT_EQ(H::selectedLayerHandle(QPointF(300, 200), rect, false, 1), std::nullopt); // a set selection
    // This changes the shared layer itself, so the checks that need it unlocked have to come
    // first.
    rect->setLocked(true);
    EXPECT_EQ(H::selectedLayerHandle(QPointF(300, 200), rect, true, 1), std::nullopt);
    // An arrow has none of the eight box handles, even at its own start point.
    EXPECT_EQ(H::selectedLayerHandle(QPointF(100, 100), arrow({100, 100}, {200, 200}), true, 1), std::nullopt);
}

TEST(CanvasHandles, CanvasHandlesAndEdgeBands) {
    const QRectF canvas(0, 0, 200, 100);
    struct Case {
        QPointF point;
        double scale;
        std::optional<int> handle;
    };
    // At scale 1 an edge reaches less than 7 to either side, also outside the canvas, as (150,
    // 104) and (-4, 70) show. The point (9, 5) is about 10.3 from the corner and 5 from the top
    // edge, yet gets neither: the edge band doesn't begin right beside the corner.
    const Case cases[] = {
        {{60, 3}, 1, 1},   {{5, 3}, 1, 0},    {{9, 5}, 1, std::nullopt}, {{100, 0}, 1, 1},
        {{197, 60}, 1, 3}, {{150, 104}, 1, 5}, {{-4, 70}, 1, 7},         {{200, 100}, 1, 4},
        {{60, 7}, 1, std::nullopt}, {{60, 7}, 0.5, 1},                    // the band is 12 wide at 0.5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x() << "," << c.point.y() << " at " << c.scale);
        EXPECT_EQ(H::canvasHandle(c.point, canvas, c.scale), c.handle);
    }
}

TEST(CanvasHandles, ProportionalResize) {
    const QRectF start(10, 20, 100, 50);
    // The drag asks for 1.5 times the width but 1.2 times the height. The larger change wins for
    // both sides, which gives 150 by 75 with the top-left corner fixed.
    EXPECT_EQ(H::proportionalResizeRect(4, start, 50, 10, 12), QRectF(10, 20, 150, 75));
    // The minimum of 12 applies to the shorter side and the ratio still holds: the height stops at
    // 12, a factor of 0.24, so the width stops at 24.
    EXPECT_EQ(H::proportionalResizeRect(4, start, -95, -45, 12), QRectF(10, 20, 24, 12));
    // Edge 1 keeps the horizontal centre and the bottom.
    const QRectF top = H::proportionalResizeRect(1, start, 0, -25, 12);
    // Pulling the top edge up by 25 makes the height 75, a factor of 1.5, and the width follows to
    // 150, growing equally to the left and right.
    EXPECT_EQ(top.height(), 75);
    EXPECT_EQ(top.width(), 150);
    EXPECT_EQ(top.center().x(), start.center().x());
    EXPECT_EQ(top.bottom(), start.bottom());
    // Corner 0 anchors the bottom-right corner; the larger change decides.
    const QRectF corner = H::proportionalResizeRect(0, start, -20, -2, 12);
    EXPECT_EQ(corner.bottomRight(), start.bottomRight());
    // Moving left by 20 is a factor of 1.2 and moving up by 2 one of 1.04, so 1.2 sets both sides.
    EXPECT_EQ(corner.size(), QSizeF(120, 60));
    // An empty start rectangle moves its edges freely, at least 12 wide.
    EXPECT_EQ(H::proportionalResizeRect(0, QRectF(50, 50, 0, 0), 5, 5, 12), QRectF(38, 38, 12, 12));
    // With no size there is no ratio to keep. The right edge lands on 80.4 and is rounded outward
    // to 81, hence a width of 31.
    EXPECT_EQ(H::proportionalResizeRect(4, QRectF(50, 50, 0, 0), 30.4, 20, 12), QRectF(50, 50, 31, 20));
}

TEST(CanvasHandles, ResizedCopiesKeepTheirKindsRules) {
    PolygonLayer::Fields polygon;
    polygon.rect = QRectF(0, 0, 50, 50);
    polygon.sides = 20;
    polygon.innerRatio = 0.01;
    // The fields lie outside what a polygon can draw on purpose: the resized copy must come back
    // with 20 sides cut to 12 and the ratio 0.01 raised to 0.1.
    const auto resizedPolygon = H::resizedLayer(*PolygonLayer::make(polygon), QRectF(5, 5, 80, 60));
    ASSERT_TRUE(resizedPolygon);
    const auto& pf = static_cast<const PolygonLayer&>(*resizedPolygon).fields();
    EXPECT_EQ(pf.sides, 12);
    EXPECT_EQ(pf.innerRatio, 0.1);
    EXPECT_EQ(pf.rect, QRectF(5, 5, 80, 60));

    MosaicLayer::Fields m;
    m.rect = QRectF(0, 0, 40, 40);
    m.shape = MosaicShape::polygon;
    // Two points enclose no area, so the resized mosaic gets a five-point outline in their place,
    // in fractions of the rectangle. A solid mosaic also becomes opaque, whatever alpha it had.
    m.polygonPoints = {{0, 0}, {1, 1}};
    m.style = MosaicStyle::solid;
    m.solidColor = CodableColor{1, 0, 0, 0.2};
    const auto resizedMosaic = H::resizedLayer(*MosaicLayer::make(m), QRectF(0, 0, 60, 60));
    const auto& mf = static_cast<const MosaicLayer&>(*resizedMosaic).fields();
    EXPECT_EQ(mf.polygonPoints.size(), 5u);
    EXPECT_EQ(mf.polygonPoints[0], QPointF(0.1, 0.24));
    EXPECT_EQ(mf.solidColor.a, 1);

    CutOutLayer::Fields cut;
    cut.rect = QRectF(0, 10, 100, 20);
    cut.generation = CutOutGeneration{QRectF(0, 10, 100, 20), CutOutOrientation::horizontal, 1, false};
    // The target has negative sizes, as when a drag crosses the opposite edge. It is normalised to
    // start at 40 - 20 = 20, and the generation recorded for the old rectangle is dropped.
    const auto resizedCut = H::resizedLayer(*CutOutLayer::make(cut), QRectF(100, 40, -100, -20));
    const auto& cf = static_cast<const CutOutLayer&>(*resizedCut).fields();
    EXPECT_EQ(cf.rect, QRectF(0, 20, 100, 20));
    EXPECT_FALSE(cf.generation);

    SimplifyLayer::Fields s;
    s.rect = QRectF(0, 0, 10, 10);
    s.fillColor = CodableColor{1, 1, 1, 0.3};
    s.borderWidth = -4;
    const auto resizedSimplify = H::resizedLayer(*SimplifyLayer::make(s, ShadowStyle::hard), QRectF(0, 0, 20, 20));
    EXPECT_EQ(resizedSimplify->shadow(), ShadowStyle::hard);
    EXPECT_EQ(static_cast<const SimplifyLayer&>(*resizedSimplify).fields().fillColor.a, 1);

    const auto locked = box(QRectF(0, 0, 10, 10));
    locked->setLocked(true);
    // The lock belongs to the original; a resized copy starts unlocked.
    EXPECT_FALSE(H::resizedLayer(*locked, QRectF(0, 0, 20, 20))->isLocked());
    EXPECT_EQ(H::resizedLayer(*arrow({0, 0}, {5, 5}), QRectF(0, 0, 20, 20)), nullptr);
}

TEST(CanvasHandles, LockedPastedImageShieldsTheLayersBelow) {
    const LayerPtr below = box(QRectF(100, 100, 100, 100));
    QImage picture(10, 10, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::blue);
    const LayerPtr pasted = PasteImageLayer::make({picture, QRectF(50, 50, 300, 300)});
    // Later layers lie on top. The unlocked picture covers the point, but its nearest corner is
    // about 71 away, so the search goes on to the box below.
    EXPECT_EQ(H::layerResizeHandle(QPointF(100, 100), {below, pasted}, 1)->first, below);
    pasted->setLocked(true);
    EXPECT_EQ(H::layerResizeHandle(QPointF(100, 100), {below, pasted}, 1), std::nullopt);
    // Other locked layers are passed over.
    const LayerPtr lockedBox = box(QRectF(90, 90, 20, 20));
    // This box covers the point as well, with its corners about 14 away, yet being locked it
    // doesn't end the search as the locked picture does.
    lockedBox->setLocked(true);
    EXPECT_EQ(H::layerResizeHandle(QPointF(100, 100), {below, lockedBox}, 1)->first, below);
}

TEST(CanvasHandles, GeometryThatIsNotANumberNeverHits) {
    // Comparisons with NaN are false, so a test written as "not too far" would accept it where
    // "near enough" refuses. Rewriting a hit condition the other way round can break this.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const LayerPtr broken = box(QRectF(nan, 0, 10, 10));
    EXPECT_EQ(H::selectedLayerHandle(QPointF(0, 0), broken, true, 1), std::nullopt);
    EXPECT_EQ(H::layerResizeHandle(QPointF(0, 0), {broken}, 1), std::nullopt);
    EXPECT_EQ(H::canvasHandle(QPointF(0, 0), QRectF(nan, nan, 10, 10), 1), std::nullopt);
    // The y of 3 lies within the top band, so the refusal has to come from the x coordinate.
    EXPECT_EQ(H::canvasHandle(QPointF(nan, 3), QRectF(0, 0, 200, 100), 1), std::nullopt);
}

TEST(CanvasHandles, CursorsOfTheHandles) {
    const Qt::CursorShape expected[] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
                                        Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor};
    // Opposite handles, i and i + 4, share a cursor because they resize along the same line.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(H::resizeCursor(i), expected[i]) << i;
    // Indices outside 0 to 7 must give the plain arrow and not read past a table.
    EXPECT_EQ(H::resizeCursor(8), Qt::ArrowCursor);
    EXPECT_EQ(H::resizeCursor(-1), Qt::ArrowCursor);
}
