// Exact registration on frames of the test pages: the advance the bytes settle, among
// repeating rows the one the scroll asked for, across a blank stretch the distance counted,
// and nothing where the frames cannot tell.

#include "capture/scroll/stitch/ExactRegistration.h"
#include "capture/scroll/stitch/ScrollStitcher.h"

#include "ScrollPage.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vesk;
using namespace vesk::ScrollStitcher;
using vesk::test::ScrollPage;
using Kind = ScrollPage::Kind;

namespace {

struct Case {
    const char* name;
    Kind kind;
    int width, height;
    int from, to; // offsets of the last frame and the frame
    int expected; // the scroll distance the session passes (0: unknown)
    std::optional<ExactAdvance> answer;
    int fromPhase = 0, toPhase = 0; // moments of the animated boxes
};

std::optional<ExactAdvance> measured(int advance, int top = 0, int bottom = 0) {
    return ExactAdvance{advance, ExactKind::measured, top, bottom};
}

} // namespace

class ExactCases : public testing::TestWithParam<Case> {};

TEST_P(ExactCases, SettleTheAdvanceOrNothing) {
    const Case& c = GetParam();
    const ScrollPage page(c.kind, c.width, 300);
    const RowSignatures last = rowSignatures(page.renderViewport(c.from, c.height, c.fromPhase));
    const RowSignatures frame = rowSignatures(page.renderViewport(c.to, c.height, c.toPhase));
    const std::optional<ExactAdvance> found = findExactAdvance(last, frame, c.expected);
    if (!c.answer) {
        EXPECT_FALSE(found) << "found " << found->advance;
        return;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(found->advance, c.answer->advance);
    EXPECT_EQ(found->kind, c.answer->kind);
    // Bars are told only where the frames show them; rows alike at either end may join them.
    EXPECT_GE(found->fixedTop, c.answer->fixedTop);
    EXPECT_GE(found->fixedBottom, c.answer->fixedBottom);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, ExactCases,
    testing::Values(
        Case{"text_small_step", Kind::text, 640, 480, 100, 160, 0, measured(60)},
        Case{"text_step_of_nine_tenths", Kind::text, 640, 480, 100, 532, 0, measured(432)},
        Case{"long_step_on_a_tall_frame", Kind::text, 640, 800, 300, 980, 600, measured(680)},
        Case{"one_row", Kind::text, 640, 480, 100, 101, 0, measured(1)},
        Case{"sticky_bars", Kind::sticky, 640, 480, 0, 300, 0,
             measured(300, ScrollPage::kHeaderHeight, ScrollPage::kFooterHeight)},
        Case{"noisy_under_a_header", Kind::noisy, 800, 600, 200, 620, 0, measured(420, ScrollPage::kHeaderHeight)},
        Case{"dark_chat", Kind::dark, 480, 640, 50, 450, 0, measured(400)},
        Case{"mixed", Kind::mixed, 900, 700, 0, 500, 0, measured(500)},
        Case{"animation_changed_between_frames", Kind::animated, 640, 480, 400, 700, 0, measured(300), 3, 4},
        Case{"only_the_animation_changed", Kind::animated, 640, 480, 400, 400, 0,
             ExactAdvance{0, ExactKind::stationary, 0, 0}, 3, 4},
        // Rows alike but for their numbers: the numbers settle it, whatever distance was asked.
        Case{"alike_rows", Kind::table, 1024, 700, 330, 930, 633, measured(600)},
        // Identical rows: every period explains the frames.
        Case{"identical_rows_distance_asked", Kind::repeated, 640, 480, 200, 580, 380,
             ExactAdvance{380, ExactKind::periodic, 0, 0}},
        Case{"identical_rows_distance_near", Kind::repeated, 640, 480, 200, 580, 377,
             ExactAdvance{380, ExactKind::periodic, 0, 0}},
        Case{"identical_rows_distance_unknown", Kind::repeated, 640, 480, 200, 580, 0, std::nullopt},
        Case{"identical_rows_distance_between_periods", Kind::repeated, 640, 480, 200, 580, 400, std::nullopt},
        // Into the blank stretch of the gap page (its text ends above row 850, the stretch
        // runs to row 3260).
        Case{"into_the_blank_distance_asked", Kind::gap, 640, 500, 600, 1000, 400,
             ExactAdvance{400, ExactKind::counted, 0, 0}},
        Case{"into_the_blank_distance_unknown", Kind::gap, 640, 500, 600, 1000, 0, std::nullopt},
        // A distance that would have left the last text lines in the frame is contradicted.
        Case{"into_the_blank_distance_too_short", Kind::gap, 640, 500, 600, 1000, 100, std::nullopt},
        // Out of it, more than two frames further (the frames between, blank too, never
        // entered the image): only the last frame's blankness lets it pass.
        Case{"out_of_the_blank_past_a_frame", Kind::gap, 640, 500, 1800, 3000, 1200,
             ExactAdvance{1200, ExactKind::counted, 0, 0}},
        Case{"text_past_a_frame", Kind::text, 640, 480, 0, 700, 700, std::nullopt}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The frames of another page register at nothing, with or without a distance.
TEST(ExactRegistration, FramesOfAnotherPageRegisterNowhere) {
    const QImage text = ScrollPage(Kind::text, 640, 300).renderViewport(300, 480);
    const QImage grid = ScrollPage(Kind::grid, 640).renderViewport(300, 480);
    for (int expected : {0, 200})
        EXPECT_FALSE(findExactAdvance(rowSignatures(text), rowSignatures(grid), expected)) << expected;
    // Nor does a frame of another size, or one too narrow for its segments.
    EXPECT_FALSE(findExactAdvance(rowSignatures(text), rowSignatures(text.copy(0, 0, 640, 400)), 0));
    EXPECT_TRUE(rowSignatures(text.copy(0, 0, 15, 480)).isEmpty());
}

// Across a stretch longer than a frame, the composition fills the rows between the two
// frames with the stretch's own and the result is the page's rows.
TEST(ExactRegistration, PastAFrameTheStretchIsFilledWithItsOwnRows) {
    const ScrollPage page(Kind::gap, 640);
    const int h = 500;
    const QImage last = page.renderViewport(1800, h), frame = page.renderViewport(3000, h);
    const auto found = findExactAdvance(rowSignatures(last), rowSignatures(frame), 1200);
    ASSERT_TRUE(found);
    const StitchedImage start(last);
    const auto stitched = appendFrame(start, last, frame, AppendPlan{640, 1200, 0}, PlanSource::lastFrame, found->fixedTop);
    ASSERT_TRUE(stitched);
    const QImage whole = page.renderWhole().convertToFormat(QImage::Format_RGB32);
    const QImage image = stitched->toImage().convertToFormat(QImage::Format_RGB32);
    const QImage expected = whole.copy(0, 1800, 640, h + 1200);
    ASSERT_EQ(image.size(), expected.size());
    for (int y = 0; y < image.height(); ++y)
        ASSERT_EQ(std::memcmp(image.constScanLine(y), expected.constScanLine(y), 640 * 4), 0) << "row " << y;
}
