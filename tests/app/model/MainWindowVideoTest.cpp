// Recordings in the main window: overtaken loads, the files a library recording is
// shown from, and its pending and unsaved edits when the window switches.
#include "MainWindowFixture.h"

#include "editor/EditorVM.h"
#include "export/ExportTargetAuthorizations.h"
#include "foundation/Cfg.h"
#include "support/LogLines.h"
#include "support/WaitUntil.h"
#include "video/model/VideoEditorVM.h"

#include <QFile>
#include <QThreadPool>

namespace vesk {
namespace {

using test::testId;

class MainWindowVideos : public test::MainWindowFixture {
public:
    // Lets every duration read finish and its result arrive.
    void drain() {
        QThreadPool::globalInstance()->waitForDone();
        settle();
        settle();
    }
};

TEST_F(MainWindowVideos, OvertakenLoadChangesNothing) {
    start({videoEntryFor(1, "a.mp4"), videoEntryFor(2, "b.mp4")});
    waitForVideoLoad();
    const std::vector<HistoryEntry> entries = store->entries();

    // A second recording while the first one's duration is still being read.
    vm->openEntry(entries[1], true);
    vm->openEntry(entries[0], true);
    int editorsInstalled = 0;
    QObject::connect(vm.get(), &MainWindowPort::modeChanged, [&] { editorsInstalled += vm->mode() == MainWindowMode::video; });
    waitForVideoLoad();
    drain();
    ASSERT_NE(video(), nullptr);
    EXPECT_EQ(video()->sourcePath(), path("a.mp4"));
    EXPECT_EQ(vm->currentEntryId(), testId(1));
    EXPECT_EQ(editorsInstalled, 1);

    // The same recording twice in a row: one editor, from the second load.
    vm->loadVideoEntry(entries[1]);
    vm->loadVideoEntry(entries[1]);
    editorsInstalled = 0;
    waitForVideoLoad();
    drain();
    EXPECT_EQ(editorsInstalled, 1);
    EXPECT_EQ(video()->sourcePath(), path("b.mp4"));

    // The capture hand-off leaves the load running; its result finds another item.
    vm->loadVideoEntry(entries[0]);
    writePicture(path("c.png"));
    CaptureResult captured;
    captured.image = picture(QSize(20, 10));
    vm->showCapturedEntry(captured, path("c.png"), QStringLiteral("CAPTURE"));
    drain();
    EXPECT_EQ(vm->mode(), MainWindowMode::image);
    EXPECT_EQ(vm->currentEntryId(), QStringLiteral("CAPTURE"));
    EXPECT_FALSE(vm->isShowingVideo());
}

TEST_F(MainWindowVideos, ApprovedCopyStandsInForTheLibraryFileAndTheProjectStaysInTheLibrary) {
    const QString copy = m_root.path() + QStringLiteral("/exported.mp4");
    writeMovie(copy);
    HistoryEntry entry = videoEntryFor(1, "v.mp4", false);
    entry.saveTargetPath = copy;
    approve(entry, copy);
    start({entry});
    waitForVideoLoad();
    ASSERT_NE(video(), nullptr);
    EXPECT_EQ(video()->sourcePath(), copy);
    EXPECT_EQ(vm->currentEntryFileURL(), copy);
    EXPECT_EQ(vm->userSavedURL(), copy);
    EXPECT_EQ(video()->projectFiles().autosaveTarget, path("v.vesk-video"));

    // The edit is autosaved beside the library file, not beside the copy.
    ASSERT_TRUE(video()->addTrimRegion(0.1, 0.3).has_value());
    clock.advance(VideoEditorVM::kAutosaveDelay);
    EXPECT_TRUE(QFileInfo::exists(path("v.vesk-video")));
    EXPECT_FALSE(QFileInfo::exists(m_root.path() + QStringLiteral("/exported.vesk-video")));
}

TEST_F(MainWindowVideos, RecordedSaveTargetWithoutItsFile) {
    // An approved copy that has gone is forgotten; a location that was never approved stays
    // recorded for the user to reconnect.
    const QString gone = m_root.path() + QStringLiteral("/gone.mp4");
    const QString unapproved = m_root.path() + QStringLiteral("/elsewhere.mp4");
    HistoryEntry approved = videoEntryFor(1, "a.mp4");
    approved.saveTargetPath = gone;
    approve(approved, gone);
    HistoryEntry foreign = videoEntryFor(2, "b.mp4");
    foreign.saveTargetPath = unapproved;
    start({approved, foreign});
    waitForVideoLoad();
    EXPECT_EQ(vm->userSavedURL(), std::nullopt);
    EXPECT_EQ(store->entries()[0].saveTargetPath, std::nullopt);

    vm->openEntry(store->entries()[1], true);
    waitForVideoLoad();
    EXPECT_EQ(vm->currentEntryId(), testId(2));
    EXPECT_EQ(vm->userSavedURL(), std::nullopt);
    EXPECT_EQ(store->entries()[1].saveTargetPath, unapproved);
}

TEST_F(MainWindowVideos, PendingRecordingEditIsWrittenBeforeTheSwitch) {
    start({videoEntryFor(1, "v.mp4"), imageEntryFor(2, "a.png")});
    waitForVideoLoad();
    ASSERT_NE(video(), nullptr);
    ASSERT_TRUE(video()->addTrimRegion(0.2, 0.4).has_value());
    ASSERT_TRUE(video()->isAutosavePending());

    vm->openEntry(store->entries()[1], true);
    EXPECT_EQ(alerts.prompts(), 0) << "written, so nothing is lost";
    EXPECT_EQ(vm->mode(), MainWindowMode::image);
    EXPECT_TRUE(QFileInfo::exists(path("v.vesk-video")));

    // Back on the recording, the edit is there.
    vm->openEntry(store->entries()[0], true);
    waitForVideoLoad();
    ASSERT_NE(video(), nullptr);
    EXPECT_EQ(video()->trimRegions().size(), 1u);
    EXPECT_FALSE(vm->hasUnsavedWork());
}

TEST_F(MainWindowVideos, UnsavedRecordingAsksBeforeItGoes) {
    // A chosen project that cannot be read turns autosave off: edits stay unsaved.
    const QString movie = m_root.path() + QStringLiteral("/outside.mp4");
    const QString project = m_root.path() + QStringLiteral("/outside-edit.vesk-video");
    writeMovie(movie);
    writeFile(project, "{ not a project");
    start({imageEntryFor(1, "a.png")});
    vm->openExternalVideo(movie, project);
    waitForVideoLoad();
    ASSERT_NE(video(), nullptr);
    const VideoEditorVM* shown = video();
    ASSERT_TRUE(video()->addTrimRegion(0.2, 0.4).has_value());
    ASSERT_TRUE(vm->hasUnsavedWork());

    // Cancel: nothing changes.
    vm->openEntry(store->entries()[0], true);
    ASSERT_EQ(alerts.prompts(), 1);
    EXPECT_EQ(alerts.shown.back().message, QStringLiteral("Unsaved annotations"));
    EXPECT_EQ(alerts.shown.back().informativeText,
              QStringLiteral("Switch to another item? Your current annotations will be discarded."));
    EXPECT_EQ(video(), shown);
    EXPECT_EQ(video()->trimRegions().size(), 1u);

    // The same question for another movie from outside; Discard switches.
    alerts.answers = {test::RecordingAlerts::SwitchAnswer::discard};
    vm->openExternalVideo(movie);
    EXPECT_EQ(alerts.prompts(), 2);
    EXPECT_EQ(vm->mode(), MainWindowMode::loadingVideo);
    waitForVideoLoad();
    ASSERT_NE(video(), nullptr);
    EXPECT_TRUE(video()->trimRegions().empty());
    EXPECT_EQ(readFile(project), QByteArray("{ not a project")) << "the chosen file is never overwritten";
}

} // namespace
} // namespace vesk
