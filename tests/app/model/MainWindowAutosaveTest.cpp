// The image project autosave on a manual clock: one write per burst, none on opening,
// and the flushes before the window shows something else.
#include "MainWindowFixture.h"

#include "documents/VeskDocument.h"
#include "documents/VeskVideoDocument.h"
#include "editor/EditorVM.h"
#include "support/FullDisk.h"
#include "support/LogLines.h"
#include "support/RecordedNotices.h"
#include "support/Unprivileged.h"
#include "support/WaitUntil.h"
#include "video/model/VideoEditorVM.h"

#include <QThreadPool>

#include <sys/stat.h>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using test::FullDisk;
using test::testId;

class MainWindowAutosave : public test::MainWindowFixture {
public:
    std::size_t projectLayers(const QString& name) const {
        auto editor = EditorVM::load(path(name));
        return editor ? (*editor)->layers().size() : 0;
    }
    // A capture handed over while `name` lies in the folder, as the capture road does.
    void handOverCapture(const char* name, const char* id) {
        CaptureResult result;
        result.image = picture(QSize(20, 20));
        vm->showCapturedEntry(result, path(QString::fromLatin1(name)), QString::fromLatin1(id));
    }
};

TEST_F(MainWindowAutosave, WritesOncePerBurstAndNeverOnOpening) {
    start({imageEntryFor(1, "a.png")});
    ASSERT_NE(image(), nullptr);
    clock.advance(10s);
    EXPECT_FALSE(QFileInfo::exists(path("a.vesk"))) << "opening wrote the project";

    // Three edits 1 s apart: the write waits for 1.5 s of quiet after the last one.
    for (int i = 0; i < 3; ++i) {
        edit();
        clock.advance(1s);
    }
    clock.advance(400ms);
    EXPECT_FALSE(QFileInfo::exists(path("a.vesk")));
    clock.advance(100ms);
    EXPECT_EQ(autosaveWrites(), 1);
    EXPECT_EQ(projectLayers("a.vesk"), 3u);
    EXPECT_FALSE(image()->hasUnsavedChanges());
    clock.advance(10s);
    EXPECT_EQ(autosaveWrites(), 1);

    // The library learns of the project, and the strip gets the flattened edit.
    EXPECT_TRUE(store->entries()[0].hasVeskSidecar);
    EXPECT_EQ(thumbnails.invalidated, QStringList{testId(1)});
    ASSERT_TRUE(test::waitUntil([&] { return !thumbnails.stored.empty(); }));
    EXPECT_EQ(thumbnails.stored.size(), 1u);
    const QImage flattened = thumbnails.stored[0].second;
    EXPECT_EQ(flattened.size(), QSize(40, 30));
    // The boxes the edits added are in it, over the picture.
    EXPECT_EQ(flattened.pixelColor(3, 3).rgb(), QColor(Qt::blue).rgb());
    EXPECT_EQ(flattened.pixelColor(30, 20).rgb(), QColor(Qt::darkCyan).rgb());
}

// Where the project names a Save As copy, the entry records it and the cache rebuilds the
// picture itself; a location inside the library is not handed to the library at all.
TEST_F(MainWindowAutosave, RecordsOnlyASaveTargetOutsideTheLibrary) {
    struct Case {
        const char* name;
        bool insideLibrary;
    };
    for (const Case& c : {Case{"outside", false}, Case{"inside", true}}) {
        SCOPED_TRACE(c.name);
        const QString target = c.insideLibrary ? path("exported.png") : m_root.path() + QStringLiteral("/exported.png");
        writePicture(target);
        HistoryEntry entry = imageEntryFor(1, "a.png");
        writeProject(path("a.vesk"), 1, QSize(40, 30), target);
        if (!c.insideLibrary) {
            entry.saveTargetPath = target;
            approve(entry, target);
        }
        entry.hasVeskSidecar = true;
        start({entry});
        thumbnails = {};
        EXPECT_EQ(vm->userSavedURL(), c.insideLibrary ? std::nullopt : std::optional<QString>(target));

        edit();
        clock.advance(MainWindowVM::kAutosaveDelay);
        EXPECT_EQ(store->entries()[0].saveTargetPath, c.insideLibrary ? std::nullopt : std::optional<QString>(target));
        EXPECT_EQ(thumbnails.invalidated, QStringList{testId(1)});
        QThreadPool::globalInstance()->waitForDone();
        settle();
        EXPECT_EQ(thumbnails.stored.size(), c.insideLibrary ? 1u : 0u);
        // The project itself keeps what it named.
        EXPECT_EQ(VeskDocument::readSaveTargetPath(path("a.vesk")), target);
        vm.reset();
        store.reset();
    }
}

TEST_F(MainWindowAutosave, SwitchingWritesTheEditsOfTheLastMoments) {
    start({imageEntryFor(1, "a.png"), imageEntryFor(2, "b.png")});
    edit();
    clock.advance(500ms);
    vm->openEntry(store->entries()[1], true);
    EXPECT_EQ(vm->currentEntryId(), testId(2));
    EXPECT_EQ(alerts.prompts(), 0);
    EXPECT_EQ(projectLayers("a.vesk"), 1u);
    // The old image's timer is gone with its editor: no second write later.
    clock.advance(10s);
    EXPECT_EQ(autosaveWrites(), 1);
}

TEST_F(MainWindowAutosave, CaptureHandOffWritesTheEditsOfTheLastMoments) {
    start({imageEntryFor(1, "a.png")});
    edit();
    clock.advance(500ms);
    writePicture(path("c.png"));
    CaptureResult result;
    result.image = picture(QSize(20, 20));
    vm->showCapturedEntry(result, path("c.png"), QStringLiteral("CAPTURE"));
    EXPECT_EQ(projectLayers("a.vesk"), 1u);
    clock.advance(10s);
    EXPECT_FALSE(QFileInfo::exists(path("c.vesk"))) << "the capture itself was written unedited";
}

// A save folder the user cannot write: every try fails and says so, the edits stay in
// memory, and leaving the image asks first; "Discard" on the same entry reloads it.
TEST_F(MainWindowAutosave, ReadOnlySaveFolderKeepsTheImageDirtyAndTheSwitchAsks) {
    start({imageEntryFor(1, "a.png"), imageEntryFor(2, "b.png")});
    ASSERT_EQ(::chmod(QFile::encodeName(m_root.path()).constData(), 0755), 0);
    for (const char* name : {"a.png", "b.png", "index.json"})
        ASSERT_EQ(::chmod(QFile::encodeName(path(QString::fromLatin1(name))).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0555), 0);
    QThreadPool::globalInstance()->waitForDone();
    HistoryStore::taskPool().waitForDone();

    EXPECT_TRUE(test::runWithoutRootPrivileges([&] {
        bool ok = true;
        const auto check = [&ok](bool condition, const char* what) {
            if (!condition) {
                std::fprintf(stderr, "failed: %s\n", what);
                ok = false;
            }
        };
        edit();
        clock.advance(MainWindowVM::kAutosaveDelay);
        edit();
        clock.advance(MainWindowVM::kAutosaveDelay);
        check(image()->hasUnsavedChanges(), "the image stays dirty");
        check(!vm->autosave(), "a flush reports the failure");

        alerts.answers = {MainWindowAlerts::SwitchAnswer::cancel, MainWindowAlerts::SwitchAnswer::discard};
        vm->openEntry(store->entries()[1], true);
        check(alerts.prompts() == 1 && vm->currentEntryId() == testId(1), "Cancel keeps the image");
        check(image()->layers().size() == 2, "with its edits");
        vm->openEntry(store->entries()[0], true);
        check(alerts.prompts() == 2 && vm->currentEntryId() == testId(1), "Discard on the same entry");
        check(image()->layers().empty(), "reloads it from disk");
        return ok;
    }));
    EXPECT_FALSE(QFileInfo::exists(path("a.vesk")));
}

// An arrow drawn while the disk is full, then another capture: the edit waits in memory,
// the user is told once, nothing counts as saved, and the write happens once space returns.
TEST_F(MainWindowAutosave, AnEditMadeOnAFullDiskIsKeptToldOnceAndWrittenWhenSpaceReturns) {
    start({imageEntryFor(1, "a.png")});
    writePicture(path("c.png"));
    test::RecordedNotices notices;
    {
        FullDisk full;
        ASSERT_TRUE(full.active());
        edit();
        clock.advance(MainWindowVM::kAutosaveDelay);
        EXPECT_TRUE(image()->hasUnsavedChanges());
        EXPECT_FALSE(store->entries()[0].hasVeskSidecar) << "an entry whose project is not on disk is not saved";
        ASSERT_TRUE(vm->autosaveFailureMessage());
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices.all()[0].summary, QStringLiteral("Edits can't be saved"));

        handOverCapture("c.png", "CAPTURE");
        EXPECT_EQ(vm->currentEntryId(), QStringLiteral("CAPTURE"));
        EXPECT_EQ(vm->unwrittenProjectCount(), 1u);
        clock.advance(MainWindowVM::kAutosaveRetryInterval);
        edit();
        clock.advance(MainWindowVM::kAutosaveDelay);
        EXPECT_EQ(notices.size(), 1u) << "told once";
        EXPECT_TRUE(vm->autosaveFailureMessage());
    }
    EXPECT_FALSE(QFileInfo::exists(path("a.vesk")));

    // Space returns: the next retry writes both, and the banner goes.
    clock.advance(MainWindowVM::kAutosaveRetryInterval);
    EXPECT_EQ(projectLayers("a.vesk"), 1u);
    EXPECT_EQ(projectLayers("c.vesk"), 1u);
    EXPECT_TRUE(store->entries()[0].hasVeskSidecar);
    EXPECT_EQ(vm->autosaveFailureMessage(), std::nullopt);
    EXPECT_EQ(vm->unwrittenProjectCount(), 0u);
    vm->openEntry(store->entries()[0], true);
    ASSERT_EQ(vm->currentEntryId(), testId(1));
    EXPECT_EQ(image()->layers().size(), 1u) << "reopened with its edit";
}

// Still full when the entry is opened again: the waiting editor itself comes back; still
// full at the end, the last flush of a run that ends with space back writes it.
TEST_F(MainWindowAutosave, WaitingEditsComeBackOnReopeningAndAreWrittenAtTheEnd) {
    start({imageEntryFor(1, "a.png")});
    writePicture(path("c.png"));
    {
        FullDisk full;
        edit();
        clock.advance(MainWindowVM::kAutosaveDelay);
        handOverCapture("c.png", "CAPTURE");
        vm->openEntry(store->entries()[0], true);
        ASSERT_EQ(vm->currentEntryId(), testId(1));
        EXPECT_EQ(image()->layers().size(), 1u) << "the edits that wait, not the file on disk";
        EXPECT_TRUE(image()->hasUnsavedChanges());
        EXPECT_EQ(vm->unwrittenProjectCount(), 0u);
        handOverCapture("c.png", "CAPTURE-2");
        EXPECT_EQ(vm->unwrittenProjectCount(), 1u);
    }
    // The application's end flushes (also on SIGTERM, through the quit).
    vm->flushPendingAutosaves();
    EXPECT_EQ(projectLayers("a.vesk"), 1u);
    EXPECT_TRUE(store->entries()[0].hasVeskSidecar);
}

// A recording's edit on a full disk, as an image's: kept dirty with its editor through a
// capture hand-off, told once, tried again on the timer, and written when space returns.
TEST_F(MainWindowAutosave, ARecordingEditMadeOnAFullDiskIsKeptToldOnceAndWrittenWhenSpaceReturns) {
    start({videoEntryFor(1, "v.mp4")});
    waitForVideoLoad();
    ASSERT_NE(video(), nullptr);
    writePicture(path("c.png"));
    test::RecordedNotices notices;
    {
        FullDisk full;
        ASSERT_TRUE(full.active());
        ASSERT_TRUE(video()->addTrimRegion(0.2, 0.4).has_value());
        clock.advance(VideoEditorVM::kAutosaveDelay);
        EXPECT_TRUE(video()->hasUnsavedEdits());
        ASSERT_TRUE(vm->autosaveFailureMessage());
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices.all()[0].summary, QStringLiteral("Edits can't be saved"));
        clock.advance(MainWindowVM::kAutosaveRetryInterval);
        EXPECT_TRUE(video()->hasUnwrittenEdits()) << "tried again, in vain";

        handOverCapture("c.png", "CAPTURE");
        EXPECT_EQ(vm->mode(), MainWindowMode::image);
        EXPECT_EQ(vm->unwrittenProjectCount(), 1u);
        clock.advance(MainWindowVM::kAutosaveRetryInterval);
        EXPECT_EQ(notices.size(), 1u) << "told once";
        EXPECT_TRUE(vm->autosaveFailureMessage());
    }
    EXPECT_FALSE(QFileInfo::exists(path("v.vesk-video")));

    // Space returns: the next retry writes it, and the banner goes.
    clock.advance(MainWindowVM::kAutosaveRetryInterval);
    const Result<VeskVideoDocument> written = VeskVideoDocument::load(path("v.vesk-video"));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->trimRegions.size(), 1u);
    EXPECT_EQ(vm->autosaveFailureMessage(), std::nullopt);
    EXPECT_EQ(vm->unwrittenProjectCount(), 0u);
    vm->openEntry(store->entries()[0], true);
    waitForVideoLoad();
    ASSERT_NE(video(), nullptr);
    EXPECT_EQ(video()->trimRegions().size(), 1u) << "reopened with its edit";
    EXPECT_FALSE(vm->hasUnsavedWork());
}

// Still full when the recording is opened again: its waiting editor comes back; the end
// of the run, with space back, writes it.
TEST_F(MainWindowAutosave, WaitingRecordingEditsComeBackOnReopeningAndAreWrittenAtTheEnd) {
    start({videoEntryFor(1, "v.mp4")});
    waitForVideoLoad();
    ASSERT_NE(video(), nullptr);
    writePicture(path("c.png"));
    {
        FullDisk full;
        ASSERT_TRUE(video()->addTrimRegion(0.2, 0.4).has_value());
        clock.advance(VideoEditorVM::kAutosaveDelay);
        const VideoEditorVM* edited = video();
        handOverCapture("c.png", "CAPTURE");
        vm->openEntry(store->entries()[0], true);
        ASSERT_EQ(vm->currentEntryId(), testId(1));
        ASSERT_EQ(video(), edited) << "the editor whose edits wait, not the file on disk";
        EXPECT_EQ(video()->trimRegions().size(), 1u);
        EXPECT_TRUE(video()->hasUnsavedEdits());
        EXPECT_EQ(vm->unwrittenProjectCount(), 0u);
        handOverCapture("c.png", "CAPTURE-2");
        EXPECT_EQ(vm->unwrittenProjectCount(), 1u);
    }
    // The application's end flushes (also on SIGTERM, through the quit).
    vm->flushPendingAutosaves();
    const Result<VeskVideoDocument> written = VeskVideoDocument::load(path("v.vesk-video"));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->trimRegions.size(), 1u);
}

TEST_F(MainWindowAutosave, FailedWritesAreLogged) {
    start({imageEntryFor(1, "a.png")});
    // A folder where the project should be: the atomic write cannot replace it.
    ASSERT_TRUE(QDir().mkpath(path("a.vesk/inside")));
    edit();
    clock.advance(MainWindowVM::kAutosaveDelay);
    EXPECT_TRUE(test::loggedLines().last().startsWith(QStringLiteral("[MainWindowVM] Autosave failed: ")));
    EXPECT_TRUE(image()->hasUnsavedChanges());
    EXPECT_FALSE(store->entries()[0].hasVeskSidecar);
}

} // namespace
} // namespace vesk
