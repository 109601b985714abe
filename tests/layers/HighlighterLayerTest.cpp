/*
 * Checks highlighter marks: how their colour is blended onto the picture, the sizes derived for
 * rounded corners and underline bars, where they can be hit, and what turning, mirroring and
 * moving do to them. Drawing takes both a painter and the canvas it paints on, and the blending
 * tests read the canvas after the painter's block has closed. The underline is the special case
 * running through the tests, since its visible bar is worked out from the rectangle and need not
 * lie inside it.
 */
#include "LayerPixels.h"

#include "layers/HighlighterLayer.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace vesk {
namespace {

std::shared_ptr<const HighlighterLayer> mark(QRectF rect, HighlighterShape shape = HighlighterShape::rect,
                                              std::optional<double> radius = std::nullopt,
                                              std::optional<double> thickness = std::nullopt) {
    // Opaque yellow: multiplied onto white it gives yellow, and onto black it stays black, which
    // makes the expected pixels exact.
    return HighlighterLayer::make({rect, {1, 1, 0, 1}, shape, radius, thickness});
}

TEST(HighlighterLayer, MultipliesItsColourOntoTheImage) {
    // White left half, black right half.
    QImage canvas = test::blankCanvas(40, 20, Qt::white);
    {
        QPainter p(&canvas);
        p.fillRect(20, 0, 20, 20, Qt::black);
        mark({0, 0, 40, 10})->draw(p, canvas);
        // This mark runs from y 5 to 20 and the first one ends at y 10, so (15, 15) is covered by
        // this one alone.
        mark({10, 5, 10, 15})->draw(p, canvas);
    }
    EXPECT_EQ(test::colorAt(canvas, 5, 2), QColor(Qt::yellow));  // over white: its colour
    EXPECT_EQ(test::colorAt(canvas, 30, 2), QColor(Qt::black));  // over black: black
    EXPECT_EQ(test::colorAt(canvas, 15, 15), QColor(Qt::yellow)); // one mark only

    // Two half-transparent marks darken each other where they overlap.
    QImage twice = test::blankCanvas(30, 10, Qt::white);
    {
        QPainter p(&twice);
        const HighlighterLayer::Fields f{{0, 0, 20, 10}, {0, 0, 1, 0.5}, HighlighterShape::rect, {}, {}};
        HighlighterLayer::make(f)->draw(p, twice);
        HighlighterLayer::make({{10, 0, 20, 10}, {0, 0, 1, 0.5}, HighlighterShape::rect, {}, {}})->draw(p, twice);
    }
    // Blue at half strength halves the red of white to about 128, and a second mark halves it
    // again to about 64. The margin of 40 lies well within that gap, so rounding cannot decide the
    // test.
    EXPECT_LT(test::colorAt(twice, 15, 5).red(), test::colorAt(twice, 5, 5).red() - 40);
}

TEST(HighlighterLayer, RoundedRadiusAndUnderlineThickness) {
    struct Radius {
        QSizeF size;
        std::optional<double> requested;
        double expected;
    };
    // With no request, height 10 gives 5, half the shorter side, while height 40 gives 12 although
    // half would be 20. A request of 30 is cut to that half, 20, and a negative one becomes 0.
    for (const Radius& c : {Radius{{100, 10}, {}, 5}, Radius{{100, 40}, {}, 12}, Radius{{100, 40}, 30.0, 20},
                            Radius{{100, 40}, -3.0, 0}})
        EXPECT_EQ(mark({QPointF(0, 0), c.size}, HighlighterShape::rounded, c.requested)->effectiveCornerRadius(),
                  c.expected);

    struct Thickness {
        double height;
        std::optional<double> requested;
        double expected;
    };
    // With no request the bar grows with the rectangle: 6 at height 10, 20 at height 50. A request
    // is held between 1 and the height, so 80 becomes 50 and 0 becomes 1.
    for (const Thickness& c : {Thickness{10, {}, 6}, Thickness{50, {}, 20}, Thickness{50, 80.0, 50},
                               Thickness{50, 0.0, 1}})
        EXPECT_EQ(mark({0, 0, 100, c.height}, HighlighterShape::underline, {}, c.requested)->effectiveUnderlineThickness(),
                  c.expected);
}

TEST(HighlighterLayer, ThinUnderlineReachesAboveItsRectangleWhileBoundsStay) {
    const auto thin = mark({10, 20, 50, 3}, HighlighterShape::underline);
    // The bar stands on the rectangle's bottom edge at y 23 and is 6 thick even though the
    // rectangle is only 3 high, so it starts at y 17. The sample at y 18 is above the rectangle
    // but still coloured.
    EXPECT_EQ(thin->underlineBarRect(), QRectF(10, 17, 50, 6));
    EXPECT_EQ(thin->bounds(), QRectF(10, 20, 50, 3));
    const QImage canvas = test::drawn(*thin, 80, 40, Qt::white);
    EXPECT_EQ(test::colorAt(canvas, 30, 18), QColor(Qt::yellow));
    EXPECT_EQ(test::colorAt(canvas, 30, 15), QColor(Qt::white));
}

TEST(HighlighterLayer, HitTestsByShape) {
    const QRectF r(10, 10, 100, 40);
    // At (113, 53), 3 past the corner on both axes. A plain rectangle has enough slack to be hit
    // there; ellipse and rounded shapes curve away from the corner and are not.
    const QPointF justOutside(r.right() + 3, r.bottom() + 3);
    EXPECT_TRUE(mark(r)->hitTest(justOutside));
    EXPECT_FALSE(mark(r, HighlighterShape::ellipse)->hitTest(justOutside));
    EXPECT_FALSE(mark(r, HighlighterShape::rounded)->hitTest(justOutside));
    EXPECT_TRUE(mark(r, HighlighterShape::ellipse)->hitTest(r.center()));
    // An ellipse without width cannot be hit, even by a point on its own centre line.
    EXPECT_FALSE(mark({10, 10, 0, 40}, HighlighterShape::ellipse)->hitTest({10, 30}));
    // An underline is hit around its bar only.
    EXPECT_FALSE(mark(r, HighlighterShape::underline)->hitTest({50, 12}));
    EXPECT_TRUE(mark(r, HighlighterShape::underline)->hitTest({50, 48}));
}

TEST(HighlighterLayer, TurnedUnderlineBecomesAPlainMarkOverItsBar) {
    const QSizeF canvas(200, 100);
    const auto underline = mark({10, 20, 50, 30}, HighlighterShape::underline, 4.0, 10.0);
    // The lock can be set through a pointer to a const layer and is not one of the fields. The
    // later checks show that turned and moved copies start unlocked.
    underline->setLocked(true);
    // After a quarter turn the bar stands upright, which an underline along the bottom edge cannot
    // express. The result is therefore a plain rectangle over the bar, and the radius and
    // thickness, now meaningless, are dropped.
    const auto turned = std::static_pointer_cast<const HighlighterLayer>(underline->oriented(1, false, canvas));
    EXPECT_EQ(turned->fields().shape, HighlighterShape::rect);
    EXPECT_EQ(turned->fields().rect, QRectF(50, 10, 10, 50)); // the bar (10, 40, 50, 10) turned
    EXPECT_FALSE(turned->fields().cornerRadius);
    EXPECT_FALSE(turned->fields().underlineThickness);
    EXPECT_FALSE(turned->isLocked());

    // A sideways mirror leaves the bar at the bottom, so shape and thickness survive. The
    // rectangle's right edge at 60 becomes its left edge at 200 - 60 = 140.
    const auto flipped = std::static_pointer_cast<const HighlighterLayer>(underline->oriented(0, true, canvas));
    EXPECT_EQ(flipped->fields().shape, HighlighterShape::underline);
    EXPECT_EQ(flipped->fields().rect, QRectF(140, 20, 50, 30));
    EXPECT_EQ(flipped->fields().underlineThickness, 10.0);

    const auto moved = std::static_pointer_cast<const HighlighterLayer>(underline->offsetBy(1, 2));
    EXPECT_EQ(moved->fields().rect, QRectF(11, 22, 50, 30));
    EXPECT_FALSE(moved->isLocked());
    // Shape names are matched with their case, so a capital letter makes the name unknown.
    EXPECT_FALSE(HighlighterShapes::fromRaw(u"Rect"));
}

} // namespace
} // namespace vesk
