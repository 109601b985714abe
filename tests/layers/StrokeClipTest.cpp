/*
 * Checks that a layer drawn into a small window gives the pixels that the whole layer gives there,
 * for strokes that reach far beyond the window. Helpers build pen strokes from seeded random
 * points or from a ring, and two thin wrappers give the shared pixel helpers one common paper
 * colour. The first two tests compare the window with a sheet that holds the whole stroke and ask
 * for equality. The last two take dashed and dotted lines tens of thousands of pixels long or
 * more, and instead compare with a shorter line or count paper and ink along the stroke.
 */
#include "LayerPixels.h"

#include "layers/LayerPainter.h"
#include "layers/LineLayer.h"
#include "layers/PenLayer.h"
#include "layers/RectLayer.h"

#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vesk {
namespace {

const QColor kPaper(240, 236, 220);

std::pair<QImage, QImage> clippedAndWhole(const DrawingLayer& layer, QRect window, QRect sheet) {
    return test::clippedAndWhole(layer, window, sheet, kPaper);
}

QImage drawnIn(const DrawingLayer& layer, QRect window) { return test::drawnInWindow(layer, window, kPaper); }

std::vector<QPointF> scattered(int count, QRectF area, quint32 seed) {
    // The fixed seed gives the same points on every run, so a failing scribble can be drawn again.
    QRandomGenerator random(seed);
    std::vector<QPointF> points;
    for (int i = 0; i < count; ++i)
        points.emplace_back(area.x() + random.bounded(area.width()), area.y() + random.bounded(area.height()));
    return points;
}

std::vector<QPointF> ring(QPointF centre, double radius, int count) {
    std::vector<QPointF> points;
    // One point more than count: the last, at a full turn, falls on the first but for rounding and
    // closes the loop. A count of 90 gives 91 points.
    for (int i = 0; i <= count; ++i) {
        const double angle = 2 * std::numbers::pi * i / count;
        points.emplace_back(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
    }
    return points;
}

LayerPtr penLayer(std::vector<QPointF> points, double width, ArrowLineStyle style = ArrowLineStyle::solid,
                  ShadowStyle shadow = ShadowStyle::none) {
    PenLayer::Fields f;
    f.points = std::move(points);
    // The alpha of 0.6 matters: a place painted twice would come out darker than under one stroke,
    // so drawing in overlapping pieces would show.
    f.color = {0.1, 0.3, 0.8, 0.6};
    f.strokeWidth = width;
    f.lineStyle = style;
    return PenLayer::make(f, {shadow, 0.9});
}

TEST(StrokeClip, StrokesDrawOnlyWhatReachesTheWindowWithTheWholeStrokesPixels) {
    const QRect window(0, 0, 240, 160);
    // The fields are copied out before the temporary layer dies at the end of the statement. The
    // cast relies on penLayer making a PenLayer.
    PenLayer::Fields smooth = static_cast<const PenLayer&>(*penLayer(scattered(150, {-400, -300, 1000, 800}, 7), 24))
                                  .fields();
    smooth.smoothCurves = true;
    // At a sharp turn a miter join reaches well past half the stroke width, so a segment outside
    // the window can still put ink into it.
    smooth.lineJoin = LineJoin::miter;
    smooth.lineCap = LineCap::square;
    RectLayer::Fields corner; // starts at its top-left corner, in the window
    // Spans x 100 to 1500 and y 60 to 1160, so in a window of 240 by 160 only parts of the top and
    // left sides show.
    corner.rect = QRectF(100, 60, 1400, 1100);
    corner.color = {0.2, 0.2, 0.2, 0.7};
    corner.strokeWidth = 26;
    RectLayer::Fields frame;
    // Spans y -900 to 1100 and x 60.5 to 1560.5: only the left side crosses the window, and its
    // dots start 900 above it.
    frame.rect = QRectF(60.5, -900, 1500, 2000);
    frame.color = {0.8, 0.1, 0.1, 1};
    frame.strokeWidth = 5;
    frame.lineStyle = ArrowLineStyle::dotted;
    const std::pair<const char*, LayerPtr> cases[] = {
        {"a scribble far beyond the window", penLayer(scattered(150, {-400, -300, 1000, 800}, 3), 30)},
        {"a smooth scribble with miter joins and square caps", PenLayer::make(smooth)},
        {"a loop round the window", penLayer(ring({120, 80}, 200, 90), 140)},
        {"a closed frame whose far sides lie beyond the window", RectLayer::make(corner)},
        {"a shadowed scribble",
         penLayer(scattered(150, {-400, -300, 1000, 800}, 5), 16, ArrowLineStyle::solid, ShadowStyle::soft)},
        {"a dashed scribble", penLayer(scattered(150, {-400, -300, 1000, 800}, 9), 6, ArrowLineStyle::dashed)},
        {"a dotted smooth curve", penLayer(ring({100, 300}, 260, 40), 4, ArrowLineStyle::dotted)},
        {"a dotted frame far larger than the window", RectLayer::make(frame)},
    };
    for (const auto& [name, layer] : cases) {
        SCOPED_TRACE(name);
        // The margin of 60 leaves room round the bounds, and uniting with the window keeps the
        // window inside the sheet even where the layer's bounds do not cover it.
        const QRect sheet = layer->bounds().toAlignedRect().adjusted(-60, -60, 60, 60).united(window);
        const auto [part, whole] = clippedAndWhole(*layer, window, sheet);
        EXPECT_NE(part, test::blankCanvas(window.width(), window.height(), kPaper)); // something reaches it
        EXPECT_EQ(part, whole);
    }
}

// A stroke so wide that one piece of it covers the window is drawn as that piece, and
// the window shows what the whole stroke gives there.
TEST(StrokeClip, StrokesThatCoverTheWindowLeaveTheWholeStrokesPixels) {
    const QRect window(0, 0, 120, 90);
    LineLayer::Fields bar;
    bar.start = QPointF(-4000, 40);
    bar.end = QPointF(4000, 55);
    bar.color = {0.2, 0.7, 0.2, 0.5};
    // The middle of the bar is near y = 47.5 at x = 0, so a width of 900 covers about -402 to 497,
    // far more than the window's 0 to 90. Its butt ends lie some 4000 to either side.
    bar.strokeWidth = 900;
    bar.lineCap = LineCap::butt;
    const std::pair<const char*, LayerPtr> cases[] = {
        {"a thick scribble over the window, round caps and joins", penLayer(scattered(500, {0, 0, 120, 90}, 11), 700)},
        {"the same with a shadow", penLayer(scattered(500, {0, 0, 120, 90}, 13), 700, ArrowLineStyle::solid,
                                            ShadowStyle::hard)},
        {"a long wide bar across the window", LineLayer::make(bar)},
    };
    for (const auto& [name, layer] : cases) {
        SCOPED_TRACE(name);
        // No union with the window is needed here: the scribbles fill the window's own area with a
        // width of 700, and the bar runs right across it.
        const QRect sheet = layer->bounds().toAlignedRect().adjusted(-60, -60, 60, 60);
        const auto [part, whole] = clippedAndWhole(*layer, window, sheet);
        EXPECT_EQ(part, whole);
    }
}

// Past some ten thousand repeats of its pattern along one segment, the painter would draw
// a dashed line solid. The pattern must lie along a long line as along a short one that
// starts in step with it.
TEST(StrokeClip, LongDashedAndDottedLinesKeepTheirPatternEverywhere) {
    // The period is one dash and one gap together: 2 + 4 for dotted, 8 + 5 for dashed. Each length
    // holds more than ten thousand periods, the shortest case 80,000 / 6, about 13,333. A changed
    // dash pattern needs a changed period here, or the short line falls out of step.
    struct Case {
        const char* name;
        ArrowLineStyle style;
        double period;
        double length;
    };
    const Case cases[] = {
        {"dotted, 80,000 pixels", ArrowLineStyle::dotted, 6, 80'000},
        {"dashed, 200,000 pixels", ArrowLineStyle::dashed, 13, 200'000},
        {"dotted, 1,000,000 pixels", ArrowLineStyle::dotted, 6, 1'000'000},
    };
    const auto line = [](ArrowLineStyle style, QPointF start, QPointF end) {
        LineLayer::Fields f;
        f.start = start;
        f.end = end;
        f.color = {0, 0, 0, 1};
        f.strokeWidth = 3;
        f.lineStyle = style;
        return LineLayer::make(f);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto longLine = line(c.style, QPointF(0, 10), QPointF(c.length, 10));
        // Windows at the start, the middle and the end of the long line.
        for (const double at : {0.0, std::floor(c.length / 2), c.length - 200}) {
            const QRect window(int(at), 0, 200, 20);
            // Goes back to the last start of a period at or before the window. For the middle of
            // the 80,000 line, 40,000 / 6 is cut to 6666 periods, so the short line starts at
            // 39,996, where the long one also starts a dot.
            const double inStep = std::floor(at / c.period) * c.period;
            const QImage part = drawnIn(*longLine, window);
            // The short line runs 200 past the window's right edge, so its own end stays out of
            // the comparison.
            const QImage short_ = drawnIn(*line(c.style, QPointF(inStep, 10), QPointF(at + 400, 10)), window);
            EXPECT_LE(test::largestDifference(part, short_), 2) << at;
            // Dashes, not one solid band: the middle row has paper in it.
            int paper = 0;
            // Row 10 runs along the line itself. Gaps make up 5 of 13 pixels when dashed, about 77
            // in 200, and more when dotted, so 40 leaves room for pixels that are partly covered
            // and no longer equal the paper.
            for (int x = 0; x < window.width(); ++x)
                paper += part.pixelColor(x, 10) == kPaper;
            EXPECT_GT(paper, 40);
        }
    }
}

// The sides of a dotted frame round a capture 70,000 pixels tall are dotted to the end.
TEST(StrokeClip, DottedFrameRoundATallCaptureStaysDottedAlongItsSides) {
    RectLayer::Fields frame;
    frame.rect = QRectF(10, 10, 1420, 69'980);
    frame.color = {0.9, 0.1, 0.1, 1};
    frame.strokeWidth = 2;
    frame.lineStyle = ArrowLineStyle::dotted;
    const auto layer = RectLayer::make(frame);
    // Each window is 40 wide and holds only the left side at x = 10. The last one ends at y =
    // 69,900, short of the bottom side at 69,990, so a solid stretch could not be blamed on a
    // corner.
    for (const int top : {1000, 35'000, 69'700}) {
        SCOPED_TRACE(top);
        const QRect window(0, top, 40, 200);
        const QImage part = drawnIn(*layer, window);
        int paper = 0, ink = 0;
        // Column 10 follows the side. With 2 on and 4 off, 200 rows hold about 67 of ink and 133
        // of paper; a pixel that differs at all from the paper counts as ink.
        for (int y = 0; y < window.height(); ++y)
            (part.pixelColor(10, y) == kPaper ? paper : ink) += 1;
        EXPECT_GT(paper, 60);
        EXPECT_GT(ink, 30);
    }
}

} // namespace
} // namespace vesk
