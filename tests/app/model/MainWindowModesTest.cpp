// What the main window shows after each road that changes it, and its reaction to the
// library list.
#include "MainWindowFixture.h"

#include "editor/EditorNotifications.h"
#include "editor/EditorVM.h"
#include "foundation/NotificationHub.h"
#include "support/LogLines.h"
#include "video/model/VideoEditorVM.h"

#include <QFile>

namespace vesk {
namespace {

using test::MainWindowFixture;
using test::testId;

// Drives the main window model through a table of named roads and compares what it publishes with
// what each road should leave, then adds tests for sequences that one end state cannot describe. A
// row pairs an action, which starts the model, moves it and checks details on the way, with a
// function giving the final mode, entry, file, save target and video flag. The parameterized test
// runs the action first and asks for the expectation afterwards, both on the same fixture. Rows
// about recordings wait for the load to end, unless the loading state is itself what they expect.
struct Expected {
    MainWindowMode kind;
    // Empty for an empty window, but also for an unsaved capture or a movie from outside the
    // library, so it says nothing about the mode by itself.
    std::optional<QString> entryId;
    std::optional<QString> file;     // name in the save folder, or absolute
    std::optional<QString> userSaved; // absolute
    // Covers loading as well as the finished editor: rows that expect loadingVideo set it too.
    bool showingVideo = false;
};

// One case of the table. Both callables take the fixture because the table is built before any
// test runs, when there is no folder to name a path in.
struct Row {
    // Becomes the last part of the test name, so it must be unique and use only letters, digits
    // and underscores.
    const char* name;
    // Returns nothing so that the ASSERT macros can be used inside. A failed one leaves only this
    // callable, and the comparison in the test body still runs.
    std::function<void(MainWindowFixture&)> act;
    std::function<Expected(MainWindowFixture&)> expected;
};

// Builds a capture in memory only. A caller that also passes a file path has to put a picture
// there itself.
CaptureResult capture(QSize size = QSize(50, 20), bool incomplete = false) {
    CaptureResult result;
    result.image = MainWindowFixture::picture(size, Qt::magenta);
    result.captureDate = QDateTime::currentDateTimeUtc();
    result.isIncomplete = incomplete;
    return result;
}

class ModeTransitions : public MainWindowFixture, public ::testing::WithParamInterface<Row> {};

// The action has to finish before expected is called, because the comparison looks only at the
// final state. Whatever matters on the way, such as alerts or log lines, is checked inside the
// action.
TEST_P(ModeTransitions, PublishesModeAndEntry) {
    GetParam().act(*this);
    const Expected expected = GetParam().expected(*this);
    EXPECT_EQ(vm->mode(), expected.kind);
    EXPECT_EQ(vm->currentEntryId(), expected.entryId);
    std::optional<QString> file = expected.file;
    // A bare name means a file in the save folder, an absolute path stays as given: "b.png"
    // becomes path("b.png"), while the outside.mp4 rows pass through unchanged.
    if (file && !file->startsWith(u'/'))
        file = path(*file);
    EXPECT_EQ(vm->currentEntryFileURL(), file);
    EXPECT_EQ(vm->userSavedURL(), expected.userSaved);
    EXPECT_EQ(vm->isShowingVideo(), expected.showingVideo);
    // An empty window must not keep a sidecar path, or a later write could reach the project of
    // the entry that has just left. In the other modes the value depends on the road, so the rows
    // check it.
    if (expected.kind == MainWindowMode::empty) {
        EXPECT_EQ(vm->autosaveTargetSidecar(), std::nullopt);
    }
}

// The rows share nothing, as googletest builds a fresh fixture for each. The braces of Expected
// follow its field order: mode, entry, file, save target, video flag. An omitted flag means false.
const Row kRows[] = {
    {"NewModelOverAnEmptyLibrary", [](MainWindowFixture& f) { f.start(); },
     [](MainWindowFixture&) { return Expected{MainWindowMode::empty, {}, {}, {}}; }},
    {"NewModelOpensTheNewestOpenableEntry",
     [](MainWindowFixture& f) {
         // The newest has lost its file; the next one opens, without any prompt.
         f.start({f.imageEntryFor(1, "gone.png", false), f.imageEntryFor(2, "b.png"), f.imageEntryFor(3, "c.png")});
         EXPECT_TRUE(f.alerts.shown.empty());
     },
     [](MainWindowFixture&) { return Expected{MainWindowMode::image, testId(2), "b.png", {}}; }},
    {"NewModelOpensAProjectWithItsSaveAsCopy",
     [](MainWindowFixture& f) {
         const QString copy = f.m_root.path() + QStringLiteral("/a-copy.png");
         f.writePicture(copy);
         HistoryEntry entry = f.imageEntryFor(1, "a.png");
         entry.saveTargetPath = copy;
         entry.hasVeskSidecar = true;
         // The project names the same copy as the entry does. Picture, project and approval must
         // all be in place before start, which opens the entry at once.
         f.writeProject(f.path("a.vesk"), 2, QSize(40, 30), copy);
         f.approve(entry, copy);
         f.start({entry});
         ASSERT_NE(f.image(), nullptr);
         // Two layers prove that the project was read, since a bare picture opens with none.
         EXPECT_EQ(f.image()->layers().size(), 2u);
     },
     [](MainWindowFixture& f) {
         return Expected{MainWindowMode::image, testId(1), "a.png", f.m_root.path() + QStringLiteral("/a-copy.png")};
     }},
    {"CaptureHandedOff",
     [](MainWindowFixture& f) {
         f.start({f.imageEntryFor(1, "a.png")});
         f.writePicture(f.path("c.png"), QSize(50, 20));
         // The store holds entry 1 only. The window takes the id CAPTURE and the path as they are
         // handed over, without looking for them in the library.
         f.vm->showCapturedEntry(capture(), f.path("c.png"), QStringLiteral("CAPTURE"));
         // The sidecar is derived from the file: c.png gives c.vesk beside it.
         EXPECT_EQ(f.vm->autosaveTargetSidecar(), f.path("c.vesk"));
         EXPECT_EQ(f.image()->captureWarningMessage(), std::nullopt);
     },
     [](MainWindowFixture&) { return Expected{MainWindowMode::image, QStringLiteral("CAPTURE"), "c.png", {}}; }},
    {"UnsavedCaptureHasNoEntryNorFile",
     [](MainWindowFixture& f) {
         f.start({f.imageEntryFor(1, "a.png")});
         f.vm->showUnsavedCapture(capture(), QStringLiteral("The disk is full."));
         // Without a file there is no sidecar path to derive, so the autosave has no target.
         EXPECT_EQ(f.vm->autosaveTargetSidecar(), std::nullopt);
     },
     [](MainWindowFixture&) { return Expected{MainWindowMode::image, {}, {}, {}}; }},
    {"ProjectThatCannotBeReadEmptiesTheWindow",
     [](MainWindowFixture& f) {
         f.start({f.imageEntryFor(1, "a.png"), f.imageEntryFor(2, "b.png")});
         // Cut-off JSON, written after start, when a.png is already on screen. The window must go
         // from that image to empty, not keep it and not fall back on b.png.
         f.writeFile(f.path("b.vesk"), "{\"broken\":");
         f.vm->openEntry(f.store->entries()[1], true);
     },
     [](MainWindowFixture&) { return Expected{MainWindowMode::empty, {}, {}, {}}; }},
    {"DeletingTheOnlyEntryEmptiesTheWindow",
     [](MainWindowFixture& f) {
         f.start({f.imageEntryFor(1, "a.png")});
         f.vm->deleteCurrentEntry();
     },
     [](MainWindowFixture&) { return Expected{MainWindowMode::empty, {}, {}, {}}; }},
    {"DeletingTheNewestOnScreenShowsTheNextOlder",
     [](MainWindowFixture& f) {
         f.start({f.imageEntryFor(1, "a.png"), f.imageEntryFor(2, "b.png"), f.imageEntryFor(3, "c.png")});
         // The list runs from newest to oldest, so with 1 gone the next older is 2, not 3.
         f.vm->deleteCurrentEntry();
     },
     [](MainWindowFixture&) { return Expected{MainWindowMode::image, testId(2), "b.png", {}}; }},
    {"TrimmedImageStaysTheEntry",
     [](MainWindowFixture& f) {
         f.start({f.imageEntryFor(1, "a.png")});
         NotificationHub::shared().post(QString::fromLatin1(Notifications::kTrimCompleted),
                                        QVariant::fromValue(MainWindowFixture::picture(QSize(12, 9))));
         // Lets the event loop run before the check, so that the trim has been taken in however it
         // is delivered.
         MainWindowFixture::settle();
         ASSERT_NE(f.image(), nullptr);
         // The 12 by 9 size tells the trimmed picture from the one opened at start, while entry
         // and file must stay as they were.
         EXPECT_EQ(f.image()->baseImage().size(), QSize(12, 9));
     },
     [](MainWindowFixture&) { return Expected{MainWindowMode::image, testId(1), "a.png", {}}; }},
    // Recordings: the loading state at once, then the editor or an empty window.
    {"LibraryVideoLoadStarts",
     [](MainWindowFixture& f) {
         f.start({f.imageEntryFor(1, "a.png"), f.videoEntryFor(2, "v.mp4")});
         f.vm->openEntry(f.store->entries()[1], true);
         // True before the movie is loaded, because a library recording counts by its entry. The
         // external movie further down has no entry and counts only once it is loaded.
         EXPECT_TRUE(f.vm->isCurrentMediaVideo());
         // The recording has a file, but no image project is derived from it.
         EXPECT_EQ(f.vm->autosaveTargetSidecar(), std::nullopt);
     },
     [](MainWindowFixture&) {
         // The action does not wait, so the comparison sees the loading state. With a wait it
         // would become the LibraryVideoLoaded row.
         return Expected{MainWindowMode::loadingVideo, testId(2), "v.mp4", {}, true};
     }},
    {"LibraryVideoLoaded",
     [](MainWindowFixture& f) {
         f.start({f.imageEntryFor(1, "a.png"), f.videoEntryFor(2, "v.mp4")});
         f.vm->openEntry(f.store->entries()[1], true);
         // The load ends asynchronously, and the editor asked for on the next line exists only
         // then.
         f.waitForVideoLoad();
         ASSERT_NE(f.video(), nullptr);
         EXPECT_EQ(f.video()->sourcePath(), f.path("v.mp4"));
         EXPECT_TRUE(f.alerts.shown.empty());
     },
     [](MainWindowFixture&) { return Expected{MainWindowMode::video, testId(2), "v.mp4", {}, true}; }},
    {"LibraryVideoThatCannotBeRead",
     [](MainWindowFixture& f) {
         // The false keeps the helper from writing a movie, so the load finds the junk written on
         // the next line.
         f.start({f.imageEntryFor(1, "a.png"), f.videoEntryFor(2, "v.mp4", false)});
         f.writeFile(f.path("v.mp4"), "not a movie");
         f.vm->openEntry(f.store->entries()[1], true);
         f.waitForVideoLoad();
         // The file is still there but unreadable, so the user is told and the entry is kept. The
         // next row has no file at all and behaves the other way round: no alert, and the entry
         // goes.
         ASSERT_EQ(f.alerts.shown.size(), 1u);
         EXPECT_EQ(f.alerts.shown[0].message, QStringLiteral("Couldn't load video"));
         EXPECT_EQ(f.alerts.shown[0].informativeText,
                   QStringLiteral("Failed to read video metadata for v.mp4. The file may be corrupted or unreadable."));
         EXPECT_EQ(f.store->entries().size(), 2u) << "the entry stays";
     },
     [](MainWindowFixture&) { return Expected{MainWindowMode::empty, {}, {}, {}}; }},
    {"LibraryVideoWithoutAnyFileIsDroppedAndTheImageStays",
     [](MainWindowFixture& f) {
         f.start({f.imageEntryFor(1, "a.png"), f.videoEntryFor(2, "v.mp4", false)});
         f.vm->openEntry(f.store->entries()[1], true);
         // Checked without any wait: the entry is dropped within openEntry itself, so a.png can
         // still be on screen.
         EXPECT_EQ(f.store->entries().size(), 1u);
         // The thumbnail goes together with the entry, and no other id is touched.
         EXPECT_EQ(f.thumbnails.invalidated, QStringList{testId(2)});
         EXPECT_TRUE(f.alerts.shown.empty());
     },
     [](MainWindowFixture&) { return Expected{MainWindowMode::image, testId(1), "a.png", {}}; }},
    // The recording is the only entry, so the emptied window has nothing else to open.
    {"LibraryVideoGoneWhileItsDurationIsRead",
     [](MainWindowFixture& f) {
         f.start();
         const HistoryEntry movie = f.videoEntryFor(2, "v.mp4");
         // The window hears of a new list only on a later turn, so the load below starts before
         // the empty window could open the movie by itself.
         f.store->setEntries({movie});
         f.vm->loadVideoEntry(movie);
         // Removed while the read is under way. The result then belongs to an entry the library no
         // longer has, and must be dropped without an alert.
         f.store->removeEntry(testId(2));
         f.waitForVideoLoad();
         EXPECT_TRUE(f.alerts.shown.empty());
     },
     [](MainWindowFixture&) { return Expected{MainWindowMode::empty, {}, {}, {}}; }},
    {"LibraryVideoUnreadableAndGoneAfterTheRead",
     [](MainWindowFixture& f) {
         f.start();
         f.writeFile(f.path("v.mp4"), "not a movie");
         // The junk was written just before, and the false keeps the helper from replacing it with
         // a real movie.
         const HistoryEntry movie = f.videoEntryFor(2, "v.mp4", false);
         f.store->setEntries({movie});
         f.vm->loadVideoEntry(movie);
         // Unreadable or missing, the read gives 0; by then the file is gone.
         QFile::remove(f.path("v.mp4"));
         f.waitForVideoLoad();
         // One more round lets the shortened list reach the window, which has to stay empty.
         MainWindowFixture::settle();
         // The failure is judged by what is on disk when the read ends. With the file gone, the
         // entry and its thumbnail are removed and a log line takes the place of the alert.
         EXPECT_TRUE(f.alerts.shown.empty());
         EXPECT_TRUE(f.store->entries().empty());
         EXPECT_EQ(f.thumbnails.invalidated, QStringList{testId(2)});
         EXPECT_TRUE(test::loggedLines().contains(QStringLiteral(
             "[MainWindowVM] Video load failed: main file and export target missing; removing the history entry: v.mp4")));
     },
     [](MainWindowFixture&) { return Expected{MainWindowMode::empty, {}, {}, {}}; }},
    {"ExternalMovieLoadStarts",
     [](MainWindowFixture& f) {
         f.start({f.imageEntryFor(1, "a.png")});
         f.writeMovie(f.m_root.path() + QStringLiteral("/outside.mp4"));
         f.vm->openExternalVideo(f.m_root.path() + QStringLiteral("/outside.mp4"));
         EXPECT_FALSE(f.vm->isCurrentMediaVideo()) << "only once its editor is in";
     },
     [](MainWindowFixture& f) {
         // A movie from outside the library has no entry id, and its absolute path is compared as
         // it stands.
         return Expected{MainWindowMode::loadingVideo, {}, f.m_root.path() + QStringLiteral("/outside.mp4"), {}, true};
     }},
    {"ExternalMovieLoaded",
     [](MainWindowFixture& f) {
         f.start({f.imageEntryFor(1, "a.png")});
         f.writeMovie(f.m_root.path() + QStringLiteral("/outside.mp4"));
         f.vm->openExternalVideo(f.m_root.path() + QStringLiteral("/outside.mp4"));
         f.waitForVideoLoad();
         // There is no entry that could mark it as a video, so the mode decides.
         EXPECT_TRUE(f.vm->isCurrentMediaVideo());
         // The log names the file without its folder.
         EXPECT_TRUE(test::loggedLines().contains(QStringLiteral("[MainWindowVM] External video loaded: outside.mp4")));
     },
     [](MainWindowFixture& f) {
         return Expected{MainWindowMode::video, {}, f.m_root.path() + QStringLiteral("/outside.mp4"), {}, true};
     }},
    {"ExternalMovieThatCannotBeRead",
     [](MainWindowFixture& f) {
         f.start({f.imageEntryFor(1, "a.png")});
         // An empty file does exist, so it gets past the check that stops a missing one and fails
         // only when read. By then the image has given way, and the window ends empty.
         f.writeFile(f.m_root.path() + QStringLiteral("/outside.mp4"), "");
         f.vm->openExternalVideo(f.m_root.path() + QStringLiteral("/outside.mp4"));
         f.waitForVideoLoad();
         ASSERT_EQ(f.alerts.shown.size(), 1u);
         EXPECT_EQ(f.alerts.shown[0].message, QStringLiteral("Couldn't load video"));
     },
     [](MainWindowFixture&) { return Expected{MainWindowMode::empty, {}, {}, {}}; }},
    {"ExternalMovieThatIsMissingChangesNothing",
     [](MainWindowFixture& f) {
         f.start({f.imageEntryFor(1, "a.png")});
         // The missing file is noticed before anything is replaced, so no wait is needed and the
         // image stays.
         f.vm->openExternalVideo(f.m_root.path() + QStringLiteral("/gone.mp4"));
         ASSERT_EQ(f.alerts.shown.size(), 1u);
         EXPECT_EQ(f.alerts.shown[0].message, QStringLiteral("File not found"));
         EXPECT_EQ(f.alerts.shown[0].informativeText, QStringLiteral("gone.mp4 no longer exists at the expected location."));
     },
     [](MainWindowFixture&) { return Expected{MainWindowMode::image, testId(1), "a.png", {}}; }},
};

// The generator makes the row findable by name, as in
// MainWindow/ModeTransitions.PublishesModeAndEntry/CaptureHandedOff, instead of by its index.
INSTANTIATE_TEST_SUITE_P(MainWindow, ModeTransitions, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

class MainWindowModes : public MainWindowFixture {};

TEST_F(MainWindowModes, LibraryChangesOpenNothingWhileAnImageIsShown) {
    start();
    ASSERT_EQ(vm->mode(), MainWindowMode::empty);
    writePicture(path("c.png"));
    vm->showCapturedEntry(capture(), path("c.png"), QStringLiteral("CAPTURE"));
    // Kept only to compare identity: equal ids alone would not show that the same content had been
    // loaded into a new editor.
    const EditorVM* shown = image();
    // The new list does not hold the capture on screen. An image unknown to the library must still
    // not be taken for an empty window.
    store->setEntries({imageEntryFor(1, "a.png")});
    // The change arrives on a later turn. Without this the checks would pass before the model had
    // a chance to react.
    settle();
    EXPECT_EQ(image(), shown);
    EXPECT_EQ(vm->currentEntryId(), QStringLiteral("CAPTURE"));

    // The Delete key on an image that is not in the library does nothing.
    vm->deleteCurrentEntry();
    EXPECT_EQ(image(), shown);
}

TEST_F(MainWindowModes, LibraryChangesOpenNothingWhileARecordingOpensOrIsShown) {
    start();
    const HistoryEntry movie = videoEntryFor(2, "v.mp4");
    // Opened before the store knows the entry, so that the load is already running when the list
    // arrives.
    vm->openEntry(movie, true);
    ASSERT_EQ(vm->mode(), MainWindowMode::loadingVideo);
    // a.png is the newest entry and can be opened, so an empty window would take it. Staying away
    // from it shows that loading does not count as empty.
    store->setEntries({imageEntryFor(1, "a.png"), movie});
    settle();
    // Not compared with loadingVideo, because the load may already have ended while the events
    // were handled.
    EXPECT_NE(vm->mode(), MainWindowMode::image);
    waitForVideoLoad();
    ASSERT_EQ(vm->mode(), MainWindowMode::video);
    // The same again with the editor in place and a new entry at the front, ahead of the recording
    // on screen.
    store->setEntries({imageEntryFor(3, "c.png"), imageEntryFor(1, "a.png"), movie});
    settle();
    EXPECT_EQ(vm->mode(), MainWindowMode::video);
    EXPECT_EQ(vm->currentEntryId(), testId(2));
}

TEST_F(MainWindowModes, EmptyWindowOpensTheNewestEntryWhenTheLibraryFills) {
    start();
    store->setEntries({imageEntryFor(1, "a.png"), imageEntryFor(2, "b.png")});
    EXPECT_EQ(vm->mode(), MainWindowMode::empty); // delivered on a later turn
    settle();
    // The list is ordered newest first, so the first entry is the one to open.
    EXPECT_EQ(vm->currentEntryId(), testId(1));
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(MainWindowModes, IncompleteScrollCaptureCarriesTheWarning) {
    start();
    // The complete capture comes second in the same window, so the warning of the first must not
    // be carried over to it.
    for (const bool incomplete : {true, false}) {
        writePicture(path("c.png"));
        vm->showCapturedEntry(capture(QSize(50, 20), incomplete), path("c.png"), QStringLiteral("CAPTURE"));
        ASSERT_NE(image(), nullptr);
        const std::optional<QString> expected =
            incomplete ? std::optional<QString>(QStringLiteral("Note: Scrolling capture may be incomplete. Please check it carefully."))
                       : std::nullopt;
        EXPECT_EQ(image()->captureWarningMessage(), expected);
    }
}

TEST_F(MainWindowModes, CaptureReplacesUnsavedEditsWithoutAsking) {
    start({imageEntryFor(1, "a.png")});
    edit();
    writePicture(path("c.png"));
    vm->showCapturedEntry(capture(), path("c.png"), QStringLiteral("CAPTURE"));
    // The edited image has a library file behind it. The unsaved capture further down has none,
    // and leaving that one does ask.
    EXPECT_EQ(alerts.prompts(), 0);
    EXPECT_EQ(vm->currentEntryId(), QStringLiteral("CAPTURE"));
}

TEST_F(MainWindowModes, UnsavedCaptureComesForwardWithItsReasonAndWritesNothing) {
    start();
    vm->showUnsavedCapture(capture(), QStringLiteral("The save folder is full."));
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].message, QStringLiteral("Capture not saved"));
    EXPECT_EQ(alerts.shown[0].informativeText, QStringLiteral("The save folder is full."));
    EXPECT_TRUE(host.isVisible());
    EXPECT_EQ(host.focusCanvasCount, 1);
    // Taken before the edit, so that any file created by the edit or by the passing time would
    // show up in the second listing.
    const QStringList before = folderNames();
    edit();
    // Moves the fixture's clock instead of waiting, which gives a delayed write its chance to
    // happen.
    clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(folderNames(), before);
    EXPECT_EQ(autosaveWrites(), 0);
    // Nothing was written, so the edit must go on counting as unsaved.
    EXPECT_TRUE(image()->hasUnsavedChanges());
}

// A finished recording is filed while an image is on screen: edits waiting for their
// autosave are written first, and an image with no file behind it is not dropped without
// the question.
TEST_F(MainWindowModes, AFinishedRecordingKeepsWaitingEditsAndAsksAboutAnUnsavedCapture) {
    start({imageEntryFor(1, "a.png")});
    edit();
    // The write is counted from here, so the check does not depend on what start or edit have
    // written.
    const int writes = autosaveWrites();
    // The clock is not advanced, so the write counted below comes from this call and not from the
    // autosave delay running out.
    vm->clearForRecording();
    EXPECT_EQ(vm->mode(), MainWindowMode::empty);
    EXPECT_EQ(vm->currentEntryId(), std::nullopt);
    EXPECT_EQ(autosaveWrites(), writes + 1) << "the waiting edit is on disk";

    // An unsaved capture, not even edited: it stays until the recording opens, and the
    // switch asks; Cancel keeps it, Discard opens the recording.
    vm->showUnsavedCapture(capture(), QStringLiteral("The save folder is full."));
    EditorVM* const unsaved = image();
    vm->clearForRecording();
    // The call that emptied the window above leaves this image alone, because no file holds it.
    EXPECT_EQ(image(), unsaved);
    store->addEntry(videoEntryFor(2, "take.mp4"), std::nullopt);
    const int prompts = alerts.prompts();
    // No answer is queued, which works as Cancel: one question is counted and the capture stays.
    vm->openFirstEntry();
    EXPECT_EQ(alerts.prompts(), prompts + 1);
    EXPECT_EQ(image(), unsaved);
    // Read by the next question, so it has to be queued before the entry is opened.
    alerts.answers.push_back(MainWindowAlerts::SwitchAnswer::discard);
    vm->openFirstEntry();
    EXPECT_EQ(alerts.prompts(), prompts + 2);
    // Holds without waiting for the movie, as the entry is current from the start of its load.
    EXPECT_EQ(vm->currentEntryId(), testId(2));
}

TEST_F(MainWindowModes, TrimKeepsTheSaveAsLocationAndIsWrittenAtOnce) {
    const QString copy = m_root.path() + QStringLiteral("/a-copy.png");
    writePicture(copy);
    HistoryEntry entry = imageEntryFor(1, "a.png");
    entry.saveTargetPath = copy;
    entry.hasVeskSidecar = true;
    // Three layers, so that their removal by the trim can be seen.
    writeProject(path("a.vesk"), 3, QSize(40, 30), copy);
    approve(entry, copy);
    start({entry, imageEntryFor(2, "b.png")});
    ASSERT_EQ(image()->layers().size(), 3u);

    NotificationHub::shared().post(QString::fromLatin1(Notifications::kTrimCompleted), QVariant::fromValue(picture(QSize(12, 9))));
    settle();
    EXPECT_EQ(image()->saveTargetPath(), copy);
    // The trim is not a step that can be undone. It replaces the picture and clears the layers and
    // the undo steps, while the save target stays.
    EXPECT_TRUE(image()->undoStack().empty());
    // Switching away at once keeps the trim: it was written when it arrived.
    vm->openEntry(store->entries()[1], true);
    vm->openEntry(store->entries()[0], true);
    ASSERT_NE(image(), nullptr);
    // Coming back reads the entry from disk again. Without the written trim it would be the
    // project of 40 by 30 with three layers.
    EXPECT_EQ(image()->baseImage().size(), QSize(12, 9));
    EXPECT_TRUE(image()->layers().empty());
    EXPECT_EQ(vm->userSavedURL(), copy);

    // The next change is autosaved to the entry's library project.
    edit();
    // Advancing by exactly the delay is enough for the write to happen.
    clock.advance(MainWindowVM::kAutosaveDelay);
    auto reopened = EditorVM::load(path("a.vesk"));
    ASSERT_TRUE(reopened.has_value());
    // Read straight from the file, past the model. The trim left no layers, so the single one here
    // is what edit added.
    EXPECT_EQ((*reopened)->layers().size(), 1u);
}

TEST_F(MainWindowModes, TrimNotificationWithoutAnImageIsIgnored) {
    start({imageEntryFor(1, "a.png")});
    const EditorVM* shown = image();
    // First a payload of the wrong type, then none at all. Neither may be turned into an empty
    // picture that replaces the image.
    NotificationHub::shared().post(QString::fromLatin1(Notifications::kTrimCompleted), QVariant(QStringLiteral("no image")));
    NotificationHub::shared().post(QString::fromLatin1(Notifications::kTrimCompleted));
    settle();
    EXPECT_EQ(image(), shown);
}

} // namespace
} // namespace vesk
