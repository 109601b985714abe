// Save As, Save and Copy of recordings, and the GIF export and trim of the movie on
// screen, through the main window model with scripted sheets and real exports of a short
// recording: what is rendered where, what the model, the library and the project
// remember, and what the user is told when it goes wrong.
#include "MainWindowFixture.h"

#include "PatternMovie.h"

#include "export/video/VideoExportSession.h"
#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "foundation/SandboxFolderAccess.h"
#include "support/LogLines.h"
#include "support/UnprivilegedCopy.h"
#include "support/WaitUntil.h"
#include "video/model/SaveEditedCopyWork.h"
#include "video/model/VideoEditorVM.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

namespace vesk {
namespace {

using test::testId;
using test::waitUntil;

// The text the tests expect in an alert when the editor reports no failure message of its own.
// They read the editor's message first and fall back to this one, so it must match the model's
// wording exactly.
const QString kDefaultFailure =
    QStringLiteral("Could not write the file. Check disk space and folder permissions, then try again.");

// Tests follow one pattern: open a recording, ask for a save, answer the waiting panel, then run
// the waiting sheet, which does the real export. Library files are named through the fixture's
// path(), the user's exports through out(). The panels are scripted, so nothing goes on until a
// test answers a panel or runs a sheet.
class MainWindowVideoExport : public test::MainWindowFixture {
public:
    // The base SetUp runs first because m_root and the settings are used right after it. The
    // remembered folder is removed from the shared settings so that no test depends on a folder
    // another one left there.
    void SetUp() override {
        MainWindowFixture::SetUp();
        Cfg::shared().defaults().remove(QString::fromLatin1(SandboxFolderAccess::kLastSaveAsDirectoryKey));
        m_outside = m_root.path() + QStringLiteral("/exports");
        ASSERT_TRUE(QDir().mkpath(m_outside));
    }
    // Builds the path only; nothing is created. Tests that need a file, folder or link at that
    // place make it themselves.
    QString out(const QString& name) const { return m_outside + u'/' + name; }

    // The recording of entry `n` on screen in the video editor.
    void openRecording(int n) {
        // Opening only starts the load, so video() may be asked for only after the wait. An ASSERT
        // in a helper leaves just the helper; the calling test runs on after the failure is
        // recorded.
        vm->openEntry(entry(n), true);
        waitForVideoLoad();
        ASSERT_NE(video(), nullptr);
    }
    // The movie is written first and then opened by its path, without a history entry, so the
    // tests that use it have no entry to look up for a saved path.
    void openOutsideMovie(const QString& file) {
        writeMovie(file);
        vm->openExternalVideo(file);
        waitForVideoLoad();
        ASSERT_NE(video(), nullptr);
    }
    // Returns a copy of the entry as the store holds it now. Call it again after an export to see
    // a new saveTargetPath. An unknown id fails the test but still returns a default entry, so the
    // caller carries on with that.
    HistoryEntry entry(int n) const {
        for (const HistoryEntry& e : store->entries())
            if (e.id == testId(n))
                return e;
        ADD_FAILURE() << "no entry " << n;
        return {};
    }
    // Save As of the recording on screen, answered with `file`; the sheet is left waiting.
    void saveAs(const QString& file) {
        // The panel is already up when saveAs() returns, so it can be answered at once. An
        // accepted answer puts a sheet into panels.sheets, and the export waits there until
        // runSheet().
        vm->saveAs();
        panels.answerMovie(file);
    }
    // result() blocks until the duration has been read, so the value can be compared directly.
    double durationOf(const QString& file) const { return videos->duration(file).result(); }
    // Collects the headlines only, in the order shown. The longer informativeText has to be
    // checked on alerts.shown itself.
    QStringList shownMessages() const {
        QStringList messages;
        for (const auto& shown : alerts.shown)
            messages << shown.message;
        return messages;
    }
    // No remembered folder reads as an empty string, so a comparison with a path fails cleanly
    // instead of touching an empty optional.
    QString rememberedFolder() const {
        return SandboxFolderAccess::lastSaveAsDirectory(Cfg::shared().defaults()).value_or(QString());
    }

    // Has to stay outside Cfg's saveDirectory, because a Save As into the library is refused
    // before it renders anything.
    QString m_outside;
};

// The folder rule under test: a library recording gets the remembered folder, unless that is the
// library, and then the desktop or home folder. A movie from outside gets the folder it lies in,
// even when another one is remembered.
TEST_F(MainWindowVideoExport, SaveAsPanelProposesTheMovieNameAndAFolderOutsideTheLibrary) {
    start({videoEntryFor(1, "rec.v2.mp4")});
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString odd = m_root.path() + QStringLiteral("/Фильмы и клипы");
    ASSERT_TRUE(QDir().mkpath(odd));
    // Each row opens its own movie through `show`, which is handed the test object, so one loop
    // covers library recordings and outside movies alike.
    const struct {
        const char* name;
        std::optional<QString> remembered;
        std::function<void(MainWindowVideoExport&)> show;
        QString proposedName;
        QString folder;
    } rows[] = {
        {"library recording, folder remembered", m_outside, [](MainWindowVideoExport& t) { t.openRecording(1); },
         QStringLiteral("rec.v2.mp4"), m_outside},
        // The remembered folder is the library itself: never proposed.
        {"library recording, library remembered", Cfg::shared().saveDirectory(),
         [](MainWindowVideoExport& t) { t.openRecording(1); }, QStringLiteral("rec.v2.mp4"),
         QFileInfo(desktop).isDir() ? desktop : QDir::homePath()},
        {"outside movie with dots, spaces and Cyrillic", m_outside,
         [odd](MainWindowVideoExport& t) { t.openOutsideMovie(odd + QStringLiteral("/мой my.movie v2.mp4")); },
         QStringLiteral("мой my.movie v2.mp4"), odd},
        {"outside movie with a leading dot", std::nullopt,
         [odd](MainWindowVideoExport& t) { t.openOutsideMovie(odd + QStringLiteral("/.hidden.take.mov")); },
         QStringLiteral(".hidden.take.mp4"), odd},
    };
    for (const auto& row : rows) {
        // A row without a remembered folder does not clear the key, so the last row still runs
        // with m_outside from the row before it. The movie's own folder has to win there too, and
        // reordering the rows changes what they prove.
        if (row.remembered)
            Cfg::shared().defaults().set(QString::fromLatin1(SandboxFolderAccess::kLastSaveAsDirectoryKey), *row.remembered);
        row.show(*this);
        vm->saveAs();
        ASSERT_EQ(panels.moviePanels.size(), 1u) << row.name;
        // This refers into the waiting panel, which goes away when it is answered. Read everything
        // needed from it before answerMovie().
        const auto& request = panels.moviePanels.front().request;
        EXPECT_EQ(request.type, MainWindowPanels::MovieSaveRequest::Type::mpeg4Movie) << row.name;
        // Only the last suffix gives way to the movie type: .hidden.take.mov becomes
        // .hidden.take.mp4, while rec.v2.mp4 keeps its inner dot.
        EXPECT_EQ(request.name, row.proposedName) << row.name;
        EXPECT_EQ(request.directory, row.folder) << row.name;
        EXPECT_FALSE(request.directory.startsWith(Cfg::shared().saveDirectory())) << row.name;
        // Cancelling also clears the panel away, so the next row again finds exactly one.
        panels.answerMovie(std::nullopt);
        EXPECT_TRUE(panels.sheets.empty()) << row.name << ": a cancelled panel exports nothing";
    }
}

// One long scenario in which each stage builds on the one before: Save As, a second Save As that
// is cancelled, Save without a panel, then a new model over the same services.
TEST_F(MainWindowVideoExport, SaveAsRendersTheEditAndSaveRendersItAgainWithoutAPanel) {
    start({videoEntryFor(1, "rec.mp4")});
    openRecording(1);
    // An edit the export must carry: the first half trimmed away.
    ASSERT_TRUE(video()->addTrimRegion(0, 0.5).has_value());
    // Needed as a starting point: without a pending autosave, finding none during the export would
    // prove nothing.
    ASSERT_TRUE(video()->isAutosavePending());
    Cfg::shared().defaults().set(QString::fromLatin1(SandboxFolderAccess::kLastSaveAsDirectoryKey), m_outside);

    saveAs(out("clip.mp4"));
    ASSERT_EQ(panels.sheets.size(), 1u);
    EXPECT_EQ(panels.sheets.front().title, QStringLiteral("Exporting Video…"));
    // The approval comes first; no autosave writes while the export reads the editor.
    EXPECT_EQ(vm->approvedExportURL(), out("clip.mp4"));
    EXPECT_TRUE(video()->isAutosaveSuppressed());
    EXPECT_FALSE(video()->isAutosavePending());
    ASSERT_EQ(panels.runSheet(), ExportOutcome::success());

    // The recording lasts about 1 second and the trim removes 0 to 0.5, leaving 0.5. The tolerance
    // of 0.15 allows for frame rounding yet still rejects an untrimmed movie.
    EXPECT_NEAR(durationOf(out("clip.mp4")), 0.5, 0.15) << "the trim is applied";
    EXPECT_FALSE(video()->isAutosaveSuppressed());
    // One successful export is remembered in several places: the model's saved path, the folder
    // memory, the entry's saveTargetPath and the store's approval. The checks below go through
    // them one by one.
    EXPECT_EQ(vm->userSavedURL(), out("clip.mp4"));
    EXPECT_EQ(rememberedFolder(), m_outside);
    EXPECT_EQ(entry(1).saveTargetPath, out("clip.mp4"));
    EXPECT_EQ(store->approvedSaveTargetURL(entry(1)), out("clip.mp4"));
    EXPECT_TRUE(QFileInfo::exists(VideoEditorVM::defaultProjectPath(path("rec.mp4")))) << "the project is saved";
    EXPECT_TRUE(test::loggedLines().contains(QStringLiteral("[MainWindowVM] Save As (video export) -> ") + out("clip.mp4")));
    EXPECT_TRUE(alerts.shown.empty());

    // A second Save As proposes the saved movie.
    vm->saveAs();
    ASSERT_EQ(panels.moviePanels.size(), 1u);
    EXPECT_EQ(panels.moviePanels.front().request.name, QStringLiteral("clip.mp4"));
    EXPECT_EQ(panels.moviePanels.front().request.directory, m_outside);
    panels.answerMovie(std::nullopt);

    // Save renders the approved movie again, without a panel, and leaves the folder memory.
    const QString elsewhere = m_root.path() + QStringLiteral("/elsewhere");
    // A folder other than the movie's own, so that a Save which wrongly updated the folder memory
    // would show.
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    Cfg::shared().defaults().set(QString::fromLatin1(SandboxFolderAccess::kLastSaveAsDirectoryKey), elsewhere);
    // Replaces the movie with bytes that have no duration. Reading 0.5 seconds back afterwards
    // proves that Save really rendered the file again.
    writeFile(out("clip.mp4"), "stale");
    vm->save();
    EXPECT_TRUE(panels.moviePanels.empty());
    ASSERT_EQ(panels.runSheet(), ExportOutcome::success());
    EXPECT_NEAR(durationOf(out("clip.mp4")), 0.5, 0.15);
    EXPECT_EQ(rememberedFolder(), elsewhere);

    // A relaunch forgets the approval: the first Save asks again.
    vm.reset();
    vm = std::make_unique<MainWindowVM>(services());
    // The new model knows none of the test doubles; they have to be set again before it is asked
    // to save.
    vm->setAlerts(&alerts);
    vm->setPanels(&panels);
    vm->setThumbnails(&thumbnails);
    settle();
    openRecording(1);
    // The saved path comes back with the entry, but that alone does not let Save write there. It
    // only supplies the name the panel proposes.
    EXPECT_EQ(vm->userSavedURL(), out("clip.mp4"));
    vm->save();
    EXPECT_TRUE(panels.sheets.empty());
    ASSERT_EQ(panels.moviePanels.size(), 1u);
    EXPECT_EQ(panels.moviePanels.front().request.name, QStringLiteral("clip.mp4"));
}

// When the saved file is gone, Save must not quietly create it again. The path is dropped from the
// model and the entry, the thumbnail is invalidated, and the user is asked as if for the first
// time.
TEST_F(MainWindowVideoExport, SaveOfADeletedMovieForgetsItEverywhereThenAsks) {
    start({videoEntryFor(1, "rec.mp4")});
    openRecording(1);
    saveAs(out("clip.mp4"));
    ASSERT_EQ(panels.runSheet(), ExportOutcome::success());
    // Removed directly on disk, so the model learns of it only when Save looks for the file.
    ASSERT_TRUE(QFile::remove(out("clip.mp4")));

    vm->save();
    EXPECT_TRUE(panels.sheets.empty());
    EXPECT_EQ(panels.moviePanels.size(), 1u);
    EXPECT_EQ(vm->userSavedURL(), std::nullopt);
    EXPECT_EQ(entry(1).saveTargetPath, std::nullopt);
    EXPECT_TRUE(thumbnails.invalidated.contains(testId(1)));
}

// Covers two states: an empty window, and a recording whose editor is not ready. Both requests are
// ignored without a panel, a sheet or a beep.
TEST_F(MainWindowVideoExport, SaveDoesNothingWhileNothingOrALoadingRecordingIsShown) {
    start({videoEntryFor(1, "rec.mp4")});
    vm->save();
    vm->openEntry(entry(1), true);
    // The calls below must come while this mode lasts. Waiting for the load before them would turn
    // this into an ordinary save.
    ASSERT_EQ(vm->mode(), MainWindowMode::loadingVideo);
    vm->save();
    vm->saveAs();
    EXPECT_TRUE(panels.moviePanels.empty());
    EXPECT_TRUE(panels.sheets.empty());
    EXPECT_EQ(beeper.count, 0);
}

TEST_F(MainWindowVideoExport, AnswersThatCannotBeWrittenLeaveTheOldFileAndTellTheUser) {
    start({videoEntryFor(1, "rec.mp4")});
    // Spelled out because this movie is both the source on screen and, in the first row, the
    // answer given to the panel.
    const QString movie = m_outside + QStringLiteral("/own.mp4");
    ASSERT_TRUE(QDir().mkpath(out("folder.mp4")));
    writeFile(out("target.mp4"), "keep me");
    // The first argument is the existing file, the second the link to create. The target's content
    // is compared later, so an export that wrote through the link would be caught.
    ASSERT_TRUE(QFile::link(out("target.mp4"), out("link.mp4")));

    openOutsideMovie(movie);
    // Read before any export so that the source can be compared byte by byte at the end.
    const QByteArray movieBytes = readFile(movie);
    const struct {
        const char* name;
        QString answer;
        std::optional<QString> message; // none: the export's own message or the default
    } rows[] = {
        // The proposal for a movie from outside is the movie itself.
        {"the movie being edited", movie, VideoExportSession::sameFileMessage()},
        {"a folder", out("folder.mp4"), std::nullopt},
        {"a symbolic link", out("link.mp4"), std::nullopt},
    };
    // All rows use the same open editor, so each failed export must leave it fit for the next try.
    for (const auto& row : rows) {
        alerts.shown.clear();
        saveAs(row.answer);
        ASSERT_EQ(panels.runSheet().completed, false) << row.name;
        ASSERT_EQ(alerts.shown.size(), 1u) << row.name;
        EXPECT_EQ(alerts.shown[0].message, QStringLiteral("Save failed")) << row.name;
        // The expected text is taken in order: the row's own message, then what the editor
        // reported, then the default. The first row demands the same-file message, while the other
        // two accept either of the latter.
        EXPECT_EQ(alerts.shown[0].informativeText, row.message.value_or(video()->lastExportFailureMessage().value_or(kDefaultFailure)))
            << row.name;
        EXPECT_TRUE(video()->isAutosavePending()) << row.name << ": the autosave is armed again";
        EXPECT_EQ(vm->userSavedURL(), std::nullopt) << row.name;
    }
    EXPECT_EQ(readFile(movie), movieBytes);
    EXPECT_TRUE(QFileInfo(out("folder.mp4")).isDir());
    EXPECT_TRUE(QFileInfo(out("link.mp4")).isSymLink());
    EXPECT_EQ(readFile(out("target.mp4")), "keep me");

    // Inside the library: refused before anything is approved or rendered.
    alerts.shown.clear();
    // The answers above may have left an approval behind, so the refusal is checked against the
    // value from before it rather than against none.
    const auto approved = vm->approvedExportURL();
    saveAs(path("inside.mp4"));
    EXPECT_EQ(shownMessages(), QStringList{QStringLiteral("Choose a different folder")});
    EXPECT_TRUE(panels.sheets.empty());
    EXPECT_EQ(vm->approvedExportURL(), approved);
    EXPECT_FALSE(QFileInfo::exists(path("inside.mp4")));
}

// A folder the user may not write in (root writes anywhere, so under root the test runs
// again as an unprivileged user): "Save failed", the old movie there as it was, nothing
// left beside it.
TEST_F(MainWindowVideoExport, AFolderThatCannotBeWrittenFailsTheSaveAndKeepsTheOldMovie) {
    if (test::ranInUnprivilegedCopy())
        return;
    start({videoEntryFor(1, "rec.mp4")});
    // Written before the folder is locked, since no file could be created there afterwards.
    writeFile(out("old.mp4"), "the movie saved before");
    // Mode 0555 lets the folder be listed and entered, but files in it can no longer be created,
    // renamed or removed. encodeName turns the path into the bytes the system call expects.
    ASSERT_EQ(::chmod(QFile::encodeName(m_outside).constData(), 0555), 0);
    openRecording(1);
    saveAs(out("old.mp4"));
    // The outcome is kept and the permissions are restored before anything is checked. A failing
    // ASSERT would otherwise leave the test and a locked folder behind, which clean-up could not
    // empty.
    const ExportOutcome outcome = panels.runSheet();
    ::chmod(QFile::encodeName(m_outside).constData(), 0755);
    EXPECT_EQ(outcome, ExportOutcome::failure());
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].message, QStringLiteral("Save failed"));
    EXPECT_EQ(alerts.shown[0].informativeText, video()->lastExportFailureMessage().value_or(kDefaultFailure));
    EXPECT_EQ(readFile(out("old.mp4")), "the movie saved before");
    // Hidden files are listed too, so a temporary file left behind under a dotted name would be
    // found.
    EXPECT_EQ(QDir(m_outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("old.mp4")});
    EXPECT_EQ(vm->userSavedURL(), std::nullopt);
    EXPECT_TRUE(video()->isAutosavePending());
}

TEST_F(MainWindowVideoExport, CancelledOrRefusedExportsRearmTheAutosaveSilently) {
    // Long enough that the export looks at its Cancel before it is done.
    test::PatternMovieSettings clip;
    // Ten seconds give the export time to notice Cancel, and the small frames keep both writing
    // and rendering the movie cheap.
    clip.seconds = 10;
    clip.size = QSize(160, 120);
    // The writer returns an error, if there is one; an empty optional means the movie was written.
    ASSERT_EQ(test::writePatternMovie(path("long.mp4"), clip), std::nullopt);
    start({test::videoEntry(testId(1), path("long.mp4"))});
    openRecording(1);
    saveAs(out("clip.mp4"));
    // The argument makes the scripted sheet press Cancel, so the real export runs and has to stop
    // by itself.
    EXPECT_EQ(panels.runSheet(true), ExportOutcome::cancellation());
    EXPECT_TRUE(video()->isAutosavePending());
    EXPECT_FALSE(video()->isAutosaveSuppressed());

    // A copy's sheet is up: the export's sheet is refused with the sheet's beep.
    ASSERT_TRUE(vm->copyCurrentMedia());
    saveAs(out("clip.mp4"));
    EXPECT_EQ(panels.refusals, 1);
    // The one sheet left is the copy's; the refused export has added none.
    EXPECT_EQ(panels.sheets.size(), 1u);
    // The export had already suppressed the autosave when its sheet was refused. Its work never
    // runs, so the refusal itself has to lift the suppression, or edits would no longer be saved.
    EXPECT_TRUE(video()->isAutosavePending());
    EXPECT_FALSE(video()->isAutosaveSuppressed());
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_FALSE(QFileInfo::exists(out("clip.mp4")));
    EXPECT_EQ(vm->userSavedURL(), std::nullopt);
}

// The window moves on to another entry while the export runs: the movie belongs to the
// entry exported, and the entry on screen keeps its own saved file.
TEST_F(MainWindowVideoExport, ExportEndingAfterTheWindowMovedOnRecordsTheExportedEntryOnly) {
    start({videoEntryFor(1, "a.mp4"), imageEntryFor(2, "b.png")});
    openRecording(1);
    saveAs(out("a.mp4"));
    // The sheet is waiting and its export has not started. Switching here replaces the editor on
    // screen before the work first needs it.
    vm->openEntry(entry(2), true);
    ASSERT_EQ(vm->mode(), MainWindowMode::image);
    ASSERT_EQ(panels.runSheet(), ExportOutcome::success()) << "the work holds the editor it renders";

    EXPECT_EQ(vm->currentEntryId(), testId(2));
    // The model's saved path describes the entry on screen. The image was never saved, so a path
    // here would mean the result went to the wrong entry.
    EXPECT_EQ(vm->userSavedURL(), std::nullopt);
    EXPECT_EQ(entry(1).saveTargetPath, out("a.mp4"));
    EXPECT_EQ(entry(2).saveTargetPath, std::nullopt);
    // Opening the recording again takes the path from its entry, which shows that the export was
    // recorded there although the window had moved on.
    openRecording(1);
    EXPECT_EQ(vm->userSavedURL(), out("a.mp4"));
}

// An entry that is not on screen has no editor, so its duration is read first and the panel
// follows later. Three cases share one start: an unreadable movie, a failed export and a
// successful one.
TEST_F(MainWindowVideoExport, SaveAsOfARecordingNotOnScreen) {
    writeFile(path("broken.mp4"), "no movie in here");
    start({imageEntryFor(1, "a.png"), videoEntryFor(2, "rec.mp4"), test::videoEntry(testId(3), path("broken.mp4"))});
    ASSERT_EQ(vm->currentEntryId(), testId(1));
    ASSERT_TRUE(vm->canSaveAsEntry(entry(2)));
    Cfg::shared().defaults().set(QString::fromLatin1(SandboxFolderAccess::kLastSaveAsDirectoryKey), m_outside);

    // A movie whose duration cannot be read: the beep only.
    vm->saveAsEntry(entry(3));
    // The duration is read in the background, so the beep has to be waited for. Once it has
    // sounded, the missing panel is a settled result.
    ASSERT_TRUE(waitUntil([&] { return beeper.count == 1; }));
    EXPECT_TRUE(panels.moviePanels.empty());

    // A failure is told.
    ASSERT_TRUE(QDir().mkpath(out("taken.mp4")));
    vm->saveAsEntry(entry(2));
    ASSERT_TRUE(waitUntil([&] { return !panels.moviePanels.empty(); }));
    panels.answerMovie(out("taken.mp4"));
    EXPECT_FALSE(panels.runSheet().completed);
    EXPECT_EQ(shownMessages(), QStringList{QStringLiteral("Save failed")});
    EXPECT_EQ(entry(2).saveTargetPath, std::nullopt);

    vm->saveAsEntry(entry(2));
    ASSERT_TRUE(waitUntil([&] { return !panels.moviePanels.empty(); }));
    EXPECT_EQ(panels.moviePanels.front().request.name, QStringLiteral("rec.mp4"));
    EXPECT_EQ(panels.moviePanels.front().request.directory, m_outside);
    panels.answerMovie(out("rec copy.mp4"));
    ASSERT_EQ(panels.runSheet(), ExportOutcome::success());
    // The whole recording of about 1 second is expected; the lower bound only rules out an empty
    // or cut movie.
    EXPECT_GT(durationOf(out("rec copy.mp4")), 0.5);
    EXPECT_EQ(entry(2).saveTargetPath, out("rec copy.mp4"));
    EXPECT_EQ(store->approvedSaveTargetURL(entry(2)), out("rec copy.mp4"));
    EXPECT_TRUE(thumbnails.invalidated.contains(testId(2)));
    EXPECT_TRUE(test::loggedLines().contains(QStringLiteral("[MainWindowVM] Save As non-current video -> ") + out("rec copy.mp4")));
    // What is on screen keeps its state.
    EXPECT_EQ(vm->currentEntryId(), testId(1));
    EXPECT_EQ(vm->userSavedURL(), std::nullopt);
    EXPECT_EQ(vm->approvedExportURL(), std::nullopt);
    // The one alert is that of the failed attempt; the successful export has added none.
    EXPECT_EQ(shownMessages().size(), 1);
}

// Copy answers true as soon as it is accepted, before the duration is known. What becomes of it
// shows later: a log line when the selection changed, a beep when the movie has no length, or the
// sheet.
TEST_F(MainWindowVideoExport, CopyOfALoadingRecordingStartsOnceItsDurationIsKnown) {
    writeFile(path("broken.mp4"), "no movie in here");
    start({videoEntryFor(1, "rec.mp4"), imageEntryFor(2, "b.png"), test::videoEntry(testId(3), path("broken.mp4"))});
    const QString loading = QStringLiteral("[Cmd+C] copyCurrentMedia entry=") + testId(1) +
                            QStringLiteral(" file=rec.mp4 mode=loadingVideo video=true");

    // Another entry is opened while the duration is read: no sheet.
    vm->openEntry(entry(1), true);
    ASSERT_TRUE(vm->copyCurrentMedia());
    EXPECT_TRUE(test::loggedLines().contains(loading));
    // The selection changes before the wait below, so the copy finds another entry on screen when
    // it resumes.
    vm->openEntry(entry(2), true);
    const QString changed = QStringLiteral("[Cmd+C] Video fallback copy cancelled: selection changed while awaiting entry=") + testId(1);
    // An empty sheet list alone could just mean that the copy is still waiting. The log line shows
    // that it has ended.
    ASSERT_TRUE(waitUntil([&] { return test::loggedLines().contains(changed); }));
    EXPECT_TRUE(panels.sheets.empty());

    // A movie of no length: true was answered, then the beep.
    vm->openEntry(entry(3), true);
    ASSERT_TRUE(vm->copyCurrentMedia());
    ASSERT_TRUE(waitUntil([&] { return beeper.count == 1; }));
    EXPECT_TRUE(panels.sheets.empty());

    // The same recording as in the first case, this time left on screen, so the copy gets as far
    // as its sheet.
    vm->openEntry(entry(1), true);
    ASSERT_TRUE(vm->copyCurrentMedia());
    ASSERT_TRUE(waitUntil([&] { return !panels.sheets.empty(); }));
    EXPECT_EQ(panels.sheets.front().title, QStringLiteral("Copying Video…"));
    EXPECT_FALSE(panels.sheets.front().completion) << "the copy variant of the sheet";
}

TEST_F(MainWindowVideoExport, CopyWhoseEntryIsDeletedMeanwhileStops) {
    start({videoEntryFor(1, "rec.mp4")});
    vm->openEntry(entry(1), true);
    ASSERT_TRUE(vm->copyCurrentMedia());
    // Removed right after the copy was accepted, while it is still waiting for the duration.
    store->removeEntry(testId(1));
    const QString gone =
        QStringLiteral("[Cmd+C] Video fallback copy cancelled: history entry disappeared while awaiting entry=") + testId(1);
    const QString changed = QStringLiteral("[Cmd+C] Video fallback copy cancelled: selection changed while awaiting entry=") + testId(1);
    // Either line ends the wait, because the model may notice the missing entry or the changed
    // selection first. The check below is stricter when the entry id still stands.
    ASSERT_TRUE(waitUntil([&] {
        const QStringList lines = test::loggedLines();
        return lines.contains(gone) || lines.contains(changed);
    }));
    // The window lets go of a deleted entry only when it is told; until then the entry
    // id stands and the copy finds the entry gone.
    if (vm->currentEntryId() == testId(1)) {
        EXPECT_TRUE(test::loggedLines().contains(gone));
    }
    EXPECT_TRUE(panels.sheets.empty());
    // A copy that stops because its entry was deleted is not a failure to the user, so it stays
    // silent.
    EXPECT_EQ(beeper.count, 0);
}

// Calls the work directly with a sheet handle built by hand, so the outcome is seen without the
// scripted panels in between.
TEST_F(MainWindowVideoExport, SaveEditedCopyWorkPassesTheOutcomeOn) {
    start({videoEntryFor(1, "rec.mp4")});
    openRecording(1);
    ExportSheetHandle sheet;
    sheet.context = &panels.sheetContext;
    sheet.progress = [](double) {};
    // Cancelled from the very start, so the result does not depend on how fast the short movie
    // renders.
    sheet.isCancelled = [] { return true; };
    QFuture<ExportOutcome> cancelled = saveEditedCopyWork(videoEditorOf(vm->editorMode()))(sheet);
    ASSERT_TRUE(waitUntil([&] { return cancelled.isFinished(); }));
    EXPECT_EQ(cancelled.result(), ExportOutcome::cancellation());

    // The editor has gone by the time the sheet starts the work.
    QFuture<ExportOutcome> failed = saveEditedCopyWork(std::weak_ptr<VideoEditorVM>())(sheet);
    // Not waited for: with no editor to render, the work has to return a future that is already
    // finished.
    ASSERT_TRUE(failed.isFinished());
    EXPECT_EQ(failed.result(), ExportOutcome::failure());
}

// ----- GIF export and trim ------------------------------------------------------------------

TEST_F(MainWindowVideoExport, GifExportProposesTheMovieNameBesideItAndReportsTheOutcome) {
    start();
    const QString movie = m_outside + QStringLiteral("/my.movie.v2.mp4");
    openOutsideMovie(movie);
    // No GIF is made here. Each row hands its outcome to the completion the model supplied, and
    // the log, the alerts and the revealed file show what the model made of it.
    const struct {
        const char* name;
        ExportOutcome outcome;
        QString line;
        QStringList alerts;
        bool revealed;
    } rows[] = {
        {"completed", ExportOutcome::success(), QStringLiteral("[MainWindowVM] GIF export completed: my.movie.v2.gif"), {}, true},
        {"cancelled", ExportOutcome::cancellation(), QStringLiteral("[MainWindowVM] GIF export cancelled"), {}, false},
        {"failed", ExportOutcome::failure(), QStringLiteral("[MainWindowVM] GIF export failed"),
         {QStringLiteral("Export failed")}, false},
    };
    for (const auto& row : rows) {
        alerts.shown.clear();
        panels.revealed.clear();
        vm->exportCurrentVideoAsGIF();
        ASSERT_EQ(panels.moviePanels.size(), 1u) << row.name;
        const auto& request = panels.moviePanels.front().request;
        EXPECT_EQ(request.type, MainWindowPanels::MovieSaveRequest::Type::gif) << row.name;
        EXPECT_EQ(request.name, QStringLiteral("my.movie.v2.gif")) << row.name;
        EXPECT_EQ(request.directory, m_outside) << row.name;
        panels.answerMovie(out("my.movie.v2.gif"));
        // The export is handed over some time after the panel is answered, so it has to be waited
        // for.
        ASSERT_TRUE(waitUntil([&] { return !panels.gifExports.empty(); })) << row.name;
        // Taken out of the queue before its completion is called, so that the next row waits for
        // its own export and does not find this one.
        auto gif = std::move(panels.gifExports.front());
        panels.gifExports.pop_front();
        EXPECT_EQ(gif.source, movie) << "the raw movie, not the edit";
        EXPECT_EQ(gif.destination, out("my.movie.v2.gif"));
        gif.completion(row.outcome);
        EXPECT_TRUE(test::loggedLines().contains(row.line)) << row.name;
        EXPECT_EQ(shownMessages(), row.alerts) << row.name;
        if (!row.alerts.empty()) {
            EXPECT_EQ(alerts.shown[0].informativeText, QStringLiteral("Could not export the video as GIF."));
        }
        // Only a completed export is shown to the user in its folder; a cancelled or failed one
        // has nothing to reveal.
        EXPECT_EQ(panels.revealed, row.revealed ? QStringList{out("my.movie.v2.gif")} : QStringList{}) << row.name;
    }
    // A cancelled panel starts nothing.
    vm->exportCurrentVideoAsGIF();
    panels.answerMovie(std::nullopt);
    // Gives an export started by mistake time to appear before the queue is checked.
    settle();
    EXPECT_TRUE(panels.gifExports.empty());

    // Spaces, letters of other scripts and a leading dot stay in the proposed name.
    for (const auto& [name, proposed] : {std::pair{QStringLiteral("мой фильм v2.mp4"), QStringLiteral("мой фильм v2.gif")},
                                         std::pair{QStringLiteral("夏の 記録.mov"), QStringLiteral("夏の 記録.gif")},
                                         std::pair{QStringLiteral(".take two.mp4"), QStringLiteral(".take two.gif")}}) {
        openOutsideMovie(out(name));
        vm->exportCurrentVideoAsGIF();
        ASSERT_EQ(panels.moviePanels.size(), 1u) << name.toStdString();
        EXPECT_EQ(panels.moviePanels.front().request.name, proposed);
        EXPECT_EQ(panels.moviePanels.front().request.directory, m_outside) << name.toStdString();
        panels.answerMovie(std::nullopt);
    }
}

// A library recording is known by its entry while it still loads, so both commands accept it. For
// an outside movie in the same state they do nothing.
TEST_F(MainWindowVideoExport, GifAndTrimWorkWhileALibraryRecordingLoadsButNotAnOutsideMovie) {
    start({videoEntryFor(1, "rec.mp4")});
    // Stands in for the dialog and records the movie and duration it is opened with.
    std::vector<std::pair<QString, double>> trims;
    vm->setTrimDialogPresenter([&](const QString& movie, double duration) { trims.emplace_back(movie, duration); });

    const QString outside = m_outside + QStringLiteral("/outside.mp4");
    writeMovie(outside);
    vm->openExternalVideo(outside);
    ASSERT_EQ(vm->mode(), MainWindowMode::loadingVideo);
    vm->exportCurrentVideoAsGIF();
    vm->trimCurrentVideo();
    // The load is completed before the checks, which shows that the early requests were dropped
    // and not merely put off.
    waitForVideoLoad();
    EXPECT_TRUE(panels.moviePanels.empty());
    EXPECT_TRUE(trims.empty());

    vm->openEntry(entry(1), true);
    ASSERT_EQ(vm->mode(), MainWindowMode::loadingVideo);
    vm->exportCurrentVideoAsGIF();
    // The GIF panel needs only the name and folder, so it is up at once; the trim dialog also
    // needs the duration and has to be waited for.
    EXPECT_EQ(panels.moviePanels.size(), 1u);
    vm->trimCurrentVideo();
    ASSERT_TRUE(waitUntil([&] { return !trims.empty(); }));
    EXPECT_EQ(trims[0].first, path("rec.mp4"));
    EXPECT_NEAR(trims[0].second, 1.0, 0.15);
    EXPECT_EQ(beeper.count, 0);
}

TEST_F(MainWindowVideoExport, TrimOfAMovieWithoutLengthOrWithoutADialog) {
    writeFile(path("broken.mp4"), "no movie in here");
    start({test::videoEntry(testId(1), path("broken.mp4")), videoEntryFor(2, "rec.mp4")});
    QStringList trimmed;
    vm->setTrimDialogPresenter([&](const QString& movie, double) { trimmed << movie; });
    // Both asked while their recordings load, the damaged one first.
    vm->openEntry(entry(1), true);
    // This request is overtaken by the next entry before the damaged movie's duration is settled.
    vm->trimCurrentVideo();
    vm->openEntry(entry(2), true);
    vm->trimCurrentVideo();
    ASSERT_TRUE(waitUntil([&] { return !trimmed.isEmpty(); }));
    waitForVideoLoad();
    // The readable movie may answer first. Settling leaves time for a late answer about the
    // damaged one, which must bring neither a dialog nor a beep.
    settle();
    EXPECT_EQ(trimmed, QStringList{path("rec.mp4")}) << "the readable movie only";
    EXPECT_EQ(beeper.count, 0);

    // Until the application installs the dialog, Trim Video is not offered; a caller
    // that asks anyway hears that it is not there.
    vm->setTrimDialogPresenter({});
    // The menu state and the command are checked apart: the command has to cope with a missing
    // dialog even when its caller did not ask canTrimVideo() first.
    EXPECT_FALSE(vm->canTrimVideo());
    vm->trimCurrentVideo();
    EXPECT_EQ(beeper.count, 1);
    EXPECT_TRUE(test::loggedLines().contains(QStringLiteral("[MainWindowVM] Trim Video is not available yet")));
}

} // namespace
} // namespace vesk
