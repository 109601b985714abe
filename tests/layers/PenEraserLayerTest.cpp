/*
 * Checks the freehand strokes, the one that paints and the one that clears, from their stored
 * points to the pixels they leave. Both are built by make from a set of fields, and moving,
 * turning or extending one yields a new layer while the source keeps its points. A pen stroke is
 * drawn over the canvas; eraser strokes are applied to the base image first, and the other layers
 * then go over the result. The last tests cover repainting in parts and finding what a growing
 * stroke has added since an earlier state.
 */
#include "LayerPixels.h"

#include "layers/EraserStrokeLayer.h"
#include "layers/PenLayer.h"
#include "layers/RectLayer.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace vesk {
namespace {

using test::alphaAt;
using test::blankCanvas;
using test::drawn;

// Fields not set here keep their defaults, so a test changes just what it is about.
PenLayer::Fields pen(std::vector<QPointF> points, double width = 10) {
    PenLayer::Fields f;
    f.points = std::move(points);
    f.color = {1, 0, 0, 1};
    f.strokeWidth = width;
    return f;
}

TEST(PenLayer, PathIsStraightOrSmoothedThroughMidpoints) {
    // Two points have no inner point to bend around, so smoothing still leaves a plain line.
    auto two = pen({{0, 0}, {10, 0}});
    two.smoothCurves = true;
    const QPainterPath line = PenLayer::make(two)->strokePath();
    ASSERT_EQ(line.elementCount(), 2);
    EXPECT_TRUE(line.elementAt(1).isLineTo());

    auto three = pen({{0, 0}, {10, 0}, {10, 10}});
    three.smoothCurves = true;
    const QPainterPath curve = PenLayer::make(three)->strokePath();
    // move, one quadratic (stored as a cubic: three elements) ending at the midpoint of
    // p1 and p2, then a line to p2.
    ASSERT_EQ(curve.elementCount(), 5);
    EXPECT_TRUE(curve.elementAt(1).isCurveTo());
    // Elements 1 and 2 are the curve's control points and element 3 is its end, here halfway from
    // (10, 0) to (10, 10).
    EXPECT_EQ(QPointF(curve.elementAt(3)), QPointF(10, 5));
    EXPECT_TRUE(curve.elementAt(4).isLineTo());
    EXPECT_EQ(QPointF(curve.elementAt(4)), QPointF(10, 10));

    // Unsmoothed, the path is one move and two lines.
    three.smoothCurves = false;
    EXPECT_EQ(PenLayer::make(three)->strokePath().elementCount(), 3);
}

TEST(PenLayer, BoundsPadFollowsCapJoinAndShadow) {
    struct Case {
        std::optional<LineCap> cap;
        std::optional<LineJoin> join;
        ShadowStyle shadow;
        double pad;
    };
    // At width 10 the plain pad is 5, and a square cap reaches 5 times the root of 2 at its
    // corners. Cap and join do not add up, the larger reach counts, and either shadow adds 6:
    // square with miter and a soft shadow gives 20 + 6 = 26, round with bevel and a hard one 5 + 6
    // = 11.
    const Case cases[] = {
        {std::nullopt, std::nullopt, ShadowStyle::none, 5},
        {LineCap::square, std::nullopt, ShadowStyle::none, 5 * std::sqrt(2.0)},
        {std::nullopt, LineJoin::miter, ShadowStyle::none, 20}, // twice the width, whatever the limit
        {LineCap::square, LineJoin::miter, ShadowStyle::soft, 26},
        {LineCap::round, LineJoin::bevel, ShadowStyle::hard, 11},
    };
    for (const Case& c : cases) {
        auto f = pen({{50, 50}}); // one point: a square around it
        f.lineCap = c.cap;
        f.lineJoin = c.join;
        const QRectF b = PenLayer::make(f, {c.shadow, 1})->bounds();
        EXPECT_NEAR(b.left(), 50 - c.pad, 1e-9);
        EXPECT_NEAR(b.width(), 2 * c.pad, 1e-9);
    }
    // No points gives a null rect, not a padded square around the origin.
    EXPECT_EQ(PenLayer::make(pen({}))->bounds(), QRectF());
}

TEST(PenLayer, OnePointDrawsNothingButCanBeHit) {
    const auto dot = PenLayer::make(pen({{20, 20}}));
    EXPECT_EQ(test::coveredPixels(drawn(*dot, 40, 40)), 0);
    // At 4 pixels off on both axes the point is 5.7 away, outside a disc of radius 5 but inside
    // the padded box.
    EXPECT_TRUE(dot->hitTest({24, 24}));
    // The hit test is a box test: an empty corner of a diagonal stroke's box hits.
    EXPECT_TRUE(PenLayer::make(pen({{0, 0}, {100, 100}}))->hitTest({95, 5}));
}

TEST(PenLayer, DefaultCapIsRoundWhenSolidAndButtWhenBroken) {
    auto f = pen({{20, 20}, {60, 20}}, 10);
    const QImage solid = drawn(*PenLayer::make(f), 80, 40);
    // The cap is left unset, so the line style picks it. Round caps would lengthen each dash by 5
    // pixels at both ends and close the gaps of 5.
    f.lineStyle = ArrowLineStyle::dashed;
    const QImage dashed = drawn(*PenLayer::make(f), 80, 40);
    // 3 pixels before the start on the axis: inside a round cap, outside a butt end.
    EXPECT_GT(alphaAt(solid, 17, 20), 200);
    EXPECT_EQ(alphaAt(dashed, 17, 20), 0);
    EXPECT_GT(alphaAt(dashed, 22, 20), 200); // the first dash
    EXPECT_EQ(alphaAt(dashed, 30, 20), 0);   // the first gap (8 on, 5 off)
}

// Unlike a single point, which draws nothing, repeated points make a stroke of zero length whose
// round caps still paint.
TEST(PenLayer, PointsThatNeverMoveLeaveTheCapsMark) {
    // A click that jitters in place records the same point more than once.
    auto f = pen({{20, 20}, {20, 20}, {20, 20}}, 10);
    EXPECT_GT(alphaAt(drawn(*PenLayer::make(f), 40, 40), 23, 20), 200); // round cap: a disc
    f.smoothCurves = true;
    EXPECT_GT(alphaAt(drawn(*PenLayer::make(f), 40, 40), 20, 23), 200);
    f.lineStyle = ArrowLineStyle::dashed; // butt ends mark nothing
    EXPECT_EQ(test::coveredPixels(drawn(*PenLayer::make(f), 40, 40)), 0);
}

TEST(PenLayer, MovedCopyIsUnlockedAndSourceUnchanged) {
    const auto layer = PenLayer::make(pen({{1, 2}, {3, 4}}), {ShadowStyle::hard, 0.5});
    // Locked before the move, to show that the copy takes over shadow and opacity but not the
    // lock.
    layer->setLocked(true);
    const auto moved = std::static_pointer_cast<const PenLayer>(layer->offsetBy(10, 20));
    EXPECT_FALSE(moved->isLocked());
    EXPECT_EQ(moved->fields().points, (std::vector<QPointF>{{11, 22}, {13, 24}}));
    EXPECT_EQ(moved->shadow(), ShadowStyle::hard);
    EXPECT_EQ(moved->opacity(), 0.5);
    EXPECT_EQ(layer->fields().points.front(), QPointF(1, 2));
}

TEST(EraserStrokeLayer, OnePointClearsADiscAndWidthZeroNothing) {
    const QImage full = blankCanvas(40, 40, Qt::blue);
    auto erase = [&full](EraserStrokeLayer::Fields f) {
        QImage canvas = full;
        QPainter painter(&canvas);
        EraserStrokeLayer::make(std::move(f))->draw(painter, full);
        // Painting has to end before the image is handed back.
        painter.end();
        return canvas;
    };
    // Width 20 clears a radius of 10: (12, 20) is 8 from the centre and goes, (11, 11) is 12.7
    // away and stays.
    const QImage disc = erase({{{20, 20}}, 20});
    EXPECT_EQ(alphaAt(disc, 20, 20), 0);
    EXPECT_EQ(alphaAt(disc, 12, 20), 0);
    EXPECT_EQ(alphaAt(disc, 11, 11), 255); // the disc's square corner stays
    EXPECT_EQ(alphaAt(disc, 5, 20), 255);
    // A Qt pen of width 0 still draws a line one pixel wide, so the whole canvas is compared to
    // show that nothing was cleared.
    EXPECT_EQ(erase({{{20, 20}}, 0}), full);

    EXPECT_EQ(erase({{{20, 20}, {20, 20}}, 20}), disc) << "a stroke that never moves clears the same disc";

    // Width 6 reaches 3 to each side of y = 20, so row 25 is untouched.
    const QImage band = erase({{{5, 20}, {35, 20}}, 6});
    EXPECT_EQ(alphaAt(band, 20, 20), 0);
    EXPECT_EQ(alphaAt(band, 20, 25), 255);
    EXPECT_EQ(alphaAt(band, 3, 20), 0); // round end beyond the first point
}

TEST(EraserStrokeLayer, IsNeverHitAndMovesAndAppendsIntoNewStrokes) {
    const auto one = EraserStrokeLayer::make({{{10, 10}}, 8});
    // An eraser stroke reports empty bounds; the area it clears comes from strokeBounds, below the
    // point padded by half the width, 10 - 4 = 6.
    EXPECT_EQ(one->bounds(), QRectF());
    EXPECT_FALSE(one->hitTest({10, 10}));
    const auto moved = std::static_pointer_cast<const EraserStrokeLayer>(one->offsetBy(5, 5));
    EXPECT_NE(moved.get(), one.get());
    EXPECT_EQ(moved->fields().points, (std::vector<QPointF>{{15, 15}}));
    EXPECT_EQ(moved->fields().width, 8);
    EXPECT_EQ(one->shadow(), ShadowStyle::none);
    EXPECT_EQ(one->strokeBounds(), QRectF(6, 6, 8, 8));
    // Without points there is no area, so the result has to be checked before use.
    EXPECT_FALSE(EraserStrokeLayer::make({{}, 8})->strokeBounds());

    // Appending builds a second stroke, and the first still holds its one point afterwards.
    const auto two = one->appending({30, 10});
    EXPECT_EQ(two->fields().points, (std::vector<QPointF>{{10, 10}, {30, 10}}));
    EXPECT_EQ(two->fields().width, 8);
    EXPECT_EQ(one->fields().points.size(), 1u);
}

TEST(EraserStrokeLayer, ErasesTheBaseImageOnlyWhereverItStandsInTheList) {
    const QImage base = blankCanvas(60, 20, Qt::white);
    RectLayer::Fields box;
    box.rect = QRectF(0, 0, 20, 20);
    box.color = {0, 0, 1, 1};
    box.fillColor = CodableColor{0, 0, 1, 1};
    box.strokeWidth = 0;
    // The stroke clears y 6 to 14 and crosses the box, which fills x 0 to 20.
    const std::vector<LayerPtr> layers{RectLayer::make(box), EraserStrokeLayer::make({{{0, 10}, {60, 10}}, 8})};

    const QImage erased = EraserStrokeLayer::applyEraserStrokes(base, layers);
    EXPECT_EQ(alphaAt(erased, 40, 10), 0);
    EXPECT_EQ(alphaAt(erased, 40, 2), 255);
    EXPECT_EQ(alphaAt(base, 40, 10), 255); // the editor's image itself is untouched

    // The editor draws the other layers over the erased base: the rectangle before the
    // stroke in the list keeps its pixels where the stroke crosses it.
    QImage composite = erased;
    QPainter painter(&composite);
    for (const LayerPtr& layer : layers)
        if (layer->kind() != LayerKind::eraserStroke)
            layer->draw(painter, erased);
    painter.end();
    EXPECT_EQ(test::colorAt(composite, 10, 10), QColor(Qt::blue));
    EXPECT_EQ(alphaAt(composite, 40, 10), 0);

    const std::vector<LayerPtr> none{RectLayer::make(box)};
    // With no eraser stroke in the list the result shares the pixels of the base, so nothing is
    // copied.
    EXPECT_EQ(EraserStrokeLayer::applyEraserStrokes(base, none).cacheKey(), base.cacheKey());
}

TEST(PenAndEraser, FollowTurnsAndFlips) {
    const QSizeF canvas(200, 100);
    const auto stroke = PenLayer::make(pen({{10, 20}, {30, 40}}));
    const auto turned = std::static_pointer_cast<const PenLayer>(stroke->oriented(1, false, canvas));
    // On a canvas 100 high (10, 20) turns to (100 - 20, 10).
    EXPECT_EQ(turned->fields().points.front(), QPointF(80, 10));
    LayerPtr layer = stroke;
    QSizeF size = canvas;
    for (int i = 0; i < 4; ++i) {
        layer = layer->oriented(1, false, size);
        // A quarter turn swaps the canvas sides, and the next turn has to be given the new size.
        // The first point goes from (10, 20) to (80, 10), (190, 80), (20, 190) and back to (10,
        // 20); with the old size the second step would give x = 100 - 10 = 90.
        size.transpose();
    }
    EXPECT_EQ(std::static_pointer_cast<const PenLayer>(layer)->fields().points, stroke->fields().points);

    const auto eraser = EraserStrokeLayer::make({{{10, 20}}, 7});
    const auto flipped = std::static_pointer_cast<const EraserStrokeLayer>(eraser->oriented(0, true, canvas));
    // A flip mirrors x across the width, 200 - 10 = 190, and leaves y alone.
    EXPECT_EQ(flipped->fields().points.front(), QPointF(190, 20));
    EXPECT_EQ(flipped->fields().width, 7);
    EXPECT_EQ(flipped->shadow(), ShadowStyle::none);
}

} // namespace
} // namespace vesk

namespace vesk {
namespace {

// A long pen stroke that winds back over itself, with a soft shadow.
PenLayer::Fields windingPen(bool smooth, ArrowLineStyle style = ArrowLineStyle::solid) {
    // The sums stay within x 20 to 280 and y 15 to 185, so the stroke lies inside the 300 by 200
    // canvas it is drawn on.
    std::vector<QPointF> points;
    for (int i = 0; i < 600; ++i)
        points.emplace_back(150 + 110 * std::sin(i * 0.031) + 20 * std::cos(i * 0.17),
                            100 + 70 * std::cos(i * 0.023) + 15 * std::sin(i * 0.21));
    PenLayer::Fields f = pen(std::move(points), 9);
    f.smoothCurves = smooth;
    f.lineStyle = style;
    return f;
}

} // namespace

// A long stroke repainted in a small area (a stroke being drawn) gives the pixels there
// of the whole stroke drawn at once, dashes and shadow included.
TEST(PenLayer, DrawnInPartItGivesThePixelsOfTheWhole) {
    for (const bool smooth : {false, true})
        for (const auto style : {ArrowLineStyle::solid, ArrowLineStyle::dashed}) {
            const auto layer = PenLayer::make(windingPen(smooth, style), {ShadowStyle::soft, 0.8});
            const QImage whole = drawn(*layer, 300, 200);
            // One area lies in the middle, one at the top left corner, and one ends exactly at the
            // bottom right corner.
            for (const QRect part : {QRect(120, 80, 40, 30), QRect(0, 0, 64, 64), QRect(230, 150, 70, 50)}) {
                QImage piece(part.size(), QImage::Format_ARGB32_Premultiplied);
                piece.fill(Qt::transparent);
                {
                    // The inner scope ends the painter before the piece is compared. The shift is
                    // by whole pixels, so antialiased edges fall on the same grid as in the whole
                    // drawing.
                    QPainter p(&piece);
                    p.translate(-part.topLeft());
                    layer->draw(p, QImage());
                }
                EXPECT_EQ(piece, whole.copy(part)) << smooth << " " << int(style) << " at " << part.x() << "," << part.y();
            }
        }
}

TEST(PenLayer, TailSinceAnEarlierStrokeCoversWhereItGrew) {
    auto early = pen({{0, 0}, {10, 0}, {20, 0}, {30, 0}});
    early.smoothCurves = true;
    // The earlier path ends in a straight line from the midpoint (25, 0) to (30, 0). With a fifth
    // point, (30, 0) instead becomes the control point of a curve to (35, 5), so the change begins
    // between (20, 0) and (30, 0) and the tail needs both points.
    auto late = early;
    late.points.push_back({40, 10});
    const auto before = PenLayer::make(early), after = PenLayer::make(late);
    const auto tail = after->tailSince(*before);
    ASSERT_TRUE(tail);
    // From the second-to-last point of the earlier stroke on: the smoothing changes there.
    EXPECT_EQ(tail->fields().points, (std::vector<QPointF>{{20, 0}, {30, 0}, {40, 10}}));
    EXPECT_FALSE(before->tailSince(*after)) << "shorter";
    auto restyled = late;
    // Another width changes the stroke along its whole length, so a tail could not cover the
    // difference.
    restyled.strokeWidth = 11;
    EXPECT_FALSE(PenLayer::make(restyled)->tailSince(*before));
    auto moved = late;
    // The changed point is one the tail would leave out: the whole earlier stroke has to match,
    // not just its end.
    moved.points[1].ry() += 1e-9;
    EXPECT_FALSE(PenLayer::make(moved)->tailSince(*before)) << "exact, not fuzzy";
}

TEST(EraserStrokeLayer, ExtensionOfAnEarlierStrokeStartsAtItsLastPoint) {
    const auto early = EraserStrokeLayer::make({{{0, 0}, {10, 0}}, 8});
    const auto late = early->appending({20, 5})->appending({30, 5});
    const auto added = late->extensionOf(*early);
    ASSERT_TRUE(added);
    // Repeating the last shared point (10, 0) joins the new part to the old without a gap. One
    // point is enough here, where the pen's tail goes back two.
    EXPECT_EQ(added->fields().points, (std::vector<QPointF>{{10, 0}, {20, 5}, {30, 5}}));
    EXPECT_EQ(added->fields().width, 8);
    // A stroke adds nothing to itself, so the result is empty, not a stroke of one point.
    EXPECT_FALSE(early->extensionOf(*early));
    // Here the points do extend the earlier stroke, so the width alone is the reason for the
    // refusal.
    EXPECT_FALSE(EraserStrokeLayer::make({{{0, 0}, {10, 0}, {20, 5}}, 9})->extensionOf(*early)) << "another width";
    EXPECT_FALSE(EraserStrokeLayer::make({{{0, 1}, {10, 0}, {20, 5}}, 8})->extensionOf(*early)) << "another start";
}

} // namespace vesk
