// The stitcher on frames of real pages: the four test pages cut at seeded random offsets,
// as a window would show them, and whole runs stitched through frame registration.

#include "capture/scroll/stitch/FrameRegistrar.h"
#include "capture/scroll/stitch/RegistrationRules.h"

#include "ScriptedRegistrationHost.h"
#include "ScrollPage.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <random>

using namespace vesk;
using namespace vesk::ScrollStitcher;
using vesk::test::ScrollPage;

namespace {

constexpr int kCorpusWidth = 640;
constexpr int kCorpusHeight = 480;

// The frame-to-frame search as registration runs it for a second frame, around the default
// advance.
std::optional<AppendPlan> registerPair(const QImage& previous, const QImage& current) {
    return findFrameAdvance(previous, grayFrame(previous), current, grayFrame(current),
                            RegistrationRules::defaultAdvance(current.height()));
}

struct PairFigures {
    int pairs = 0, correct = 0, refused = 0, wrong = 0, refusedWithoutOverlap = 0;
};

// The first row where two images differ, or -1.
int firstDifferentRow(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return 0;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), static_cast<std::size_t>(a.width()) * 4) != 0)
            return y;
    return -1;
}

} // namespace

class CutCorpus : public testing::TestWithParam<ScrollPage::Kind> {};

// Every pair either gives the true advance or is refused, never a wrong advance; pairs that
// do not overlap are refused, and pairs that overlap by half the frame or more are found
// (except on the page of identical rows, where a refusal is the right answer).
TEST_P(CutCorpus, PairsGiveTheTrueAdvanceOrNothing) {
    const ScrollPage page(GetParam(), kCorpusWidth);
    const int viewport = page.contentViewportHeight(kCorpusHeight);
    std::mt19937 random(58u + static_cast<unsigned>(GetParam()));
    PairFigures figures;
    for (int i = 0; i < 40; ++i) {
        const int from = static_cast<int>(random() % static_cast<unsigned>(page.maxOffset(kCorpusHeight) + 1));
        const int step = 8 + static_cast<int>(random() % static_cast<unsigned>(kCorpusHeight * 12 / 10 - 8 + 1));
        const int to = std::min(from + step, page.maxOffset(kCorpusHeight));
        const int advance = to - from;
        if (advance < 8)
            continue;
        const auto plan = registerPair(page.renderViewport(from, kCorpusHeight), page.renderViewport(to, kCorpusHeight));
        ++figures.pairs;
        if (!plan) {
            ++figures.refused;
            if (advance >= viewport)
                ++figures.refusedWithoutOverlap;
            EXPECT_FALSE(advance <= viewport / 2 && GetParam() != ScrollPage::Kind::repeated)
                << "refused " << from << " -> " << to;
        } else if (plan->advanceRows == advance) {
            ++figures.correct;
            EXPECT_LT(advance, viewport) << "frames without overlap registered";
        } else {
            ++figures.wrong;
            ADD_FAILURE() << "wrong advance " << plan->advanceRows << " for " << from << " -> " << to;
        }
    }
    std::printf("corpus cut %s: pairs %d, correct %d, refused %d (%d without overlap), wrong %d\n",
                GetParam() == ScrollPage::Kind::text       ? "text"
                : GetParam() == ScrollPage::Kind::grid     ? "grid"
                : GetParam() == ScrollPage::Kind::sticky   ? "sticky"
                                                           : "repeated",
                figures.pairs, figures.correct, figures.refused, figures.refusedWithoutOverlap, figures.wrong);
    EXPECT_EQ(figures.wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Pages, CutCorpus,
                         testing::Values(ScrollPage::Kind::text, ScrollPage::Kind::grid, ScrollPage::Kind::sticky,
                                         ScrollPage::Kind::repeated));

class StitchedRun : public testing::TestWithParam<ScrollPage::Kind> {};

// A whole capture: the first frame, then a frame after every wheel step of varied length
// down to the page bottom, each registered as the session does. The result equals the
// page painted in one piece, row for row; on the sticky page the header stays once at the
// top and the footer once at the end.
TEST_P(StitchedRun, EqualsThePageRenderedWhole) {
    const ScrollPage page(GetParam(), kCorpusWidth, 160);
    test::ScriptedRegistrationHost host;
    FrameRegistrar registrar(host);
    std::mt19937 random(11u + static_cast<unsigned>(GetParam()));
    int offset = 0;
    ASSERT_EQ(test::awaitResult(registrar.processCapturedFrame(page.renderViewport(0, kCorpusHeight), false)), CaptureOutcome::appended);
    while (offset < page.maxOffset(kCorpusHeight)) {
        offset = std::min(offset + 150 + static_cast<int>(random() % 160), page.maxOffset(kCorpusHeight));
        const QImage frame = page.renderViewport(offset, kCorpusHeight);
        host.recaptures = {frame};
        const CaptureOutcome outcome = test::awaitResult(registrar.registerFrame(frame, true));
        ASSERT_EQ(outcome, CaptureOutcome::appended) << "at offset " << offset;
    }
    const QImage stitched = registrar.takeStitchedImage().toImage();
    const QImage whole = page.renderWhole().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(stitched.size(), whole.size());
    EXPECT_EQ(firstDifferentRow(stitched, whole), -1);
}

INSTANTIATE_TEST_SUITE_P(Pages, StitchedRun,
                         testing::Values(ScrollPage::Kind::text, ScrollPage::Kind::grid, ScrollPage::Kind::sticky));
