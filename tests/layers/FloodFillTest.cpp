/*
 * Checks the region search behind the fill tool, first as plain function calls and then as a
 * background task. Small images are spelled out as character rows by `picture`, filled from a seed
 * point, and the returned mask, box and pixel count are compared with hand-counted values.
 * `referenceFill` repeats the search in the simplest possible way, so random images can be checked
 * without hand-made answers. The task tests need a running event loop, because results come back
 * as events to a receiver object; `spinUntil` supplies that loop.
 */
#include "LayerPixels.h"

#include "layers/FloodFill.h"
#include "layers/RegionFillTask.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QRandomGenerator>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace vesk {
namespace {

// An image from rows of characters: each character a colour.
QImage picture(const std::vector<const char*>& rows) {
    // The first row sets the width for the whole image, so there must be at least one row and no
    // row may be shorter than the first.
    QImage image(static_cast<int>(std::strlen(rows[0])), static_cast<int>(rows.size()), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            switch (rows[y][x]) {
            case '.': image.setPixel(x, y, qRgb(255, 255, 255)); break;
            case '#': image.setPixel(x, y, qRgb(0, 0, 0)); break;
            case 'o': image.setPixel(x, y, qRgb(230, 230, 230)); break;
            // Fully transparent with all colour channels at 0, which lets a test tell whether
            // alpha takes part in the comparison.
            case 't': image.setPixel(x, y, qRgba(0, 0, 0, 0)); break;
            default: image.setPixel(x, y, qRgb(255, 0, 0)); break;
            }
        }
    return image;
}

// Row 0 and column 0 are the corner of `maskRect`, not of the image. A mask value other than 0 or
// 255 becomes '?', which matches no expected row and so fails the comparison.
std::vector<std::string> rowsOf(const FloodFillResult& r) {
    std::vector<std::string> rows;
    for (int y = 0; y < r.mask.height(); ++y) {
        std::string row;
        for (int x = 0; x < r.mask.width(); ++x)
            row += r.mask.constScanLine(y)[x] == 255 ? '#' : (r.mask.constScanLine(y)[x] == 0 ? '.' : '?');
        rows.push_back(row);
    }
    return rows;
}

TEST(FloodFill, ThresholdOfATolerance) {
    // Tolerance is a percentage of 255, rounded and held to 0..255: 0.1 gives 0.255 and so 0, 0.2
    // gives 0.51 and so 1, 10 gives 25.5 and so 26. Values below 0 or above 100 end at the limits.
    const std::pair<double, int> cases[] = {{0.1, 0}, {0.2, 1}, {-5, 0}, {10, 26}, {50, 127} /* 127.49999… in doubles */, {100, 255}, {400, 255}};
    for (auto [tolerance, threshold] : cases)
        EXPECT_EQ(fillThreshold(tolerance), threshold) << tolerance;
}

TEST(FloodFill, FillsUpToTheLinesAndOnlyBeyondThemAtFullTolerance) {
    const QImage page = picture({
        "..#.....",
        "..#.....",
        "###..#..",
        ".....#..",
        ".....###",
    });
    // The seed lies within pixel (0, 0). The lines in column 2 and row 2 close off a 2 by 2
    // corner, so the mask is cropped to just that.
    const auto inside = floodFill(page, {0.5, 0.5}, 0);
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->maskRect, QRect(0, 0, 2, 2));
    EXPECT_EQ(inside->pixelsFilled, 4);
    EXPECT_EQ(rowsOf(*inside), (std::vector<std::string>{"##", "##"}));

    const auto outside = floodFill(page, {7, 0}, 0);
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->maskRect, QRect(0, 0, 8, 5)); // wraps around under the first corner
    // All 40 pixels, less the 4 in the closed corner and the 10 black ones: 26.
    EXPECT_EQ(outside->pixelsFilled, 40 - 4 - 10);
    EXPECT_EQ(rowsOf(*outside)[4], "#####...");

    // Tolerance 100 is threshold 255, the largest difference a channel can have, so black no
    // longer stops the fill.
    const auto everything = floodFill(page, {0, 0}, 100);
    ASSERT_TRUE(everything);
    EXPECT_EQ(everything->pixelsFilled, 40);
    EXPECT_EQ(everything->maskRect, QRect(0, 0, 8, 5));
}

TEST(FloodFill, ToleranceThresholdIsInclusive) {
    // Light grey differs from white by 25 in each channel: threshold 25 (tolerance 9.8)
    // takes it, 24 (tolerance 9.4) does not.
    const QImage image = picture({"..oo.."});
    EXPECT_EQ(fillThreshold(9.8), 25);
    // White is 255 and the grey 230. At 9.8 the fill crosses the grey and takes all 6 pixels; at
    // 9.4 it stops after the 2 on the left, while the global fill also takes the 2 on the right.
    EXPECT_EQ(floodFill(image, {0, 0}, 9.8)->pixelsFilled, 6);
    EXPECT_EQ(floodFill(image, {0, 0}, 9.4)->pixelsFilled, 2);
    EXPECT_EQ(globalFill(image, {0, 0}, 9.4)->pixelsFilled, 4);
}

TEST(FloodFill, DiagonalNeighboursAreNotJoinedButTheGlobalFillTakesBoth) {
    const QImage image = picture({
        "rr..",
        "rr..",
        "..rr",
        "..rr",
    });
    // The red blocks touch only at the corner between (1, 1) and (2, 2). A flood that stepped
    // diagonally would return 8 pixels here instead of 4.
    const auto flood = floodFill(image, {0, 0}, 0);
    ASSERT_TRUE(flood);
    EXPECT_EQ(flood->pixelsFilled, 4);
    EXPECT_EQ(flood->maskRect, QRect(0, 0, 2, 2));

    const auto global = globalFill(image, {0, 0}, 0);
    ASSERT_TRUE(global);
    EXPECT_EQ(global->pixelsFilled, 8);
    EXPECT_EQ(global->maskRect, QRect(0, 0, 4, 4));
    EXPECT_EQ(rowsOf(*global), (std::vector<std::string>{"##..", "##..", "..##", "..##"}));

    // The white blocks are the other two corners, so the box is again the whole image although
    // only 8 of its 16 pixels are set.
    const auto white = globalFill(image, {3, 0}, 0);
    EXPECT_EQ(white->maskRect, QRect(0, 0, 4, 4));
    EXPECT_EQ(white->pixelsFilled, 8);
}

TEST(FloodFill, SeedOnTheFarEdgesMovesInsideAndOutsideIsRefused) {
    const QImage image = picture({"...", "..r"});
    // The image is 3 by 2 and its only red pixel is the last one, so a 1 by 1 mask at (2, 1) shows
    // which pixel the seed was moved to.
    const auto corner = floodFill(image, {3, 2}, 0); // exactly (W, H)
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->maskRect, QRect(2, 1, 1, 1));
    // Rounding is downwards, so -0.5 becomes -1 and is refused rather than being pulled to column
    // 0.
    EXPECT_FALSE(floodFill(image, {-0.5, 1}, 0));
    EXPECT_TRUE(floodFill(image, {3.5, 0}, 0)); // floor(3.5) is W: the last column
    EXPECT_FALSE(floodFill(image, {4, 0}, 0));
    EXPECT_FALSE(globalFill(image, {0, 3}, 0));
    EXPECT_FALSE(floodFill(image, {qQNaN(), 0}, 0));
    EXPECT_FALSE(floodFill(QImage(), {0, 0}, 0));
}

TEST(FloodFill, AlphaIsNotComparedSoTransparentCountsAsBlack) {
    const QImage image = picture({"t#.", "t#."});
    const auto dark = floodFill(image, {0, 0}, 0);
    ASSERT_TRUE(dark);
    EXPECT_EQ(dark->pixelsFilled, 4);
    EXPECT_EQ(dark->maskRect, QRect(0, 0, 2, 2));
}

// The search as a plain breadth-first walk over pixels.
std::vector<uchar> referenceFill(const QImage& image, QPoint seed, int threshold) {
    // The seed must lie inside the image, as it is used as an index unchecked. Both vectors start
    // out as zeros, meaning unfilled and unseen.
    const int w = image.width(), h = image.height();
    std::vector<uchar> mask(static_cast<std::size_t>(w) * h), visited(mask.size());
    const QRgb ref = image.pixel(seed);
    auto matches = [&](QRgb p) {
        return std::abs(qRed(p) - qRed(ref)) <= threshold && std::abs(qGreen(p) - qGreen(ref)) <= threshold &&
               std::abs(qBlue(p) - qBlue(ref)) <= threshold;
    };
    std::deque<QPoint> queue{seed};
    visited[seed.y() * w + seed.x()] = 1;
    while (!queue.empty()) {
        const QPoint p = queue.front();
        queue.pop_front();
        if (!matches(image.pixel(p)))
            continue;
        mask[p.y() * w + p.x()] = 255;
        for (QPoint n : {p + QPoint(-1, 0), p + QPoint(1, 0), p + QPoint(0, -1), p + QPoint(0, 1)})
            if (n.x() >= 0 && n.y() >= 0 && n.x() < w && n.y() < h && !visited[n.y() * w + n.x()]) {
                // Marked when queued, not when taken out; otherwise a pixel with several filled
                // neighbours would be queued once for each. Pixels that fail the colour test stay
                // marked too, so they are looked at once.
                visited[n.y() * w + n.x()] = 1;
                queue.push_back(n);
            }
    }
    return mask;
}

TEST(FloodFill, SelectsExactlyWhatAPixelByPixelSearchSelects) {
    // Noisy images of few levels make mazes of every shape: spirals, islands, holes.
    QRandomGenerator random(11);
    // The generator has a fixed seed, so each run sees the same 24 images and a failing round can
    // be repeated.
    for (int round = 0; round < 24; ++round) {
        const int w = 20 + random.bounded(60), h = 20 + random.bounded(60);
        QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Neighbouring levels differ by 40 in red and green and 20 in blue. Tolerances
                // below 40 give thresholds up to 102, so a fill spans no, one or two levels to
                // either side: tolerance 20 is threshold 51, one level.
                const int v = random.bounded(4) * 40;
                image.setPixel(x, y, qRgb(v, 255 - v, v / 2));
            }
        const QPoint seed(random.bounded(w), random.bounded(h));
        const double tolerance = random.bounded(40.0);
        const std::vector<uchar> expected = referenceFill(image, seed, fillThreshold(tolerance));
        const auto result = floodFill(image, QPointF(seed) + QPointF(0.5, 0.5), tolerance);
        ASSERT_TRUE(result);
        qint64 count = 0;
        // A null rectangle united with another gives the other, so the first filled pixel starts
        // the box.
        QRect box;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (expected[y * w + x]) {
                    ++count;
                    box |= QRect(x, y, 1, 1);
                }
        ASSERT_EQ(result->pixelsFilled, count);
        ASSERT_EQ(result->maskRect, box);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool inBox = box.contains(x, y);
                // The mask covers only its box, so its coordinates are shifted by the box corner.
                // Anything outside counts as unfilled.
                const uchar got = inBox ? result->mask.constScanLine(y - box.y())[x - box.x()] : 0;
                ASSERT_EQ(got, expected[y * w + x]) << "round " << round << " at " << x << "," << y;
            }
    }
}

TEST(FloodFill, StopsWhenAskedTo) {
    const QImage image = test::blankCanvas(300, 300, Qt::white);
    std::stop_source stop;
    // The stop is requested before the search begins. An empty result, not a partly filled mask,
    // is what a stopped fill returns.
    stop.request_stop();
    EXPECT_FALSE(floodFill(image, {5, 5}, 0, stop.get_token()));
    EXPECT_FALSE(globalFill(image, {5, 5}, 0, stop.get_token()));
    EXPECT_TRUE(floodFill(image, {5, 5}, 0));
}

// Runs the event loop until `done` or two seconds pass.
void spinUntil(const std::function<bool()>& done) {
    // Returns in silence on timeout, so callers must check the condition themselves afterwards.
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(RegionFillTask, HandsTheResultBackOnTheReceiversThread) {
    const QImage image = picture({"rr..", "rr..", "..rr", "..rr"});
    QObject receiver;
    // Two layers of "empty": the outer optional tells whether the callback ran, the inner result
    // whether the fill found anything. Both are checked before use.
    std::optional<RegionFillTask::Result> flood, global;
    Qt::HANDLE thread = nullptr;
    const auto a = RegionFillTask::start(false, image, {0, 0}, 0, &receiver, [&](RegionFillTask::Result r) {
        flood = std::move(r);
        thread = QThread::currentThreadId();
    });
    const auto b = RegionFillTask::start(true, image, {0, 0}, 0, &receiver, [&](RegionFillTask::Result r) { global = std::move(r); });
    EXPECT_FALSE(flood); // never within the call
    spinUntil([&] { return flood && global; });
    ASSERT_TRUE(flood && *flood);
    ASSERT_TRUE(global && *global);
    EXPECT_EQ((*flood)->pixelsFilled, 4);
    EXPECT_EQ((*global)->pixelsFilled, 8);
    EXPECT_EQ(thread, QThread::currentThreadId());
}

TEST(RegionFillTask, ACancelledFillOrAVanishedReceiverHearsNothing) {
    const QImage image = test::blankCanvas(400, 400, Qt::white);
    bool called = false;
    QObject receiver;
    const auto task = RegionFillTask::start(false, image, {1, 1}, 0, &receiver, [&](RegionFillTask::Result) { called = true; });
    // The event loop has not run since the start, so the callback cannot have been delivered yet,
    // however fast the fill was.
    task->cancel();
    EXPECT_TRUE(task->isCancelled());
    task->future().waitForFinished();
    // The condition is never met, so this runs the loop for the full two seconds and gives a
    // wrongly queued callback time to arrive. Waiting for the future first makes sure the work is
    // over by then.
    spinUntil([] { return false; });
    EXPECT_FALSE(called);

    auto gone = std::make_unique<QObject>();
    const auto orphan = RegionFillTask::start(true, image, {1, 1}, 0, gone.get(), [&](RegionFillTask::Result) { called = true; });
    // The receiver is destroyed while the fill may still be running; the task must finish without
    // calling back.
    gone.reset();
    orphan->future().waitForFinished();
    spinUntil([] { return false; });
    EXPECT_FALSE(called);
}

} // namespace
} // namespace vesk
