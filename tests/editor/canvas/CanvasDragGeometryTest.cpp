#include "EditorFixtures.h"

#include "documents/VeskDocument.h"
#include "editor/canvas/CanvasDragGeometry.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace vesk;
using namespace vesk::test;
using Kind = CanvasHandles::ArrowHandleKind;

namespace {

constexpr double kDegree = std::numbers::pi / 180;

void expectNear(QPointF a, QPointF b) {
    EXPECT_NEAR(a.x(), b.x(), 1e-9);
    EXPECT_NEAR(a.y(), b.y(), 1e-9);
}

} // namespace

TEST(CanvasDragGeometry, BendHandlesPutTheCurveThroughThePointer) {
    const auto straight = arrow({0, 0}, {100, 0});
    // The middle of a straight arrow: a quadratic through the pointer at t = 1/2, which
    // then has quarter handles.
    const auto bent = CanvasDragGeometry::arrowWithHandleAt(*straight, Kind::mid, {50, 40});
    ASSERT_TRUE(bent->fields().controlPoint);
    EXPECT_FALSE(bent->fields().controlPoint2);
    expectNear(bent->curvePoint(0.5), {50, 40});
    ASSERT_TRUE(bent->curveHandlePoints());

    // The first quarter of the quadratic: a cubic whose second control point is the first
    // one mirrored through the middle of start and end, through the pointer at t = 1/4.
    const QPointF c1 = *bent->fields().controlPoint;
    const auto cubic = CanvasDragGeometry::arrowWithHandleAt(*bent, Kind::quarter1, {20, 35});
    ASSERT_TRUE(cubic->fields().controlPoint2);
    expectNear(*cubic->fields().controlPoint2, QPointF(100, 0) - c1);
    expectNear(cubic->curvePoint(0.25), {20, 35});

    // The other handles of the cubic keep what they do not move.
    const auto mid = CanvasDragGeometry::arrowWithHandleAt(*cubic, Kind::mid, {50, 10});
    expectNear(mid->curvePoint(0.5), {50, 10});
    expectNear(*mid->fields().controlPoint2, *cubic->fields().controlPoint2);
    const auto q2 = CanvasDragGeometry::arrowWithHandleAt(*cubic, Kind::quarter2, {80, 30});
    expectNear(q2->curvePoint(0.75), {80, 30});
    expectNear(*q2->fields().controlPoint, *cubic->fields().controlPoint);
    const auto mid2 = CanvasDragGeometry::arrowWithHandleAt(*cubic, Kind::mid2, {70, -20});
    expectNear(*mid2->fields().controlPoint2, {70, -20});
    expectNear(CanvasDragGeometry::arrowWithHandleAt(*straight, Kind::end, {120, 5})->fields().end, {120, 5});

    // A quarter handle of a straight arrow leaves it as it is, as a new object.
    const auto same = CanvasDragGeometry::arrowWithHandleAt(*straight, Kind::quarter2, {10, 10});
    EXPECT_NE(same.get(), straight.get());
    EXPECT_FALSE(same->fields().controlPoint);
    EXPECT_EQ(same->fields().end, straight->fields().end);
}

TEST(CanvasDragGeometry, ShiftRotationSnapsTo15Degrees) {
    const std::pair<double, double> cases[] = {{22, 15}, {23, 30}, {-23, -30}, {7.5, 15}, {-7.5, -15}, {0, 0}};
    for (const auto& [angle, snapped] : cases)
        EXPECT_NEAR(CanvasDragGeometry::snappedAngle(angle * kDegree), snapped * kDegree, 1e-12) << angle;
}

TEST(CanvasDragGeometry, TurnedCalloutTailsGoBackToTheUnturnedFrame) {
    // A tail drawn to the right of a callout turned by 90° lies below it, unturned.
    expectNear(CanvasDragGeometry::unturned({150, 100}, std::numbers::pi / 2, {100, 100}), {100, 50});
}

TEST(CanvasDragGeometry, LayerResizeKeepsTwelveAndMirrors) {
    const QRectF box(0, 0, 100, 50);
    struct Case {
        int handle;
        QPointF by;
        QRectF frame;
    } const cases[] = {
        {4, {-95, 0}, {0, 0, 12, 50}},    // anchored at the left edge
        {4, {-130, 0}, {-30, 0, 30, 50}}, // past the left edge: mirrored to its left
        {0, {95, 0}, {88, 0, 12, 50}},    // the right edge stays
        {5, {0, -45}, {0, 0, 100, 12}},
        {1, {0, 45}, {0, 38, 100, 12}},   // the bottom edge stays
        {3, {10.4, 7}, {0, 0, 111, 50}},  // whole pixels; a side handle moves its edge only
    };
    for (const Case& c : cases)
        EXPECT_EQ(CanvasDragGeometry::layerResizeRect(c.handle, box, c.by.x(), c.by.y()), c.frame) << c.handle;
}

TEST(CanvasDragGeometry, CanvasHandlesStopAtTwentyAndFollowEveryEdge) {
    const QRectF canvas(0, 0, 400, 300);
    struct Case {
        int handle;
        QPointF by;
        QRectF rect;
    } const cases[] = {
        {3, {-390, 0}, {0, 0, 20, 300}},
        {7, {390, 0}, {380, 0, 20, 300}},
        {7, {500, 0}, {380, 0, 20, 300}}, // never inside out
        {0, {-50, -30}, {-50, -30, 450, 330}},
        {5, {0, 12.5}, {0, 0, 400, 312.5}}, // not rounded
    };
    for (const Case& c : cases)
        EXPECT_EQ(CanvasDragGeometry::canvasHandleRect(c.handle, canvas, c.by.x(), c.by.y()), c.rect) << c.handle;
    EXPECT_EQ(CanvasDragGeometry::cropRect({30, 200}, {10, 10}), QRectF(10, 10, 20, 190));
}

// A drag far out at a small zoom cannot make a canvas that the project could not be
// opened with (or that the model could not render): the pending rectangle stays within
// the limits on every side, with the edges the drag does not move kept.
TEST(CanvasDragGeometry, FarDragsStayWithinWhatAProjectHolds) {
    const QRectF canvas(0, 0, 4000, 3000);
    for (int handle = 0; handle < 8; ++handle)
        for (const double far : {1e5, 4e5, 1e9}) {
            const QRectF out = CanvasDragGeometry::canvasHandleRect(handle, canvas, -far, -far);
            const QRectF in = CanvasDragGeometry::canvasHandleRect(handle, canvas, far, far);
            for (const QRectF& r : {out, in}) {
                EXPECT_TRUE(VeskDocument::canvasWithinLimits(r)) << handle << " " << far;
                EXPECT_GE(r.width(), 20);
                EXPECT_GE(r.height(), 20);
            }
            if (handle == 4) {
                EXPECT_EQ(in.topLeft(), canvas.topLeft()); // the top-left corner stays
                // A corner keeps the proportions of where the pointer is.
                EXPECT_NEAR(in.width() / in.height(), (4000 + far) / (3000 + far), 0.01);
            }
            if (handle == 3) {
                EXPECT_EQ(in.height(), 3000); // only the dragged side gives way
            }
        }
    for (const QPointF far : {QPointF(-1e6, -1e6), QPointF(3e5, 20), QPointF(5e4, 5e4)}) {
        const QRectF crop = CanvasDragGeometry::cropRect({100, 100}, far);
        EXPECT_TRUE(VeskDocument::canvasWithinLimits(crop)) << far.x();
        EXPECT_TRUE(crop.contains(QPointF(100, 100)) || crop.topLeft() == QPointF(100, 100) ||
                    crop.bottomRight() == QPointF(100, 100));
    }
}
