// A take through the capture coordinator over the real recorder, as the application wires
// them, on a display whose first monitor is at ratio 1.5: restart, cancel, a start the
// recorder refuses, an area adjusted after it was drawn, and a writer that fails in a
// process under a file size limit, and a take whose recorder was killed coming into the
// library at the next start.
#include "app/CaptureRecordingEngine.h"
#include "capture/CaptureLibrary.h"
#include "capture/CaptureMgr.h"
#include "capture/LastRegionStore.h"
#include "capture/RegionSelectionWindow.h"
#include "capture/ShutterSoundPlayer.h"
#include "capture/picker/SourcePickerOutcome.h"
#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "documents/VeskVideoDocument.h"
#include "foundation/SteadyClock.h"
#include "foundation/UserNotices.h"
#include "library/HistoryStore.h"
#include "library/ImageStore.h"
#include "library/LibraryCaptureSink.h"
#include "recording/ScreenRecordingSvc.h"
#include "recording/values/RecordingGeometry.h"
#include "support/CountingBeeper.h"
#include "support/CountingShutterSound.h"
#include "support/LogLines.h"
#include "support/PrivateSessionBus.h"
#include "support/TestCaptureHost.h"
#include "support/TestCaptureLibrary.h"
#include "support/TestEnvironment.h"
#include "support/TestRecordingControls.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"
#include "ui/MainScreen.h"
#include "video/CursorTelemetry.h"

#include "../recording/RecordingTestSupport.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include <csignal>

namespace vesk::test {
namespace {

using namespace std::chrono_literals;
using K = RecordingPanelAction::Kind;

// Keeps the names that contain ".mp4". These are names without the folder, so callers put them
// through `folder.filePath` to open them.
QStringList moviesIn(const QString& folder) { return filesIn(folder).filter(QStringLiteral(".mp4")); }

// Makes a small file that is no real movie, enough for checks on what is deleted. An existing file
// is overwritten. A failed open ends only this helper, not the test that called it.
void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("sidecar");
}

// Wires the coordinator to the real recorder and overlay, with scripted controls, host and library
// around them. Tests open the panel with `openPanel` or by drawing on the overlay, then call
// `startTake`, and read the result from `captures`, `alerts`, `stopsFinished` and the files in
// `folder`.
class RealTake : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        library = std::make_unique<RecordingLibrary>(folder.path());
        recorder = std::make_unique<ScreenRecordingSvc>(library->environment());
        engine = std::make_unique<CaptureRecordingEngine>(*recorder);
        // The overlay's settings live outside `folder`, so they do not turn up among the take's
        // files.
        defaults = std::make_unique<Defaults>(settings.filePath(QStringLiteral("overlay.json")));
        overlay = std::make_unique<RegionSelectionWindow>();
        overlay->setDefaults(defaults.get());
        overlay->setSnapAreaScanner(nullptr);
        shutter = std::make_unique<ShutterSoundPlayer>(std::make_unique<CountingShutterSound>(), SystemClock::shared(), beeper);
        captures = std::make_unique<TestCaptureLibrary>(folder.path());
        mgr = std::make_unique<CaptureMgr>(shutter.get());
        mgr->setSelectionWindow(overlay.get());
        mgr->setRecordingControls(&controls);
        mgr->setRecordingEngine(engine.get());
        mgr->setHost(&host);
        mgr->setLibrary(captures.get());
        // A refused start ends up in this list by its title instead of in a dialog that would wait
        // for an answer.
        mgr->setRecordingFailurePresenter([this](const QString& title, const QString&) { alerts << title; });
        // A count and not a flag, so a test can tell one finished stop from two.
        QObject::connect(mgr.get(), &CaptureMgr::recordingStopFinished, [this] { ++stopsFinished; });
        // No sound server on this display.
        Cfg::shared().setRecordSystemAudio(false);
        Cfg::shared().setRecordMicrophone(false);
        Cfg::shared().setRecordWebcam(false);
        auto displays = ScreenRecordingSvc::sessionEnvironment().screens->displays();
        ASSERT_TRUE(displays && !displays->empty());
        // `openPanel` needs the identifier of the first display to stand in for the source
        // picker's answer.
        display = displays->front().id;
    }
    // Leaves nothing running for the next test. The recorder is stopped and awaited first, then an
    // open overlay is closed without a selection. The coordinator goes last but before the members
    // are destroyed: `alerts` is declared after `mgr`, so without the reset it would be gone while
    // the coordinator still held the callback that appends to it.
    void TearDown() override {
        if (recorder->state() != RecordingState::idle)
            await(recorder->stop());
        if (overlay->isBusy())
            overlay->finish(std::nullopt, false);
        mgr.reset();
    }

    // The panel open for `points` (global logical, y-down) of the first display, as the
    // source picker opens it.
    void openPanel(const QRectF& points) {
        // The picker's rectangle is measured from the other vertical edge, so the y-down points
        // are flipped by the main screen's height first.
        mgr->handleSourcePickerOutcome(SourcePickerOutcome::picked(
                {SourcePickerResult::Display{display, RecordingGeometry::flipVertically(points, mainScreenHeight())}}));
        ASSERT_TRUE(controls.open);
        // Turned off after the panel is open and before Start is pressed. A test that wants a
        // source switches it on again after this call.
        controls.configuration.microphoneOn = false;
        controls.configuration.webcamOn = false;
        controls.configuration.systemAudioOn = false;
    }
    // Start pressed; the take records once the start-up has finished.
    void startTake() {
        // Returns with the take under way and at least five frames in it, so a test that stops,
        // cancels or restarts next acts on a movie with content. The timeouts are assertions of
        // this helper: a failure ends the helper, while the calling test goes on.
        controls.act(RecordingPanelAction::of(K::startRecording));
        ASSERT_TRUE(waitUntil([&] { return recorder->state() == RecordingState::recording && !mgr->startupTaskRunning(); }, 30s));
        ASSERT_TRUE(waitUntil([&] { return recorder->frameClockCounts().framesAppended >= 5; }, 30s));
    }
    // Gives an empty path unless there is exactly one movie, so call it before adding other .mp4
    // files to the folder.
    QString onlyMovie() {
        const QStringList movies = moviesIn(folder.path());
        return movies.size() == 1 ? folder.filePath(movies.front()) : QString();
    }

    // Declared first and so destroyed last: the folder is removed only after the recorder and the
    // library that use it are gone.
    QTemporaryDir folder{sandboxRoot() + QStringLiteral("/real-take-XXXXXX")};
    QTemporaryDir settings;
    std::unique_ptr<RecordingLibrary> library;
    std::unique_ptr<ScreenRecordingSvc> recorder;
    std::unique_ptr<CaptureRecordingEngine> engine;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<RegionSelectionWindow> overlay;
    CountingBeeper beeper;
    std::unique_ptr<ShutterSoundPlayer> shutter;
    TestRecordingControls controls;
    TestCaptureHost host;
    std::unique_ptr<TestCaptureLibrary> captures;
    std::unique_ptr<CaptureMgr> mgr;
    QStringList alerts;
    int stopsFinished = 0;
    std::uint32_t display = 0;
};

// Fills the folder with the first take, its sidecars and a stranger's movie, restarts, and checks
// which of them are left. Then it stops the second take to see that it alone is filed, at the size
// first shown.
TEST_F(RealTake, ARestartDeletesThePreviousTakeAndRecordsTheSameAreaAgain) {
    openPanel(QRectF(100, 100, 320, 200));
    const std::optional<QSizeF> shown = controls.shownSize();
    ASSERT_TRUE(shown);
    startTake();
    const QString first = onlyMovie();
    ASSERT_FALSE(first.isEmpty()) << filesIn(folder.path()).join(u' ').toStdString();
    // The files a take gathers beside its movie.
    const QStringList sidecars = captures->sidecarPaths(first, QStringLiteral("video"));
    ASSERT_FALSE(sidecars.isEmpty());
    for (const QString& sidecar : sidecars)
        touch(sidecar);
    // Added after `onlyMovie`, which would find two movies and return an empty path.
    const QString unrelated = folder.filePath(QStringLiteral("Unrelated.mp4"));
    touch(unrelated);

    // Marks the end of the log, so only lines written by the restart are searched.
    const qsizetype logged = loggedLines().size();
    mgr->restartRecording();
    // Two movies are Unrelated.mp4 and the new take. Three would mean that the first take has not
    // been deleted yet.
    ASSERT_TRUE(waitUntil([&] {
        return !mgr->startupTaskRunning() && recorder->state() == RecordingState::recording &&
               moviesIn(folder.path()).size() == 2;
    }, 60s)) << filesIn(folder.path()).join(u' ').toStdString();
    EXPECT_TRUE(loggedLines().mid(logged).contains(
            QStringLiteral("[CaptureMgr] Recording restarted (previous files and sensitive siblings deleted)")));
    EXPECT_FALSE(QFile::exists(first));
    for (const QString& sidecar : sidecars)
        EXPECT_FALSE(QFile::exists(sidecar)) << sidecar.toStdString();
    EXPECT_TRUE(QFile::exists(unrelated)) << "only the take's own files go";

    ASSERT_TRUE(waitUntil([&] { return recorder->frameClockCounts().framesAppended >= 5; }, 30s));
    controls.act(RecordingPanelAction::of(K::stop));
    // The count is still 1 after two takes: the one thrown away by the restart must not report a
    // finished stop.
    ASSERT_TRUE(waitUntil([&] { return stopsFinished == 1; }, 60s));
    ASSERT_EQ(captures->entries.size(), 1u);
    const std::vector<media::VideoFrame> frames = readFrames(captures->entries[0].filePath);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(QSizeF(frames.front().image.size()), *shown) << "the same area again";
}

// Starts from a visible main window and draws the area on the overlay, because the return of that
// window is part of what a cancel has to do.
TEST_F(RealTake, ACancelDeletesTheTakeAndBringsTheMainWindowBack) {
    host.show();
    // The window must really be on screen first, or finding it hidden later would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return host.windowHandle() && host.windowHandle()->isExposed(); }));
    XTestInput input;
    input.moveTo({600, 500});
    mgr->startRecord(CaptureRequest::Source::menuBar);
    ASSERT_TRUE(waitUntil([&] { return overlay->phase() == RegionSelectionWindow::Phase::choosing; }, 20s));
    EXPECT_FALSE(host.isVisible()) << "out of the way while the area is chosen";
    input.drag({100, 100}, {401, 301});
    ASSERT_TRUE(waitUntil([&] { return controls.open; }));
    // The panel was opened by the overlay and not by `openPanel`, so the sound is switched off
    // here.
    controls.configuration.systemAudioOn = false;
    startTake();
    const QString movie = onlyMovie();
    ASSERT_FALSE(movie.isEmpty());

    mgr->cancelRecording();
    // Waits for both, as the recorder can be idle before the movie's file has been removed.
    ASSERT_TRUE(waitUntil([&] { return recorder->state() == RecordingState::idle && !QFile::exists(movie); }, 30s));
    // The window may come back after the file is gone, so this has a wait of its own.
    EXPECT_TRUE(waitUntil([&] { return host.isVisible(); })) << host.calls.join(u' ').toStdString();
    EXPECT_FALSE(controls.open);
    EXPECT_TRUE(captures->entries.empty());
    EXPECT_TRUE(moviesIn(folder.path()).isEmpty());
}

// Points the recorder at a sound server that does not exist and asks for system audio, so the
// start fails after the panel has accepted it.
TEST_F(RealTake, AStartTheRecorderRefusesShowsTheAlertAndDeletesNothing) {
    // The sound server is not there: the recorder cannot start its system audio.
    const QByteArray server = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", QFile::encodeName(folder.filePath(QStringLiteral("no-sound-server"))));
    const QString older = folder.filePath(QStringLiteral("Older take.mp4"));
    touch(older);
    openPanel(QRectF(100, 100, 320, 200));
    // `openPanel` has just switched this off. It is the one source the missing server can refuse.
    controls.configuration.systemAudioOn = true;
    controls.act(RecordingPanelAction::of(K::startRecording));
    // The outcome is kept and asserted only after the variable is restored. An assertion here
    // would leave the test at once, and later tests in this process would inherit the missing
    // server.
    const bool answered = waitUntil([&] { return !alerts.isEmpty() && !mgr->startupTaskRunning(); }, 30s);
    if (server.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", server);
    ASSERT_TRUE(answered);
    EXPECT_EQ(alerts, QStringList{QStringLiteral("Recording Failed to Start")});
    EXPECT_EQ(recorder->state(), RecordingState::idle);
    EXPECT_FALSE(controls.open);
    // The whole list is compared, so a leftover file of the refused take fails as surely as a
    // deleted older one.
    EXPECT_EQ(moviesIn(folder.path()), QStringList{QFileInfo(older).fileName()}) << "the recorder's own reservation went, the rest stays";
}

// Draws an area, moves it while the panel is open, and follows the moved rectangle to three
// places: the coordinator's crop, the remembered region and the recorded frame.
TEST_F(RealTake, AnAreaAdjustedAfterItWasDrawnIsRecordedAndRemembered) {
    XTestInput input;
    input.moveTo({600, 500});
    mgr->startRecord(CaptureRequest::Source::menuBar);
    ASSERT_TRUE(waitUntil([&] { return overlay->phase() == RegionSelectionWindow::Phase::choosing; }, 20s));
    // Leaves an area from (150, 150) to (451, 351), so the next drag, which begins at (300, 250),
    // starts inside it.
    input.drag({150, 150}, {451, 351});
    ASSERT_TRUE(waitUntil([&] { return controls.open; }));
    const auto drawn = overlay->currentSelection();
    ASSERT_TRUE(drawn);
    // Moved by dragging its inside.
    input.drag({300, 250}, {450, 400});
    // The second drag goes from (300, 250) to (450, 400), a shift of 150 both ways, so a corner
    // drawn at (150, 150) must arrive at (300, 300).
    ASSERT_TRUE(waitUntil([&] {
        const auto now = overlay->currentSelection();
        return now && now->second.topLeft() == drawn->second.topLeft() + QPointF(150, 150);
    }, 10s));
    // Read before the start, while the overlay still holds a selection.
    const QRectF adjusted = overlay->currentSelection()->second;
    controls.configuration.systemAudioOn = false;
    startTake();
    // The coordinator's crop is in flipped coordinates and the overlay's selection is not, so one
    // is converted before they are compared.
    EXPECT_EQ(mgr->recordCropRect(), RecordingGeometry::flipVertically(adjusted, mainScreenHeight()));
    // Reads the same settings object the overlay was given, under the display the area was drawn
    // on.
    const LastRegionStore store(*defaults, mainScreenHeight());
    EXPECT_EQ(store.stored(LastRegionKind::record, drawn->first), adjusted) << "what the next recording offers";
    controls.act(RecordingPanelAction::of(K::stop));
    ASSERT_TRUE(waitUntil([&] { return stopsFinished == 1; }, 60s));
    ASSERT_EQ(captures->entries.size(), 1u);
    const std::vector<media::VideoFrame> frames = readFrames(captures->entries[0].filePath);
    ASSERT_FALSE(frames.empty());
    // A width of 301 points gives 451.5 pixels, which an even frame size turns into 450 or 452.
    EXPECT_NEAR(frames.front().image.width(), adjusted.width() * 1.5, 2);
    EXPECT_NEAR(frames.front().image.height(), adjusted.height() * 1.5, 2);
}

// The file manager of a private bus, for the files a failed take reveals.
class RevealingFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Every address from every call is appended, so a second reveal of the same movie would show
    // as a second item.
    QStringList shown;
public slots:
    // The two parameters match the text list and text that callers of this D-Bus method send. The
    // second is not needed here.
    void ShowItems(const QStringList& uris, const QString&) { shown << uris; }
};

// The recorder's writer fails at a file size limit of the process that records: the take
// stops, keeps what was written and shows it to the user.
TEST(RealTakeWriterFailure, ADiskThatFillsKeepsTheTakeForRecoveryAndSaysSo) {
    // Plays the file manager in this process while a child process records under the size limit.
    // The child's printed lines tell what the coordinator did, and the folder and the bus tell
    // what the user is left with.
    QTemporaryDir folder(sandboxRoot() + QStringLiteral("/full-disk-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    // A bus of its own keeps the call away from the desktop's real file manager.
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.startError().toStdString();
    QDBusConnection connection = bus.connect(QStringLiteral("file-manager"));
    RevealingFileManager fileManager;
    // The object is in place before the name is claimed, so whoever finds the service also finds
    // the object.
    ASSERT_TRUE(connection.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    // A moving picture under the area, so the fragments grow.
    const QRect window(150, 150, 480, 240);
    CounterClient client({window, 60, 0, QStringLiteral("none")});
    ASSERT_TRUE(client.isReady());

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Sends the child to the private bus, where `fileManager` answers.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    child.setProcessEnvironment(env);
    // Errors go straight to the test's output, while standard output stays readable for the lines
    // checked below.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Room for the header and a few fragments, as the recorder's own full-disk test has it.
    child.start(QStringLiteral(VESK_RECORDING_TAKE_CHILD),
                {folder.path(), QStringLiteral("%1,%2,%3,%4").arg(window.x()).arg(window.y()).arg(window.width()).arg(window.height()),
                 QStringLiteral("40000")});
    // A wait that keeps handling events: this process has to answer the child's bus call while the
    // child is still running.
    ASSERT_TRUE(waitUntil([&] { return child.state() == QProcess::NotRunning; }, 90s));
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // The child itself must end normally. Only its writer was to fail.
    ASSERT_EQ(child.exitCode(), 0) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("stop reason vesk.recording.writerFailure"))) << lines.join(u'\n').toStdString();
    // A failed writer leaves no finished movie: the take is kept for recovery, not filed,
    // and the user learns that the disk is full and where the take is.
    EXPECT_TRUE(lines.contains(QStringLiteral("entries 0")));
    const QStringList kept = moviesIn(folder.path());
    ASSERT_EQ(kept.size(), 1);
    const QString movie = folder.filePath(kept.front());
    EXPECT_TRUE(lines.contains(QStringLiteral("notice The disk is full, so the recording stopped. What was recorded is kept at ") +
                               movie + u'.'))
            << lines.join(u'\n').toStdString();
    // The same 40000 the child was given as its last argument.
    EXPECT_LE(QFileInfo(movie).size(), 40000);
    EXPECT_GE(readFrames(movie).size(), 10u) << "what was written before the disk filled plays";
    EXPECT_TRUE(waitUntil([&] { return !fileManager.shown.isEmpty(); }, 10s));
    // The address is compared in encoded form, as it travels on the bus, and as the only item, so
    // the take is revealed once.
    EXPECT_EQ(fileManager.shown, QStringList{QString::fromLatin1(QUrl::fromLocalFile(movie).toEncoded())});
}

// A recorder killed in the middle of a take (SIGKILL: no stop, no save) leaves a movie
// that plays but no entry. The next start files it with its cursor file and a project,
// and says so once.
TEST(RealTakeKilled, TheNextStartBringsTheTakeIntoTheLibraryOnce) {
    // Kills a recording child, then builds the application's library and coordinator over the same
    // folder twice. The first round must file the take, and the second must find nothing left to
    // do.
    QTemporaryDir folder(sandboxRoot() + QStringLiteral("/killed-take-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    const QRect window(100, 100, 480, 240);
    CounterClient client({window, 60, 0, QStringLiteral("none")});
    ASSERT_TRUE(client.isReady());
    XTestInput input;
    // The centre of the recorded area, so the cursor is inside the picture from the first frame.
    input.moveTo(QPointF(window.center()));

    RecordingChild recording(QStringLiteral(VESK_RECORDING_CHILD),
                             {QStringLiteral("kill"), folder.path(),
                              QStringLiteral("%1,%2,%3,%4").arg(window.x()).arg(window.y()).arg(window.width()).arg(window.height()),
                              QStringLiteral("30"), QStringLiteral("cursor")});
    QProcess& child = recording.process;
    // The child announces the movie once it is recording. "recording " is 10 characters long, so
    // the path begins at index 10.
    const QString line = recording.line(60s);
    ASSERT_TRUE(line.startsWith(QStringLiteral("recording "))) << line.toStdString();
    const QString movie = line.mid(10);
    // The pointer moves while it records, so its path is in the recorder's spool.
    input.moveTo(QPointF(window.center()) + QPointF(40, 20));
    input.moveTo(QPointF(window.center()) - QPointF(40, 20));
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));
    // No cursor file may exist yet, so that the one read further down can only come from the
    // recovery.
    ASSERT_FALSE(QFile::exists(CursorTelemetry::pathForMovie(movie)));

    // The next start: the library of that folder, the coordinator over it.
    QTemporaryDir settings;
    Defaults defaults(settings.filePath(QStringLiteral("defaults.json")));
    Cfg cfg(defaults, folder.path());
    std::vector<UserNotice> notices;
    // The shared notices outlive this test and the callback refers to a local list, so the last
    // line of the test has to take it out again.
    UserNotices::shared().setSink([&](const UserNotice& notice) { notices.push_back(notice); });
    // Builds everything but the history anew, as a fresh start would. The history comes from the
    // caller, who can examine it after the coordinator is gone.
    const auto restart = [&](HistoryStore& history) {
        ImageStore images(cfg);
        LibraryCaptureSink sink(images, history);
        RecordingLibrary recordings(folder.path());
        ScreenRecordingSvc recorder(recordings.environment());
        CaptureRecordingEngine engine(recorder);
        CountingBeeper beeper;
        ShutterSoundPlayer shutter(std::make_unique<CountingShutterSound>(), SystemClock::shared(), beeper);
        CaptureMgr mgr(&shutter);
        mgr.setRecordingEngine(&engine);
        mgr.setLibrary(&sink);
        mgr.recoverUnlistedRecordings();
        // The recovery goes on after its call has returned, so the wait also keeps the recorder,
        // the sink and the coordinator alive until the entry is there.
        EXPECT_TRUE(waitUntil([&] { return history.entries().size() == 1; }, 30s));
    };
    {
        // This block ends before the later checks, so the second start has to load its history
        // from disk and cannot reuse this object.
        HistoryStore history(cfg);
        ASSERT_TRUE(history.entries().empty());
        restart(history);
        ASSERT_EQ(history.entries().size(), 1u);
        const HistoryEntry& entry = history.entries().front();
        EXPECT_EQ(entry.filename, movie);
        EXPECT_EQ(entry.mode, QStringLiteral("record"));
        EXPECT_TRUE(entry.isVideo());
        EXPECT_GE(entry.durationSec.value_or(0), 2.0) << "it played for 4 s before the kill";
        EXPECT_GT(entry.widthPx, 0);
    }
    // In the index on disk, with the cursor file and the project beside the movie.
    QFile index(QDir(folder.path()).filePath(QStringLiteral("index.json")));
    // Reads the file itself, because the entry seen above might have existed only in memory.
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    EXPECT_TRUE(index.readAll().contains(QFileInfo(movie).fileName().toUtf8()));
    EXPECT_FALSE(CursorTelemetry::read(CursorTelemetry::pathForMovie(movie)).points.empty());
    const QString project = QFileInfo(movie).dir().filePath(QFileInfo(movie).completeBaseName() + QStringLiteral(".vesk-video"));
    const Result<VeskVideoDocument> document = VeskVideoDocument::load(project);
    ASSERT_TRUE(document) << project.toStdString();
    EXPECT_EQ(document->sourceFileName, QFileInfo(movie).fileName());
    // One segment, as the take was never paused.
    EXPECT_EQ(document->recordingSegments.size(), 1u);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices.front().body.contains(QFileInfo(movie).fileName())) << notices.front().body.toStdString();

    // The start after: filed already, nothing more to say.
    {
        // The entry is there before any recovery is asked for, so it was loaded from the index.
        HistoryStore history(cfg);
        EXPECT_EQ(history.entries().size(), 1u);
        const qsizetype before = loggedLines().size();
        ImageStore images(cfg);
        LibraryCaptureSink sink(images, history);
        CountingBeeper beeper;
        ShutterSoundPlayer shutter(std::make_unique<CountingShutterSound>(), SystemClock::shared(), beeper);
        CaptureMgr mgr(&shutter);
        mgr.setLibrary(&sink);
        mgr.recoverUnlistedRecordings();
        // Gives queued work a chance to run, so the unchanged count means more than that nothing
        // has started yet.
        QCoreApplication::processEvents();
        EXPECT_EQ(history.entries().size(), 1u);
        // Looks only at lines logged since `before`, as the first start may have logged its own
        // recovery.
        EXPECT_TRUE(loggedLines().mid(before).filter(QStringLiteral("[CaptureMgr] Recover")).isEmpty());
    }
    EXPECT_EQ(notices.size(), 1u);
    // Removes the callback before `notices`, which it refers to, goes out of scope.
    UserNotices::shared().setSink({});
}

} // namespace
} // namespace vesk::test

#include "CaptureRecordingTakeX11Test.moc"
