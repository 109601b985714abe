/*
 * Checks the stitcher's building blocks one at a time, from the search geometry and the pixel
 * comparison to the overlap searches, the composition, the recovery from the stitched tail and the
 * size estimate. Inputs are gray frames painted by hand, or crops of a page of seeded noise whose
 * offsets give the true advance. An expected AppendPlan holds the frame width, the rows to append
 * and the frame row where they start, so its last two numbers add up to the frame height. The
 * helpers keep no state between tests.
 */
#include "capture/scroll/stitch/ScrollStitcher.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <random>

using namespace vesk;
using namespace vesk::ScrollStitcher;

namespace {

// Pixels lie row after row, one byte each. The width is widened to size_t first, so the product is
// not computed in int.
GrayFrame filled(int width, int height, std::uint8_t value) {
    GrayFrame g;
    g.width = width;
    g.height = height;
    g.pixels.assign(static_cast<std::size_t>(width) * height, value);
    return g;
}

// The index is not checked, so x and y must lie inside the frame, and the value is cut to a byte,
// so it must lie within 0 to 255.
void setPixel(GrayFrame& g, int x, int y, int value) { g.pixels[static_cast<std::size_t>(y) * g.width + x] = static_cast<std::uint8_t>(value); }

// Rows of seeded gray noise, each unique: row y of the "page" is the same whatever image
// it lands in, so crops of it are frames of a page scrolled by known offsets.
QImage noisePage(int width, int height, unsigned seed = 7) {
    // The noise is drawn pixel by pixel from one generator, so the same width and seed repeat the
    // same rows, while another width gives another page.
    QImage page(width, height, QImage::Format_RGB32);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(page.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int v = static_cast<int>(random() % 256);
            row[x] = qRgb(v, v, v);
        }
    }
    return page;
}

// The rows must lie inside the page: QImage::copy fills whatever lies outside with zero pixels,
// which would pass for page content.
QImage rowsOf(const QImage& page, int from, int count) { return page.copy(0, from, page.width(), count); }

} // namespace

// At a fraction of 0.3, a frame 900 wide loses 270 columns on each side and keeps 360. Fractions
// are cut off: 0.3 of 79 is 23.7, taken as 23, which leaves 79 - 46 = 33 columns. An empty frame
// gives an empty band.
TEST(ScrollStitcherNumbers, BandsOfTheSearch) {
    struct Row {
        int width, height;
        double fraction;
        Band expected;
    } rows[] = {
        {900, 700, 0.3, {270, 84, 360, 560}},
        {900, 700, 0.02, {18, 84, 864, 560}},
        {79, 139, 0.3, {23, 24, 33, 91}},
        {0, 0, 0.3, {0, 0, 0, 0}},
        {1920, 1080, 0.02, {38, 129, 1844, 865}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(band(row.width, row.height, row.fraction), row.expected) << row.width << "x" << row.height;
}

TEST(ScrollStitcherNumbers, SearchGeometryOfA900By700Frame) {
    const Band b = band(900, 700, 0.3);
    // The last argument is the expected advance, and 0 means there is none.
    const detail::SearchGeometry none = detail::searchGeometry(b, 700, 0);
    EXPECT_EQ(none.window, 96);
    EXPECT_EQ(none.bottomMargin, 87);
    // The largest advance is the frame height less the bottom margin, 700 - 87 = 613. With no
    // expectation the search centres on half of it, 306.
    EXPECT_EQ(none.maxAdvance, 613);
    EXPECT_EQ(none.expectedAdvance, 306);
    EXPECT_EQ(detail::searchGeometry(b, 700, 306).tolerance, 19);
    // A window of 96 rows can start at 560 - 96 = 464 rows below the band top at most. The
    // templates start at none, half and three quarters of that: 84, 84 + 232 and 84 + 348.
    EXPECT_EQ(detail::templateRows(b.top, b.bandHeight, 96), (std::vector<int>{84, 316, 432}));
    // A band shorter than its window keeps one template row; short bands use 48-row windows.
    EXPECT_EQ(detail::templateRows(30, 40, 48), (std::vector<int>{30}));
    // The window fits a fifth of the band height kept between 48 and 96: 200 rows give 40, raised
    // to 48; 300 give 60; the 560 rows above give 112, held at 96.
    EXPECT_EQ(detail::searchGeometry(Band{0, 24, 100, 200}, 300, 0).window, 48);
    EXPECT_EQ(detail::searchGeometry(Band{0, 24, 100, 300}, 400, 0).window, 60);
}

TEST(ScrollStitcherNumbers, MeanProfileColumnsForInnerWidth360) {
    const int inset = 270;
    // Positions are spread evenly with both ends included, and halves round up: the middle of 450
    // and 495 is 472.5, taken as 473. A single position is the start of the range.
    EXPECT_EQ(detail::samplePositions(inset + 20, inset + 90, 3), (std::vector<int>{290, 325, 360}));
    EXPECT_EQ(detail::samplePositions(inset + 180, inset + 225, 3), (std::vector<int>{450, 473, 495}));
    EXPECT_EQ(detail::samplePositions(inset + 270, inset + 315, 3), (std::vector<int>{540, 563, 585}));
    EXPECT_EQ(detail::samplePositions(5, 9, 1), (std::vector<int>{5}));

    // The profile is the mean of exactly those columns: marking them alone moves every mean.
    GrayFrame g = filled(900, 2, 0);
    for (int x : {290, 325, 360, 450, 473, 495, 540, 563, 585})
        setPixel(g, x, 1, 90);
    // Each row yields three means, one for each group of columns, and the rows follow one another,
    // so two rows give six values. A mean of exactly 90 is possible only if all three of its
    // columns are marked.
    const std::vector<float> profiles = detail::meanRowProfiles(g, inset, 360);
    ASSERT_EQ(profiles.size(), 6u);
    EXPECT_EQ((std::vector<float>(profiles.begin(), profiles.begin() + 3)), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ((std::vector<float>(profiles.begin() + 3, profiles.end())), (std::vector<float>{90, 90, 90}));
}

TEST(ScrollStitcherNumbers, CandidateOrderPutsTheLargerAdvanceFirstAtEqualDistance) {
    // The order spreads out from the expected advance of 4 until one side runs out, then finishes
    // the other, so each advance from 0 to 10 comes up once.
    EXPECT_EQ(detail::candidateAdvances(10, 4), (std::vector<int>{4, 5, 3, 6, 2, 7, 1, 8, 0, 9, 10}));
    // An expectation outside the range is moved to its nearer end: 9 becomes 5 here, and -2
    // becomes 0 below.
    EXPECT_EQ(detail::candidateAdvances(5, 9), (std::vector<int>{5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(detail::candidateAdvances(3, -2), (std::vector<int>{0, 1, 2, 3}));
}

TEST(ScrollStitcherNumbers, NormalizedCrossCorrelation) {
    // Real correlations lie between -1 and 1, so minus infinity marks input that has none: a
    // constant vector, empty vectors or vectors of different lengths.
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> ramp{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    std::vector<float> falling(ramp.rbegin(), ramp.rend());
    EXPECT_EQ(normalizedCrossCorrelation(std::vector<float>(11, 3.0f), ramp), -inf);
    EXPECT_EQ(normalizedCrossCorrelation({}, {}), -inf);
    EXPECT_EQ(normalizedCrossCorrelation(ramp, std::vector<float>(3, 1.0f)), -inf);
    EXPECT_NEAR(normalizedCrossCorrelation(ramp, ramp), 1.0f, 1e-6);
    EXPECT_NEAR(normalizedCrossCorrelation(ramp, falling), -1.0f, 1e-6);
}

// A vertical step of `step` gray levels at column 20 on 100: its samples have edge strength
// `step` and no other sample has any.
GrayFrame stepFrame(int step, int offset = 0) {
    // The offset brightens the whole frame evenly. It changes the difference between two frames
    // but leaves the edge strength as it was.
    GrayFrame g = filled(40, 60, static_cast<std::uint8_t>(100 + offset));
    for (int y = 0; y < 60; ++y)
        for (int x = 20; x < 40; ++x)
            setPixel(g, x, y, 100 + step + offset);
    return g;
}

TEST(ScrollStitcherComparison, ThresholdsOfEdgeAndChange) {
    const Band whole{0, 0, 40, 60};
    struct Row {
        const char* name;
        GrayFrame a, b;
        int shift;
        // The step gives one informative sample in each compared row, so the count equals the rows
        // left after the shift: 60 without one, 60 - 47 = 13 with a shift of 47.
        int evidence;
        float changedRatio;
    } rows[] = {
        {"edge strength exactly 10 is informative", stepFrame(10), stepFrame(10), 0, 60, 0},
        {"edge strength 9 is not", stepFrame(9), stepFrame(9), 0, 0, 1},
        {"a difference of exactly 18 is not a change", stepFrame(40), stepFrame(40, 18), 0, 60, 0},
        {"a difference of 19 is", stepFrame(40), stepFrame(40, 19), 0, 60, 1},
        {"blank frames give no evidence", filled(40, 60, 0), filled(40, 60, 0), 0, 0, 1},
        {"a shift leaving 13 rows still compares", stepFrame(40), stepFrame(40), 47, 13, 0},
        {"a shift leaving 12 rows fails", stepFrame(40), stepFrame(40), 48, 0, 1},
        {"frames of different sizes fail", stepFrame(40), filled(40, 59, 0), 0, 0, 1},
    };
    for (const Row& row : rows) {
        const InformativePixelComparison c = compareInformativePixels(row.a, row.b, whole, row.shift);
        EXPECT_EQ(c.evidenceCount, row.evidence) << row.name;
        EXPECT_FLOAT_EQ(c.changedRatio, row.changedRatio) << row.name;
        // Without evidence the whole result must equal the default one, whose changed ratio is 1,
        // so a failed comparison cannot pass for two equal frames.
        if (row.evidence == 0) {
            EXPECT_EQ(c, InformativePixelComparison{}) << row.name;
        }
    }
    // Every informative sample differs by the same 18 levels, so the reported difference is 18 as
    // well.
    EXPECT_FLOAT_EQ(compareInformativePixels(stepFrame(40), stepFrame(40, 18), whole, 0).difference, 18.0f);
}

TEST(ScrollStitcherOverlap, FindsTheAdvanceOfNoiseFramesAndRefusesWhatDoesNotFit) {
    const QImage page = noisePage(300, 900);
    // Shows the page rows 100 to 499, so a frame that starts at 100 + advance shares 400 - advance
    // rows with it.
    const QImage previous = rowsOf(page, 100, 400);
    const GrayFrame p = grayFrame(previous);
    const Band narrow = band(300, 400, 0.3);
    for (int advance : {8, 57, 150, 260}) {
        const GrayFrame c = grayFrame(rowsOf(page, 100 + advance, 400));
        const auto plan = findOverlap(p, c, 300, 400, 0, narrow, false, true);
        ASSERT_TRUE(plan) << advance;
        // For an advance of 57 the new rows start at frame row 343, just below the overlap.
        EXPECT_EQ(*plan, (AppendPlan{300, advance, 400 - advance}));
        // The wider band with both flags turned round must lead to the same plan as the narrow
        // one.
        EXPECT_EQ(findOverlap(p, c, 300, 400, 0, band(300, 400, 0.02), true, false), plan) << "edge cells " << advance;
    }
    // No overlap at all, a uniform previous frame, a band too narrow.
    EXPECT_FALSE(findOverlap(p, grayFrame(rowsOf(page, 500, 400)), 300, 400, 0, narrow, false, true));
    EXPECT_FALSE(findOverlap(filled(300, 400, 128), p, 300, 400, 0, narrow, false, true));
    EXPECT_FALSE(findOverlap(p, p, 300, 400, 0, Band{0, 84, 39, 200}, false, true));
    EXPECT_FALSE(findOverlap(p, p, 300, 400, 0, Band{0, 84, 200, 95}, false, true));
}

TEST(ScrollStitcherOverlap, StationaryTest) {
    const QImage page = noisePage(300, 900);
    const QImage frame = rowsOf(page, 100, 400);
    const GrayFrame gray = grayFrame(frame);
    EXPECT_TRUE(isFrameStationary(frame, frame.copy(), gray, 0));
    const QImage moved = rowsOf(page, 160, 400);
    EXPECT_FALSE(isFrameStationary(frame, moved, grayFrame(moved), 60));
    // One row less makes the sizes differ, and frames of different sizes are not stationary even
    // where their content agrees.
    EXPECT_FALSE(isFrameStationary(frame, rowsOf(page, 100, 399), grayFrame(rowsOf(page, 100, 399)), 0));
    // Two nearly uniform frames that differ slightly have nothing informative: stationary.
    QImage flat(300, 400, QImage::Format_RGB32);
    flat.fill(qRgb(120, 120, 120));
    QImage nearlyFlat = flat.copy();
    // One changed pixel rules out equal bytes, so the verdict has to come from the comparison of
    // informative pixels.
    nearlyFlat.setPixel(10, 10, qRgb(121, 121, 121));
    EXPECT_TRUE(isFrameStationary(flat, nearlyFlat, grayFrame(nearlyFlat), 0));
}

TEST(ScrollStitcherComposition, AppendsExactlyTheAdvanceRows) {
    const QImage page = noisePage(120, 400);
    const StitchedImage stitched(rowsOf(page, 0, 200));
    const QImage frame = rowsOf(page, 50, 200);
    // The start row and the advance must add up to the 200 rows of the frame: 150 + 50 does, 150 +
    // 49 does not. An advance of 0 is refused even where the sum fits. A start of -10 composes
    // with all 200 rows, as a start at row 0 would.
    struct Row {
        int advance, nextStartRow;
        bool composes;
    } rows[] = {{50, 150, true}, {49, 150, false}, {0, 200, false}, {0, 250, false}, {200, -10, true}};
    for (const Row& row : rows) {
        const auto composed = composeAppended(stitched, frame, 120, row.advance, row.nextStartRow);
        ASSERT_EQ(composed.has_value(), row.composes) << row.advance << " from " << row.nextStartRow;
        if (composed) {
            EXPECT_EQ(composed->height(), 200 + row.advance);
        }
    }
    const QImage joined = composeAppended(stitched, frame, 120, 50, 150)->toImage();
    // The composed image comes back as premultiplied ARGB, and QImage counts images of different
    // formats as unequal, so the expected rows are converted first.
    EXPECT_EQ(joined, rowsOf(page, 0, 250).convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

TEST(ScrollStitcherComposition, WiderFramesWidenTheImageAndLeaveNarrowRowsTransparent) {
    const QImage page = noisePage(160, 300);
    const StitchedImage stitched(page.copy(0, 0, 100, 100));
    // Appends all 40 rows of a frame 160 wide below 100 rows that are 100 wide.
    const auto composed = composeAppended(stitched, page.copy(0, 100, 160, 40), 160, 40, 0);
    ASSERT_TRUE(composed);
    const QImage image = composed->toImage();
    EXPECT_EQ(image.size(), QSize(160, 140));
    // Column 130 lies right of the narrow rows, where nothing was ever captured, so it must be
    // transparent and not black or white.
    EXPECT_EQ(qAlpha(image.pixel(130, 50)), 0);
    EXPECT_EQ(image.pixel(130, 120), page.pixel(130, 120));
    // The last 100 rows are 60 narrow and 40 wide ones, yet they come back at the full width.
    EXPECT_EQ(composed->lastRows(100).size(), QSize(160, 100));
}

TEST(ScrollStitcherComposition, ByteEqualityAndDuplicateTail) {
    const QImage page = noisePage(100, 300);
    EXPECT_TRUE(imagesHaveIdenticalBytes(rowsOf(page, 0, 50), rowsOf(page, 0, 50)));
    EXPECT_FALSE(imagesHaveIdenticalBytes(rowsOf(page, 0, 50), rowsOf(page, 1, 50)));
    // Two null images do not count as identical, so missing pictures are not mistaken for a
    // repeat.
    EXPECT_FALSE(imagesHaveIdenticalBytes(QImage(), QImage()));
    const StitchedImage stitched(rowsOf(page, 0, 120));
    // The frame starts at page row 40, so its rows 50 to 79 are the page rows 90 to 119, the last
    // 30 of the image. Starting at 51 shifts them by one and the match is gone. Starting at 71
    // would need row 100 of a frame that ends at 99.
    EXPECT_TRUE(isDuplicateTail(stitched, rowsOf(page, 40, 100), 100, 30, 50));
    EXPECT_FALSE(isDuplicateTail(stitched, rowsOf(page, 40, 100), 100, 30, 51));
    EXPECT_FALSE(isDuplicateTail(stitched, rowsOf(page, 40, 100), 100, 30, 71)); // past the frame
    EXPECT_FALSE(isDuplicateTail(stitched, rowsOf(page, 40, 100), 99, 30, 50));
}

TEST(ScrollStitcherSmallAdvance, FindsShiftsBelowEightRowsButNotNoShift) {
    const QImage page = noisePage(200, 400);
    const QImage previous = rowsOf(page, 50, 200);
    for (int shift : {1, 3, 7}) {
        const QImage current = rowsOf(page, 50 + shift, 200);
        const auto plan = findSmallAdvance(previous, current, grayFrame(previous), grayFrame(current));
        EXPECT_EQ(plan, (AppendPlan{200, shift, 200 - shift}));
    }
    // Identical frames give no plan at all, not a plan with an advance of 0, so a caller cannot
    // append nothing by mistake.
    EXPECT_FALSE(findSmallAdvance(previous, previous, grayFrame(previous), grayFrame(previous)));
}

TEST(ScrollStitcherTail, ExactOverlapAndBestMatchOfDegenerateTails) {
    const QImage page = noisePage(100, 300);
    // The first image ends with the page rows 70 to 99, and the second begins with them: 30 rows.
    EXPECT_EQ(detail::exactTailOverlap(rowsOf(page, 0, 100), rowsOf(page, 70, 100)), 30);
    QImage lines(100, 100, QImage::Format_RGB32);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            lines.setPixel(x, y, y % 10 < 5 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    // The stripes repeat every 10 rows, so an image laid over itself fits at 100, 90, 80 rows and
    // so on. An overlap that is not unique is reported as 0.
    EXPECT_EQ(detail::exactTailOverlap(lines, lines), 0);

    QImage flat(100, 100, QImage::Format_RGB32);
    flat.fill(Qt::gray);
    // A uniform template has no variation to correlate, so no position wins: the row stays 0, the
    // best score -1 and the second minus infinity.
    const detail::TailMatch match = detail::bestTailMatch(flat, grayFrame(page), 40, 0, 300);
    EXPECT_EQ(match.row, 0);
    EXPECT_EQ(match.best, -1.0f);
    EXPECT_EQ(match.second, -std::numeric_limits<float>::infinity());
    // Repetitive lines give no exact overlap, so the tail fallback has no plan.
    EXPECT_FALSE(recoverFromStitchedTail(StitchedImage(lines), lines, grayFrame(lines)));
}

TEST(ScrollStitcherTail, RecoversFromTheStitchedTailAndRefusesTwelveRowsOfOverlap) {
    const QImage page = noisePage(300, 1200);
    // The image ends at page row 499. A frame of 200 rows that starts at 400 therefore overlaps by
    // 100 and adds 100, and one that starts at 488 overlaps by only 12 and is refused. The one at
    // 600 leaves a gap of 100 rows.
    const StitchedImage stitched(rowsOf(page, 0, 500));
    struct Row {
        int frameTop;
        std::optional<int> advance;
    } rows[] = {{400, 100}, {330, 30}, {470, 170} /* 30 rows: the exact overlap */, {488, std::nullopt}, {600, std::nullopt}};
    for (const Row& row : rows) {
        const QImage frame = rowsOf(page, row.frameTop, 200);
        const auto plan = recoverFromStitchedTail(stitched, frame, grayFrame(frame));
        if (row.advance) {
            EXPECT_EQ(plan, (AppendPlan{300, *row.advance, 200 - *row.advance})) << row.frameTop;
        } else {
            EXPECT_FALSE(plan) << row.frameTop;
        }
    }
}

TEST(ScrollStitcherEstimate, CountsWhatIsHeldAfterTheAppend) {
    // The image after the append counts 4 bytes a pixel and the frame 18: 4 * 1024 * 126,212 + 18
    // * 1024 * 1080 is exactly 512 MiB.
    EXPECT_EQ(appendSizeEstimate(1024, 126'000, 212, 1024, 1080), 536'870'912);
    EXPECT_EQ(appendSizeEstimate(1920, 64'000, 648, 1920, 1080), std::int64_t{4} * 1920 * 64'648 + 18LL * 1920 * 1080);
    // Products of screen sizes stay exact in 64 bits.
    EXPECT_EQ(appendSizeEstimate(262'144, 262'144, 262'144, 262'144, 262'144),
              std::int64_t{4} * 262'144 * 524'288 + std::int64_t{18} * 262'144 * 262'144);
}

TEST(ScrollStitcherVocabulary, OutcomeRawValues) {
    for (const auto& [outcome, raw] : std::vector<std::pair<CaptureOutcome, QString>>{
             {CaptureOutcome::appended, "appended"},
             {CaptureOutcome::appendedUsingPrediction, "appendedUsingPrediction"},
             {CaptureOutcome::duplicate, "duplicate"},
             {CaptureOutcome::noMatch, "noMatch"},
             {CaptureOutcome::failed, "failed"},
             {CaptureOutcome::limitExceeded, "limitExceeded"},
             {CaptureOutcome::compositionFailed, "compositionFailed"}}) {
        // Each name is checked in both directions, so a value changed on one side only is noticed.
        EXPECT_EQ(toRaw(outcome), raw);
        EXPECT_EQ(captureOutcomeFromRaw(raw), outcome);
    }
    // The lookup distinguishes upper and lower case, and an unknown name gives no outcome instead
    // of a default one.
    EXPECT_FALSE(captureOutcomeFromRaw("Appended"));
}
