// The cursor trail, click ripple and region rows' rules over a real editor, and where the
// panel's quick trim and speed commands put their region.
#include "support/video/VideoModelFixture.h"
#include "video/effects/model/EffectRows.h"
#include "video/effects/model/QuickRegion.h"

#include <gtest/gtest.h>

#include <limits>

namespace vesk {
namespace {

class EffectRowRules : public test::VideoModelTest {
protected:
    std::shared_ptr<VideoEditorVM> vm = makeModel(Setup().withDuration(60));
};

TEST(EffectRowTexts, SliderValuesAndRegionRows) {
    using namespace EffectRows;
    EXPECT_EQ(fadeText(0.5), "0.5s");
    EXPECT_EQ(fadeText(kTrailFade.minimum), "0.2s");
    EXPECT_EQ(fadeText(kTrailFade.maximum), "2.0s");
    // The fraction is dropped, not rounded: 12.7 gives 12. Further down, NaN reads as 0 and 1e300
    // stops at the largest long long; converting such doubles straight to an integer is undefined
    // in C++.
    EXPECT_EQ(widthText(12.7), "12");
    EXPECT_EQ(widthText(10), "10");
    EXPECT_EQ(widthText(std::numeric_limits<double>::quiet_NaN()), "0");
    EXPECT_EQ(durationText(0.6), "0.60s");
    EXPECT_EQ(durationText(kRippleDuration.minimum), "0.15s");
    EXPECT_EQ(durationText(kRippleDuration.maximum), "2.50s");
    EXPECT_EQ(radiusText(40), "40");
    EXPECT_EQ(radiusText(1e300), QString::number(std::numeric_limits<long long>::max()));

    EXPECT_EQ(trimRowText(TrimRegion{QUuid::createUuid(), 5, 72}), QString::fromUtf8("0:05 – 1:12"));
    struct Case {
        double speed;
        const char* text;
    };
    // Speeds show one decimal even when whole, so 2 reads 2.0x.
    for (const Case c : {Case{1.5, "0:05 – 0:12 · 1.5x"}, Case{2, "0:05 – 0:12 · 2.0x"}, Case{0.5, "0:05 – 0:12 · 0.5x"}})
        EXPECT_EQ(speedRowText(SpeedRegion{QUuid::createUuid(), 5, 12, c.speed}), QString::fromUtf8(c.text));
}

TEST_F(EffectRowRules, NewProjectDefaults) {
    EXPECT_FALSE(vm->showCursorTrail());
    EXPECT_FALSE(vm->showClickRipple());
    EXPECT_EQ(EffectRows::fadeText(vm->cursorTrailWindowSec()), "0.5s");
    EXPECT_EQ(EffectRows::widthText(vm->cursorTrailWidth()), "10");
    EXPECT_EQ(EffectRows::durationText(vm->clickRippleDurationSec()), "0.60s");
    EXPECT_EQ(EffectRows::radiusText(vm->clickRippleRadiusPx()), "40");
    EXPECT_EQ(EffectRows::trailColor(*vm), EffectRows::kTrailColorDefault);
    EXPECT_EQ(EffectRows::rippleColor(*vm), EffectRows::kRippleColorDefault);
}

TEST_F(EffectRowRules, PicksKeepTheStoredAlphaAndResetsRestoreTheDefaults) {
    vm->setCursorTrailColorRGBA(CodableColor{1, 1, 1, 0.5});
    // Clears the mark left by the line above, so the pending autosave checked below can come from
    // the pick alone.
    vm->cancelPendingAutosave();
    // The pick's own alpha of 0.2 is dropped and the stored 0.5 kept, whereas a picked chapter
    // colour is made opaque.
    EffectRows::pickTrailColor(*vm, CodableColor{0, 0, 1, 0.2});
    EXPECT_EQ(vm->cursorTrailColorRGBA(), (CodableColor{0, 0, 1, 0.5}));
    EXPECT_TRUE(vm->isAutosavePending());

    vm->setClickRippleColorRGBA(CodableColor{0.1, 0.1, 0.1, 0.3});
    EffectRows::pickRippleColor(*vm, CodableColor{0, 1, 0, 1});
    EXPECT_EQ(vm->clickRippleColorRGBA(), (CodableColor{0, 1, 0, 0.3}));

    // A stored colour out of range is shown clamped, never written back by showing it.
    vm->setCursorTrailColorRGBA(CodableColor{2, -1, 0.5, 3});
    EXPECT_EQ(EffectRows::trailColor(*vm), (CodableColor{1, 0, 0.5, 1}));
    EXPECT_EQ(vm->cursorTrailColorRGBA(), (CodableColor{2, -1, 0.5, 3}));

    // Unlike a pick, a reset replaces the alpha too: the trail's stored 3 becomes 0.9.
    EffectRows::resetTrailColor(*vm);
    EffectRows::resetRippleColor(*vm);
    EXPECT_EQ(vm->cursorTrailColorRGBA(), (CodableColor{1.0, 0.9, 0.3, 0.9}));
    EXPECT_EQ(vm->clickRippleColorRGBA(), (CodableColor{1.0, 0.3, 0.3, 0.85}));
}

TEST_F(EffectRowRules, EffectEditsAreUndoneWithThePreviousUndoableEdit) {
    // No history: the change stays.
    vm->setCursorTrailWidth(20);
    vm->undo();
    EXPECT_DOUBLE_EQ(vm->cursorTrailWidth(), 20);

    // This gives undo a step to return to, taken with the width already at 20. The trail edits
    // below add no step of their own, so undoing the split brings back the state from before it:
    // trail off, default colour, width still 20.
    ASSERT_TRUE(vm->splitChapter(10, false));
    const std::size_t steps = vm->undoStack().size();
    vm->setShowCursorTrail(true);
    EffectRows::pickTrailColor(*vm, CodableColor{0, 0, 1, 1});
    EXPECT_EQ(vm->undoStack().size(), steps);
    vm->undo();
    EXPECT_FALSE(vm->showCursorTrail());
    EXPECT_DOUBLE_EQ(vm->cursorTrailWidth(), 20);
    EXPECT_EQ(vm->cursorTrailColorRGBA(), EffectRows::kTrailColorDefault);
}

TEST(QuickRegion, PlacesFiveSecondsAtThePlayheadInsideTheMovie) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double duration;
        double playhead;
        std::optional<TimeSpan> expected;
    };
    // The span is 5 s and slides back to fit: at 58 of 60 it becomes 55 to 60, and a playhead past
    // the end gives the same. A movie shorter than 5 s is covered whole. A negative or NaN
    // playhead counts as 0. A movie of 0.1 s still gets a region, while durations of 0.05, zero,
    // below zero and NaN get none.
    const Case cases[] = {
        {60, 10, TimeSpan{10, 15}}, {60, 58, TimeSpan{55, 60}}, {60, 100, TimeSpan{55, 60}},
        {3, 0, TimeSpan{0, 3}},     {3, 2.5, TimeSpan{0, 3}},   {60, -4, TimeSpan{0, 5}},
        {60, kNaN, TimeSpan{0, 5}}, {0.1, 0, TimeSpan{0, 0.1}}, {0.05, 0, std::nullopt},
        {0, 0, std::nullopt},       {-1, 0, std::nullopt},      {kNaN, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.duration << " at " << c.playhead);
        EXPECT_EQ(quickRegion(c.duration, c.playhead), c.expected);
    }
}

} // namespace
} // namespace vesk
