/*
 * Exercises the editor model's undo and redo stacks together with the autosave that its edits arm.
 * An edit puts the state before it on the undo stack, and undo and redo then exchange whole
 * snapshots, which the tests compare for equality. Time is the fixture's own clock, so an autosave
 * fires only when a test advances it. Moves of an existing trim record no step; whoever drags it
 * has to push the snapshot taken beforehand.
 */
#include "support/video/VideoModelFixture.h"

#include <QFile>

using namespace std::chrono_literals;
using namespace vesk;
using vesk::test::VideoModelTest;

namespace {

using VideoHistoryTest = VideoModelTest;

TEST_F(VideoHistoryTest, EmptyStacksChangeNothingAndArmNothing) {
    auto model = makeModel();
    const VideoSnapshot before = model->makeSnapshot();
    model->undo();
    model->redo();
    EXPECT_EQ(model->makeSnapshot(), before);
    EXPECT_FALSE(model->isAutosavePending());
}

TEST_F(VideoHistoryTest, FiftyStepsAreKeptAndTheOldestGoesFirst) {
    auto model = makeModel();
    // Each edit stores the state before it, so 51 edits store 51 states. The limit of 50 drops the
    // oldest, the one without any trim, and 50 undos therefore stop at the single region 0 to 0.5.
    for (int i = 0; i < 51; ++i)
        model->addTrimRegion(i, i + 0.5);
    EXPECT_EQ(model->undoStack().size(), 50u);
    for (int i = 0; i < 50; ++i)
        model->undo();
    ASSERT_EQ(model->trimRegions().size(), 1u) << "the 50th undo brings back the state after the first edit";
    EXPECT_EQ(model->trimRegions()[0].startSec, 0);
    const VideoSnapshot oldest = model->makeSnapshot();
    // One undo too many finds an empty stack: the state stays as it is and the redo stack does not
    // grow past 50.
    model->undo();
    EXPECT_EQ(model->makeSnapshot(), oldest);
    EXPECT_EQ(model->redoStack().size(), 50u);
}

TEST_F(VideoHistoryTest, UndoAndRedoExchangeWholeStatesAndANewEditDropsRedo) {
    auto model = makeModel();
    model->addTrimRegion(1, 2);
    // Values of different kinds are set so that the snapshot comparison after the redo covers
    // colour, gradient, crop and frame rate as well as regions.
    model->setBackgroundColor(QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.8f));
    model->setWallpaperGradient(GradientFill{{1, 0, 0, 1}, {0, 0, 1, 0.5}, 1.25});
    model->setCropRect(QRectF(0.1, 0.1, 0.5, 0.5));
    model->setExportFps(30);
    model->addSpeedRegion(3, 5, 2);
    const VideoSnapshot edited = model->makeSnapshot();

    model->undo();
    EXPECT_TRUE(model->speedRegions().empty());
    model->redo();
    EXPECT_EQ(model->makeSnapshot(), edited);

    model->undo();
    // An edit after an undo starts a new branch, so the undone speed region can no longer be
    // redone. The trims left are 1 to 2 and 7 to 8.
    model->addTrimRegion(7, 8);
    EXPECT_TRUE(model->redoStack().empty());
    model->redo();
    EXPECT_EQ(model->trimRegions().size(), 2u);
    EXPECT_TRUE(model->speedRegions().empty());
}

TEST_F(VideoHistoryTest, AStepArmsOneAutosaveAfterAllItsWrites) {
    auto model = makeModel();
    model->addTrimRegion(1, 2);
    model->flushAutosave();
    // The flush has just written the project. Removing it means that a file found later can only
    // come from the autosave the undo armed.
    ASSERT_TRUE(QFile::remove(projectPath()));

    std::vector<bool> armedDuringWrites;
    int writes = 0;
    // Notes at each change signal whether an autosave is already pending. One undo sends many of
    // these signals, and arming before the last of them could save a half-restored state.
    QObject::connect(model.get(), &VideoEditorVM::changed, model.get(), [&] {
        armedDuringWrites.push_back(model->isAutosavePending());
        ++writes;
    });
    model->undo();
    EXPECT_GE(writes, 33);
    EXPECT_EQ(std::count(armedDuringWrites.begin(), armedDuringWrites.end(), true), 0);
    EXPECT_TRUE(model->isAutosavePending());
    // The autosave is due 1500 ms after the undo: nothing at 1499 ms, the file one millisecond
    // later.
    clock.advance(1499ms);
    EXPECT_FALSE(QFile::exists(projectPath()));
    clock.advance(1ms);
    EXPECT_TRUE(QFile::exists(projectPath()));
    EXPECT_FALSE(model->hasUnsavedEdits());
}

TEST_F(VideoHistoryTest, UndoingTheMicrophoneSwitchRestoresThePlayersMute) {
    auto model = makeModel();
    model->seek(10);
    model->setMicTrackEnabled(false, true);
    ASSERT_TRUE(model->player().isMuted());
    // The mute is held by the player, outside the model's own switch, so restoring a step has to
    // pass it on in both directions.
    model->undo();
    EXPECT_TRUE(model->micTrackEnabled());
    EXPECT_FALSE(model->player().isMuted());
    model->redo();
    EXPECT_TRUE(model->player().isMuted());
}

TEST_F(VideoHistoryTest, StoredValuesOutsideTheirChoicesComeBackAsDefaults) {
    auto model = makeModel();
    model->setBackgroundColor(Qt::red);
    VideoSnapshot odd = model->makeSnapshot();
    // Three components instead of four make the colour unusable, and 25 fps and height 900 are not
    // among the choices. Pushing the altered snapshot by hand lets undo() meet values that the
    // setters would not store.
    odd.backgroundColorRGBA = {0.5, 0.5, 0.5};
    odd.exportFps = 25;
    odd.exportResolutionHeight = 900;
    model->pushUndo(odd);
    model->undo();
    EXPECT_EQ(model->backgroundColor(), QColor(Qt::black));
    EXPECT_EQ(model->exportFps(), std::nullopt);
    EXPECT_EQ(model->exportResolutionHeight(), std::nullopt);

    VideoSnapshot valid = model->makeSnapshot();
    valid.backgroundColorRGBA = {1.25, -0.5, 0.5, 1}; // extended sRGB is kept unclamped
    valid.exportFps = 24;
    valid.exportResolutionHeight = 1440;
    model->pushUndo(valid);
    model->undo();
    EXPECT_EQ(model->exportFps(), 24);
    EXPECT_EQ(model->exportResolutionHeight(), 1440);
    EXPECT_EQ(model->makeSnapshot().backgroundColorRGBA, valid.backgroundColorRGBA);
}

TEST_F(VideoHistoryTest, TheDirtyTestFollowsEditsSavesAndUndo) {
    auto model = makeModel();
    EXPECT_FALSE(model->hasUnsavedEdits()) << "after opening";
    model->addTrimRegion(1, 2);
    EXPECT_TRUE(model->hasUnsavedEdits()) << "after an edit";
    clock.advance(VideoEditorVM::kAutosaveDelay);
    EXPECT_FALSE(model->hasUnsavedEdits()) << "after the autosave";
    model->setShowShadow(true);
    EXPECT_TRUE(model->hasUnsavedEdits());
    // Being dirty is a comparison with the saved state, not a flag: switching the shadow on and
    // off again leaves nothing to save.
    model->setShowShadow(false);
    EXPECT_FALSE(model->hasUnsavedEdits()) << "the same state again";
    model->addTrimRegion(3, 4);
    // Returns to the state with the trim 1 to 2, which is the one the autosave wrote.
    model->undo();
    EXPECT_FALSE(model->hasUnsavedEdits()) << "after the edit is undone";
}

TEST_F(VideoHistoryTest, ADraggedTrimIsUndoneAsTheOneStepItsViewRecords) {
    auto model = makeModel();
    const QUuid id = *model->addTrimRegion(10, 12);
    const std::size_t steps = model->undoStack().size();
    const VideoSnapshot beforeDrag = model->makeSnapshot();
    // Stands for the mouse moves of a drag; each keeps the region 2 s long.
    for (double start : {10.5, 11.0, 11.5})
        model->updateTrimRegion(id, start, start + 2);
    EXPECT_EQ(model->undoStack().size(), steps) << "moves record no step of their own";
    EXPECT_TRUE(model->isAutosavePending());
    // The step is recorded once, at the end, with the state from before the first move. A single
    // undo therefore goes from 11.5 straight back to 10.
    model->pushUndo(beforeDrag);
    model->undo();
    EXPECT_EQ(model->trimRegions()[0].startSec, 10);
    EXPECT_EQ(model->undoStack().size(), steps);
}

TEST_F(VideoHistoryTest, UpdatingAnUnknownTrimChangesNothing) {
    auto model = makeModel();
    model->addTrimRegion(1, 2);
    // Adding the region armed an autosave; it is cancelled so that the last check sees only what
    // the update does.
    model->cancelPendingAutosave();
    const VideoSnapshot before = model->makeSnapshot();
    int notified = 0;
    QObject::connect(model.get(), &VideoEditorVM::trimRegionsChanged, model.get(), [&] { ++notified; });
    model->updateTrimRegion(QUuid::createUuid(), 5, 6);
    EXPECT_EQ(model->makeSnapshot(), before);
    EXPECT_EQ(notified, 0);
    EXPECT_FALSE(model->isAutosavePending());
}

} // namespace
