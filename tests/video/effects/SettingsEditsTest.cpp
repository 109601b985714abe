// The rules behind the panel's settings sections over a real editor: the crop by its
// edges, the canvas and export choices, the webcam layout and the track blocks.
#include "support/WaitUntil.h"
#include "support/video/VideoModelFixture.h"
#include "video/effects/model/CanvasEdits.h"
#include "video/effects/model/ExportChoiceEdits.h"
#include "video/effects/model/TrackBlocks.h"
#include "video/effects/model/WebcamLayoutEdits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace vesk {
namespace {

// Stands in for a damaged or missing number. NaN compares false with everything, so a clamp
// written with plain comparisons can let it through. The tests below therefore pin what each
// helper makes of it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The assertion stops this helper before an empty optional is read, but it ends only the helper:
// the calling test carries on with its next step. The sides are compared with a tolerance because
// the edits work in fractions, and values such as 0.95 + 0.05 need not come out exact in binary.
void expectRect(const std::optional<QRectF>& actual, const QRectF& expected) {
    ASSERT_TRUE(actual.has_value());
    EXPECT_NEAR(actual->x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual->y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual->width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual->height(), expected.height(), 1e-9);
}

class SettingsEdits : public test::VideoModelTest {
protected:
    std::shared_ptr<VideoEditorVM> vm = makeModel();
};

// ----- Crop ---------------------------------------------------------------------------------

TEST_F(SettingsEdits, CropEdgesMoveOneSideAndKeepTheSmallestCrop) {
    // One edit of one edge, where percent is the inset from that side of the frame and not the
    // position of the edge.
    struct Step {
        CropEdge edge;
        double percent;
    };
    // A start crop, the ratio lock and the edits applied in turn. An empty start means that no
    // crop is held, and the first edit then works from the full frame.
    struct Case {
        const char* name;
        std::optional<QRectF> start;
        bool locked;
        std::vector<Step> steps;
        QRectF expected;
    };
    // Rects are fractions of the frame with y pointing up, so a bottom inset moves y and a top
    // inset only shortens the height. An inset stops at 95, which leaves 0.05. When two edges
    // meet, the edited one gives way: with left at 50, a right inset of 60 would end at 0.4, so
    // the crop keeps its left edge and a width of 0.02. With the ratio locked, left at 10 keeps
    // the right edge at 0.75 and gives width 0.65; the height follows and stays centred on 0.5, so
    // y is 0.5 − 0.325 = 0.175.
    const Case cases[] = {
        {"left beyond the end", std::nullopt, false, {{CropEdge::left, 120}}, {0.95, 0, 0.05, 1}},
        {"left below zero", std::nullopt, false, {{CropEdge::left, -10}}, {0, 0, 1, 1}},
        {"left then right past it", std::nullopt, false, {{CropEdge::left, 50}, {CropEdge::right, 60}}, {0.5, 0, 0.02, 1}},
        {"bottom", std::nullopt, false, {{CropEdge::bottom, 30}}, {0, 0.3, 1, 0.7}},
        {"top", std::nullopt, false, {{CropEdge::top, 25}}, {0, 0, 1, 0.75}},
        {"locked ratio", QRectF(0.25, 0.25, 0.5, 0.5), true, {{CropEdge::left, 10}}, {0.1, 0.175, 0.65, 0.65}},
        {"locked, top", QRectF(0.25, 0.25, 0.5, 0.5), true, {{CropEdge::top, 0}}, {0.125, 0.25, 0.75, 0.75}},
        {"not a number", std::nullopt, false, {{CropEdge::left, kNaN}}, {0.95, 0, 0.05, 1}},
        {"huge", std::nullopt, false, {{CropEdge::right, 1e308}}, {0, 0, 0.05, 1}},
        {"stored crop out of the frame", QRectF(1.5, -1, -0.5, 3), false, {{CropEdge::bottom, 10}}, {0.98, 0.1, 0.02, 0.9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The model is shared by all rows, so both the crop and the lock are set again for each of
        // them; otherwise a row would start from the result of the one before.
        vm->setCropRect(c.start);
        vm->setCropAspectLocked(c.locked);
        for (const Step& step : c.steps)
            CanvasEdits::setCropInset(*vm, step.edge, step.percent);
        expectRect(vm->cropRect(), c.expected);
    }
}

TEST_F(SettingsEdits, CropReadsInsetsInPercentWithNinetyFiveAtMost) {
    EXPECT_EQ(CanvasEdits::cropInsetPercent(std::nullopt, CropEdge::left), 0);
    // With x 0.5 and width 0.02 the right edge is at 0.52, which leaves an inset of 48 percent.
    // The bottom inset is y itself, 30 percent.
    const QRectF crop(0.5, 0.3, 0.02, 0.7); // y-up: the top edge is at 1.0
    EXPECT_NEAR(CanvasEdits::cropInsetPercent(crop, CropEdge::left), 50, 1e-9);
    EXPECT_NEAR(CanvasEdits::cropInsetPercent(crop, CropEdge::right), 48, 1e-9);
    EXPECT_NEAR(CanvasEdits::cropInsetPercent(crop, CropEdge::bottom), 30, 1e-9);
    EXPECT_NEAR(CanvasEdits::cropInsetPercent(crop, CropEdge::top), 0, 1e-9);
    // Reading has the same ceiling as writing: 97 percent is reported as 95, although the stored
    // crop is still 0.97.
    EXPECT_EQ(CanvasEdits::cropInsetPercent(QRectF(0.97, 0, 0.03, 1), CropEdge::left), 95);
    // NaN reads as the ceiling, which matches what setCropInset does with a NaN percent.
    EXPECT_EQ(CanvasEdits::cropInsetPercent(QRectF(kNaN, 0, 1, 1), CropEdge::left), 95);
    // A crop that starts outside the frame would be −20 percent; it reads as 0.
    EXPECT_EQ(CanvasEdits::cropInsetPercent(QRectF(-0.2, 0, 1, 1), CropEdge::left), 0);
}

TEST_F(SettingsEdits, CropSwitchStartsFromTheFullFrameAndForgetsWhenOff) {
    CanvasEdits::setCropEnabled(*vm, true);
    expectRect(vm->cropRect(), {0, 0, 1, 1});
    CanvasEdits::setCropInset(*vm, CropEdge::left, 40);
    CanvasEdits::setCropEnabled(*vm, true); // an existing crop stays
    expectRect(vm->cropRect(), {0.4, 0, 0.6, 1});
    CanvasEdits::setCropEnabled(*vm, false);
    EXPECT_FALSE(vm->cropRect());
    // The earlier inset of 40 must not come back: switching off drops the crop altogether, so
    // switching on has only the full frame to start from.
    CanvasEdits::setCropEnabled(*vm, true);
    expectRect(vm->cropRect(), {0, 0, 1, 1});
    // Crop edits are saved but can't be undone one by one: they leave the undo stack alone and
    // only schedule an autosave.
    EXPECT_TRUE(vm->undoStack().empty());
    EXPECT_TRUE(vm->isAutosavePending());
}

// ----- Canvas choices -------------------------------------------------------------------------

TEST_F(SettingsEdits, AspectChoicesMapNoneToOriginalAndSelectNothingForOtherRatios) {
    // Index 0 is the entry for no fixed ratio. A stored ratio that no entry offers, such as 2.35,
    // gives no index at all, so it isn't mistaken for the original.
    EXPECT_EQ(CanvasEdits::aspectChoiceIndex(std::nullopt), 0);
    EXPECT_EQ(CanvasEdits::aspectChoiceIndex(16.0 / 9.0), 2);
    EXPECT_EQ(CanvasEdits::aspectChoiceIndex(0.5625), 3);
    EXPECT_EQ(CanvasEdits::aspectChoiceIndex(2.35), std::nullopt);
    // The way back: a ratio of 0 is the mark for "none" and must not reach the model as a real
    // ratio.
    EXPECT_EQ(CanvasEdits::aspectValue(0), std::nullopt);
    EXPECT_EQ(CanvasEdits::aspectValue(4.0 / 3.0), 4.0 / 3.0);
}

TEST_F(SettingsEdits, WallpaperTogglesTheDefaultAndItsEditsNeedAGradient) {
    // An edit must not create a gradient as a side effect; only the toggle does that.
    CanvasEdits::setGradientAngleDegrees(*vm, 45); // nothing to edit yet
    EXPECT_FALSE(vm->wallpaperGradient());
    CanvasEdits::toggleWallpaper(*vm);
    ASSERT_TRUE(vm->wallpaperGradient());
    EXPECT_EQ(*vm->wallpaperGradient(), GradientFill::defaultGradient());
    // The angle is held in radians and shown in degrees, so π/2 reads as 90°.
    EXPECT_EQ(vm->wallpaperGradient()->angle, std::numbers::pi / 2);
    EXPECT_EQ(CanvasEdits::angleText(vm->wallpaperGradient()->angle), QStringLiteral("90°"));

    // The colour goes in with alpha 0.5 and is stored opaque. The end colour has to survive an
    // edit of the start.
    CanvasEdits::setGradientStart(*vm, {1, 0, 0, 0.5});
    EXPECT_EQ(vm->wallpaperGradient()->startColor, (CodableColor{1, 0, 0, 1}));
    EXPECT_EQ(vm->wallpaperGradient()->endColor, GradientFill::defaultGradient().endColor);
    CanvasEdits::setGradientAngleDegrees(*vm, 180);
    EXPECT_NEAR(vm->wallpaperGradient()->angle, std::numbers::pi, 1e-12);

    CanvasEdits::toggleWallpaper(*vm);
    EXPECT_FALSE(vm->wallpaperGradient());
}

TEST_F(SettingsEdits, AngleAndMotionTexts) {
    // The text cuts toward zero and does not round: 89.9 gives 89 and −30.5 gives −30. Rounding
    // down instead would show −31.
    EXPECT_EQ(CanvasEdits::angleText(CanvasEdits::angleRadians(89.9)), QStringLiteral("89°"));
    EXPECT_EQ(CanvasEdits::angleText(CanvasEdits::angleRadians(-30.5)), QStringLiteral("-30°"));
    // Converting NaN to an integer is undefined in C++, so the text needs an answer of its own for
    // it.
    EXPECT_EQ(CanvasEdits::angleText(kNaN), QStringLiteral("0°"));
    EXPECT_EQ(CanvasEdits::motionText(0), QStringLiteral("0.0"));
    EXPECT_EQ(CanvasEdits::motionText(9.5), QStringLiteral("9.5"));
    EXPECT_EQ(CanvasEdits::motionText(10), QStringLiteral("10.0"));
}

// ----- Export choices ---------------------------------------------------------------------------

TEST_F(SettingsEdits, ExportChoicesStoreListedValuesAndNoneForOriginal) {
    using namespace ExportChoiceEdits;
    // The first choice carries 0 for "Original", the same value that selection gives when the
    // model holds none.
    EXPECT_EQ(frameRateChoices().front().value, 0);
    EXPECT_EQ(frameRateChoices().front().title, QStringLiteral("Original"));
    EXPECT_EQ(heightChoices().back().title, QStringLiteral("2160p"));
    EXPECT_EQ(selection(std::nullopt), 0);
    EXPECT_EQ(selection(25), 25); // selects no cell

    chooseFrameRate(*vm, 60);
    EXPECT_EQ(vm->exportFps(), 60);
    // 25 is not on the list, so it clears the 60 chosen before; neither 25 nor the old value
    // remains.
    chooseFrameRate(*vm, 25);
    EXPECT_EQ(vm->exportFps(), std::nullopt);
    chooseFrameRate(*vm, 30);
    // Choosing 0 stores none and not a frame rate of zero.
    chooseFrameRate(*vm, 0);
    EXPECT_EQ(vm->exportFps(), std::nullopt);
    chooseHeight(*vm, 1080);
    EXPECT_EQ(vm->exportResolutionHeight(), 1080);
    chooseHeight(*vm, 1000);
    EXPECT_EQ(vm->exportResolutionHeight(), std::nullopt);
}

TEST_F(SettingsEdits, OutputSizeAndEstimateTexts) {
    using namespace ExportChoiceEdits;
    EXPECT_EQ(resolutionText(std::nullopt), QStringLiteral("\u2014"));
    EXPECT_EQ(sizeEstimateText(std::nullopt), QStringLiteral("\u2014"));
    // Each side is rounded to the nearest whole pixel: 1279.5 goes up to 1280 and 720.4 down to
    // 720.
    EXPECT_EQ(resolutionText(QSizeF(1279.5, 720.4)), QStringLiteral("1280 \u00D7 720"));
    // Megabytes are decimal here, 12,345,678 / 1,000,000 = 12.3; counting in units of 1024 would
    // give 11.8.
    EXPECT_EQ(sizeEstimateText(12'345'678), QStringLiteral("~12.3 MB"));
    // A small file shows 1 KB, since 400 bytes rounded to whole kilobytes would read as nothing.
    EXPECT_EQ(sizeEstimateText(400), QStringLiteral("~1 KB"));

    // Before the movie's size is known there is nothing to show; then the model's own sums.
    vm->setSourceVideoSize(QSizeF(0, 0));
    EXPECT_EQ(resolutionText(vm->exportDimensions(720)), QStringLiteral("\u2014"));
    EXPECT_EQ(sizeEstimateText(vm->estimatedExportFileSize()), QStringLiteral("\u2014"));
    vm->setSourceVideoSize(QSizeF(1920, 1080));
    vm->setSourceFrameRate(30);
    // The width follows from the source ratio: 1920 × 720 / 1080 = 1280.
    EXPECT_EQ(resolutionText(vm->exportDimensions(720)), QStringLiteral("1280 \u00D7 720"));

    // The size is measured on the movie itself, a moment after it is asked for.
    auto measured = makeModel(Setup().withSource(moviePath()));
    measured->setSourceVideoSize(QSizeF(64, 36));
    measured->setSourceFrameRate(30);
    // Counts the announcements, so that the second wait below can tell a new result from the first
    // one.
    int announced = 0;
    QObject::connect(measured.get(), &VideoEditorVM::exportEstimateChanged, [&] { ++announced; });
    // The first read finds no result yet and shows the dash.
    EXPECT_EQ(sizeEstimateText(measured->estimatedExportFileSize()), QStringLiteral("\u2014"));
    // Not before the settings have rested half a second.
    clock.advance(std::chrono::milliseconds(400));
    EXPECT_FALSE(measured->estimatedExportFileSize().has_value());
    // This completes 400 + 100 = 500 ms on the test's clock, so the read in between must not have
    // restarted the rest period. The measurement itself takes real time, hence the separate wait
    // with its long limit.
    clock.advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(test::waitUntil([&] { return announced > 0; }, std::chrono::minutes(2)));
    EXPECT_TRUE(sizeEstimateText(measured->estimatedExportFileSize()).startsWith(QLatin1Char('~')));
    // Another setting, another measurement.
    measured->setExportResolutionHeight(720);
    // The old number must vanish at once, because it belongs to the previous height.
    EXPECT_EQ(measured->estimatedExportFileSize(), std::nullopt);
    clock.advance(std::chrono::milliseconds(500));
    ASSERT_TRUE(test::waitUntil([&] { return announced > 1; }, std::chrono::minutes(2)));
    EXPECT_TRUE(measured->estimatedExportFileSize().has_value());
}

TEST_F(SettingsEdits, PercentTextRoundsHalvesAway) {
    // 12.5 and 0.5 tell the rounding rules apart: rounding halves to even would give 12% and 0%,
    // and the slider's lowest values would look like no effect.
    const std::pair<double, const char*> cases[] = {{0.5, "50%"}, {0.125, "13%"}, {0.005, "1%"}, {0, "0%"}, {1, "100%"}};
    for (const auto& [intensity, text] : cases)
        EXPECT_EQ(ExportChoiceEdits::percentText(intensity), QString::fromUtf8(text)) << intensity;
}

// ----- Background ---------------------------------------------------------------------------------

TEST_F(SettingsEdits, ShowBackgroundGivesABareBackgroundItsPadding) {
    vm->switchBackground(true);
    // Without padding, a ratio or a wallpaper the background would have nowhere to show, so
    // switching it on supplies 32. A padding already set, such as the 12 below, is left as it is.
    EXPECT_EQ(vm->backgroundPadding(), 32);
    vm->switchBackground(false);
    vm->setBackgroundPadding(12);
    vm->switchBackground(true);
    EXPECT_EQ(vm->backgroundPadding(), 12);

    // A fixed ratio or a wallpaper is enough to make the background not bare, so the padding stays
    // 0 in both models. Each needs a fresh model, since the first one already holds a padding.
    auto ratio = makeModel();
    ratio->setCanvasAspectRatio(1.0);
    ratio->switchBackground(true);
    EXPECT_EQ(ratio->backgroundPadding(), 0);
    auto wallpaper = makeModel();
    CanvasEdits::toggleWallpaper(*wallpaper);
    wallpaper->switchBackground(true);
    EXPECT_EQ(wallpaper->backgroundPadding(), 0);
}

// ----- Webcam ---------------------------------------------------------------------------------------

TEST_F(SettingsEdits, WebcamReadsTheDefaultLayoutWhenNoneIsHeld) {
    using namespace WebcamLayoutEdits;
    // These readers accept an absent layout and answer with defaults, so the controls have
    // something to show before the model holds any layout.
    EXPECT_EQ(position(std::nullopt), WebcamLayoutPreset::bottomRight);
    EXPECT_EQ(size(std::nullopt), WebcamSizePreset::custom);
    EXPECT_TRUE(showsScale(std::nullopt));
    EXPECT_FALSE(showsCoordinates(std::nullopt));
    EXPECT_EQ(coordinate(std::nullopt, Axis::x), 0.5);
    EXPECT_EQ(scaleText(layoutOf(std::nullopt).scale), QStringLiteral("20%"));
    // The text cuts and does not round: 0.29 × 100 is slightly below 29 in binary, which gives 28.
    // Scales above 1 are shown as they are.
    EXPECT_EQ(scaleText(0.29), QStringLiteral("28%"));
    EXPECT_EQ(scaleText(1.5), QStringLiteral("150%"));
    EXPECT_EQ(coordinateText(0.5), QStringLiteral("0.50"));

    // Only the anchor is set here, so the position has to be derived from it.
    WebcamLayout topRight;
    topRight.anchor = WebcamAnchor::topRight;
    EXPECT_EQ(position(topRight), WebcamLayoutPreset::topRight);
    EXPECT_FALSE(showsCoordinates(topRight));
    WebcamLayout free;
    free.anchor = WebcamAnchor::custom;
    EXPECT_EQ(position(free), WebcamLayoutPreset::custom);
    EXPECT_TRUE(showsCoordinates(free));
    free.layoutPreset = WebcamLayoutPreset::center; // the preset decides over the anchor
    EXPECT_FALSE(showsCoordinates(free));
}

TEST_F(SettingsEdits, WebcamPositionAndSizeChoices) {
    using namespace WebcamLayoutEdits;
    WebcamLayout small = withSize(std::nullopt, WebcamSizePreset::small);
    EXPECT_EQ(small.scale, 0.14);
    EXPECT_FALSE(showsScale(small));
    // Choosing the custom size changes no number: it keeps the 0.14 of the small size and only
    // brings the scale control into view.
    WebcamLayout custom = withSize(small, WebcamSizePreset::custom);
    EXPECT_EQ(custom.scale, 0.14);
    EXPECT_TRUE(showsScale(custom));
    EXPECT_EQ(withSize(custom, WebcamSizePreset::large).scale, 0.28);

    // The centre has no anchor of its own. It is stored as a custom anchor at 0.5, 0.5, and the
    // preset is what keeps the coordinate rows hidden.
    WebcamLayout center = withPosition(std::nullopt, WebcamLayoutPreset::center);
    EXPECT_EQ(center.anchor, WebcamAnchor::custom);
    EXPECT_EQ(center.x, 0.5);
    EXPECT_EQ(center.y, 0.5);
    EXPECT_FALSE(showsCoordinates(center));
    WebcamLayout customPlace = withPosition(center, WebcamLayoutPreset::custom);
    EXPECT_TRUE(showsCoordinates(customPlace));
    EXPECT_EQ(coordinateText(coordinate(customPlace, Axis::x)), QStringLiteral("0.50"));

    // A corner keeps the free place, and "Custom" brings it back.
    WebcamLayout moved = withCoordinate(customPlace, Axis::x, 0.3);
    WebcamLayout corner = withPosition(moved, WebcamLayoutPreset::topLeft);
    EXPECT_EQ(corner.anchor, WebcamAnchor::topLeft);
    EXPECT_EQ(corner.layoutPreset, WebcamLayoutPreset::topLeft);
    EXPECT_EQ(withPosition(corner, WebcamLayoutPreset::custom).x, 0.3);
    // "Custom" on a layout without a place puts it in the middle.
    WebcamLayout bare = withPosition(WebcamLayout{}, WebcamLayoutPreset::custom);
    EXPECT_EQ(bare.x, 0.5);
    EXPECT_EQ(bare.y, 0.5);
}

// ----- Tracks ----------------------------------------------------------------------------------------

TEST_F(SettingsEdits, TrackBlocksFollowWhatTheRecordingHas) {
    struct Case {
        bool webcam, separate, audio;
        std::vector<TrackBlock> blocks;
    };
    // The flags are webcam, separate tracks and audio, in that order. Blocks come out as cam,
    // system, mic, whichever of them are present.
    const Case cases[] = {
        {false, false, false, {}},
        {true, false, false, {TrackBlock::cam}},
        {false, false, true, {TrackBlock::mic}},
        {true, false, true, {TrackBlock::cam, TrackBlock::mic}},
        {false, true, true, {TrackBlock::system, TrackBlock::mic}},
        {true, true, true, {TrackBlock::cam, TrackBlock::system, TrackBlock::mic}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrackBlocks::shown(c.webcam, c.separate, c.audio), c.blocks)
            << c.webcam << c.separate << c.audio;
    // These are C strings, so their contents are compared; a plain equality check would compare
    // the pointers.
    EXPECT_STREQ(TrackBlocks::info(TrackBlock::mic).emptyText, "No muted mic segments");
    EXPECT_STREQ(TrackBlocks::info(TrackBlock::system).symbol, "speaker.slash");
}

TEST_F(SettingsEdits, FiveSecondRangesAreCentredAndKeptInsideTheMovie) {
    struct Case {
        double duration, playhead;
        std::optional<std::pair<double, double>> range;
    };
    // The range is 2.5 s to either side of the playhead and is shifted, not cut, at the ends:
    // playhead 1 would give −1.5 to 3.5 and becomes 0 to 5, and 59 becomes 55 to 60. A movie of 3
    // s is covered whole, and one of 0.1 s gets no range.
    const Case cases[] = {
        {60, 30, std::pair{27.5, 32.5}}, {60, 1, std::pair{0.0, 5.0}}, {60, 59, std::pair{55.0, 60.0}},
        {3, 1, std::pair{0.0, 3.0}},     {0.1, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        auto model = makeModel(Setup().withDuration(c.duration));
        model->setPlayheadPosition(c.playhead);
        const std::optional<QUuid> id = TrackBlocks::addRangeAtPlayhead(*model, TrackBlock::mic);
        if (!c.range) {
            // A refused range must leave no trace, not even an undo step that would appear to do
            // nothing.
            EXPECT_FALSE(id);
            EXPECT_TRUE(model->micMuteRegions().empty());
            EXPECT_TRUE(model->undoStack().empty());
            continue;
        }
        ASSERT_EQ(model->micMuteRegions().size(), 1u);
        EXPECT_NEAR(model->micMuteRegions()[0].startSec, c.range->first, 1e-9);
        EXPECT_NEAR(model->micMuteRegions()[0].endSec, c.range->second, 1e-9);
    }
    TrackDisabledRegion shown;
    shown.startSec = 27.5;
    shown.endSec = 32.5;
    // Seconds are cut, so 27.5 reads 0:27.
    EXPECT_EQ(TrackBlocks::rangeText(shown), QStringLiteral("0:27 \u2013 0:32"));
    shown.startSec = 3725.9;
    // Minutes run on past the hour: 3725.9 s is 62 × 60 + 5.9. Only the start is compared, because
    // the end still has its earlier value.
    EXPECT_TRUE(TrackBlocks::rangeText(shown).startsWith(QStringLiteral("62:05")));
}

TEST_F(SettingsEdits, SameButtonTwiceGivesTwoRangesEachDeletedOnItsOwn) {
    vm->setHasSeparateAudioTracks(true);
    vm->setPlayheadPosition(30);
    const std::optional<QUuid> first = TrackBlocks::addRangeAtPlayhead(*vm, TrackBlock::system);
    const std::optional<QUuid> second = TrackBlocks::addRangeAtPlayhead(*vm, TrackBlock::system);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(vm->systemAudioMuteRegions().size(), 2u);
    // Both ranges cover the same five seconds, so the id is the only thing that tells them apart
    // when one is deleted.
    EXPECT_NE(*first, *second);
    // The new range is the timeline's selection, and one Undo takes it away again.
    EXPECT_EQ(vm->selectedRegionId(), (RegionRef{RegionKind::systemAudioMute, *second}));
    TrackBlocks::deleteRegion(*vm, TrackBlock::system, *first);
    ASSERT_EQ(vm->systemAudioMuteRegions().size(), 1u);
    EXPECT_EQ(vm->systemAudioMuteRegions()[0].id, *second);
    // Undo takes back the deletion, not the adding, so both ranges are there again.
    vm->undo();
    EXPECT_EQ(vm->systemAudioMuteRegions().size(), 2u);

    // Without separate tracks the System button does nothing.
    vm->setHasSeparateAudioTracks(false);
    // The refusal concerns new ranges only; those already stored stay in the model.
    EXPECT_FALSE(TrackBlocks::addRangeAtPlayhead(*vm, TrackBlock::system));
    EXPECT_EQ(vm->systemAudioMuteRegions().size(), 2u);
}

TEST_F(SettingsEdits, CamSwitchReadsAnAbsentLayoutAsShownAndHidesWithUndo) {
    auto cam = makeModel(Setup().withWebcam(path(QStringLiteral("cam.mp4"))));
    cam->setWebcamLayout(std::nullopt);
    // Taken after the setup, so that the comparison below counts only the step of the switch
    // itself.
    const std::size_t steps = cam->undoStack().size();
    EXPECT_TRUE(TrackBlocks::isEnabled(*cam, TrackBlock::cam));
    TrackBlocks::setEnabled(*cam, TrackBlock::cam, false);
    // Hiding has to create a layout, because an absent one reads as shown and has no place for the
    // visible flag.
    ASSERT_TRUE(cam->webcamLayout());
    EXPECT_FALSE(cam->webcamLayout()->visible);
    EXPECT_FALSE(TrackBlocks::isEnabled(*cam, TrackBlock::cam));
    EXPECT_EQ(cam->undoStack().size(), steps + 1);
    cam->undo();
    EXPECT_TRUE(TrackBlocks::isEnabled(*cam, TrackBlock::cam));
}

} // namespace
} // namespace vesk
