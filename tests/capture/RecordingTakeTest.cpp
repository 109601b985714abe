// The take of a recording as the coordinator runs it, without a display server: start,
// stop, restart and cancel placed at exact points against a scripted engine, the save of
// a finished movie into the library (project beside it, notices), and Trim Video on a
// generated movie with a file manager on a private bus.
#include "capture/CaptureMgr.h"
#include "capture/RecordingControls.h"
#include "capture/ShutterSoundPlayer.h"
#include "capture/TrimDialog.h"
#include "capture/picker/SourcePickerOutcome.h"
#include "documents/VeskVideoDocument.h"
#include "foundation/Defaults.h"
#include "foundation/SteadyClock.h"
#include "media/MediaReader.h"
#include "platform/dbus/FileManagerReveal.h"
#include "recording/values/RecordingGeometry.h"
#include "support/CountingBeeper.h"
#include "support/CountingShutterSound.h"
#include "support/LogLines.h"
#include "support/ManualClock.h"
#include "support/PrivateSessionBus.h"
#include "support/TestCaptureHost.h"
#include "support/TestCaptureLibrary.h"
#include "support/TestEnvironment.h"
#include "support/TestRecordingControls.h"
#include "support/TestRecordingEngine.h"
#include "support/WaitUntil.h"
#include "ui/MainScreen.h"

#include "PatternMovie.h"

#include <QDBusContext>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace vesk::test::take {
namespace {

using namespace std::chrono_literals;
using K = RecordingPanelAction::Kind;

// Stands in for the platform's screen access so that the tests need no real capture. It reports
// Qt's primary screen as the one display and returns plain grey pictures. The window list is
// whatever a test puts into windowList, and grab() ignores the set of window ids it is asked to
// leave out.
class OneDisplaySource final : public ScreenSource {
public:
    // Empty unless a test fills it. windows() copies it at each call, so a change made before the
    // next query is seen by the selection window and the coordinator alike, which share this
    // source.
    std::vector<WindowInfo> windowList;
    QString backendName() const override { return QStringLiteral("scripted"); }
    Result<std::vector<DisplayInfo>> displays() override {
        const QScreen* s = QGuiApplication::primaryScreen();
        DisplayInfo d;
        d.name = s->name();
        // The id comes from the UTF-8 screen name, exactly as SetUp() derives m_display. The two
        // must stay the same computation, or a display picked with m_display would not be found in
        // this list.
        d.id = displayIdForName(s->name().toUtf8());
        d.geometry = s->geometry();
        d.primary = true;
        return std::vector<DisplayInfo>{d};
    }
    Result<std::vector<WindowInfo>> windows() override { return windowList; }
    Result<QImage> grab(const QRect& area, const std::set<std::uint32_t>&) override {
        QImage image(area.size(), QImage::Format_RGB32);
        image.fill(Qt::gray);
        return image;
    }
};

// Creates the file, or empties an existing one, and writes four bytes, so the result exists but is
// no playable movie. The ASSERT leaves only this helper: the test is marked as failed, but the
// caller runs on.
void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("take");
}

// Counts whole lines that match exactly, not substrings. The cast lets the result be compared with
// plain int literals.
int countOf(const QStringList& lines, const QString& line) { return int(lines.count(line)); }

RecordingSegment segment(double start, double end) {
    RecordingSegment s;
    s.startSec = start;
    s.endSec = end;
    return s;
}

// Runs a real CaptureMgr among scripted neighbours. Nothing moves by itself: settle() runs queued
// work, m_clock moves the timed waits, and the engine answers as its start mode says. A test can
// therefore halt a take between two steps and act there. SetUp() and TearDown() can also be called
// in pairs from inside a test to get a fresh coordinator.
class RecordingTake : public ::testing::Test {
public:
    void SetUp() override {
        // The folder, m_clock and m_beeper are created with the fixture, not here, so they survive
        // a TearDown() and SetUp() pair inside one test. Files left by one race case are still
        // there for the next, and the clock does not go back to its start.
        ASSERT_TRUE(m_folder.isValid());
        m_defaults = std::make_unique<Defaults>(m_folder.filePath(QStringLiteral("defaults.json")));
        m_selection = std::make_unique<RegionSelectionWindow>();
        m_selection->setDefaults(m_defaults.get());
        m_source = std::make_shared<OneDisplaySource>();
        m_selection->setScreenSource(m_source);
        m_selection->setSnapAreaScanner(nullptr);
        m_shutter = std::make_unique<ShutterSoundPlayer>(std::make_unique<CountingShutterSound>(), SystemClock::shared(), m_beeper);
        m_library = std::make_unique<TestCaptureLibrary>(m_folder.path());
        m_hostPtr = std::make_unique<TestCaptureHost>();
        m_controlsPtr = std::make_unique<TestRecordingControls>();
        m_enginePtr = std::make_unique<TestRecordingEngine>();
        // These two live as long as the fixture, so they are reset here, otherwise a second
        // SetUp() in the same test would begin with the stops and alerts of the previous
        // coordinator.
        m_stopsFinished = 0;
        m_alerts.clear();
        // The coordinator is made last because it receives raw pointers to the objects built
        // above. Replacing one of them while an old coordinator still lives would leave it with a
        // dangling pointer, so a repeated SetUp() must follow a TearDown().
        m_mgr = std::make_unique<CaptureMgr>(m_shutter.get());
        m_mgr->setHost(&host());
        m_mgr->setLibrary(m_library.get());
        m_mgr->setSelectionWindow(m_selection.get());
        m_mgr->setScreenSource(m_source);
        m_mgr->setRecordingControls(&controls());
        m_mgr->setRecordingEngine(&engine());
        m_mgr->setBeeper(&m_beeper);
        // Timed waits of the coordinator now run on the manual clock: they end only when a test
        // calls advance(), however long the test really takes.
        m_mgr->setTimerFactory(&m_clock);
        // Only the title of an alert is kept, so tests compare titles and do not depend on the
        // explanatory text.
        m_mgr->setRecordingFailurePresenter([this](const QString& t, const QString&) { m_alerts << t; });
        // The lambda has no receiver object, so the connection ends when m_mgr is destroyed.
        // waitForStop() reads this counter.
        QObject::connect(m_mgr.get(), &CaptureMgr::recordingStopFinished, [this] { ++m_stopsFinished; });
        m_display = displayIdForName(QGuiApplication::primaryScreen()->name().toUtf8());
        m_movie = m_folder.filePath(QStringLiteral("Take.mp4"));
        // The outcome the engine is told to report unless a test changes it: one movie with a
        // single segment from 0 to 2 s. The file itself is not created here; a test that needs it
        // on disk calls touch() or writes a pattern movie.
        engine().takeResult.mainURL = m_movie;
        engine().takeResult.recordingSegments = {segment(0, 2)};
    }
    // Ends what a test left open before anything is destroyed: a busy selection finishes without a
    // result, the panel closes, and the engine turns down its open requests. settle() must come
    // after these three so that the tasks they wake can run to their end while the coordinator
    // still exists.
    void TearDown() override {
        if (m_selection->isBusy())
            m_selection->finish(std::nullopt, false);
        controls().dismiss();
        engine().refuseOpenRequests();
        settle();
        // The coordinator goes before the neighbours it was given.
        m_mgr.reset();
    }
    // One processEvents() call may leave work that a handler has just posted, so several passes
    // let a short chain of queued steps play out. The number is a fixed bound: this neither moves
    // m_clock nor waits for other threads, and work that takes real time needs waitUntil().
    static void settle() {
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents();
    }
    // The panel open for an area, the microphone and webcam off.
    void openArea() {
        // The rectangle is written with its origin at the top left and flipped for the picker's
        // result. The same flip with the same screen height gives the original back, which the
        // start test uses to check the area the engine received.
        m_mgr->handleSourcePickerOutcome(SourcePickerOutcome::picked(
                {SourcePickerResult::Display{m_display, RecordingGeometry::flipVertically(QRectF(100, 100, 320, 200), mainScreenHeight())}}));
        ASSERT_TRUE(controls().open);
        controls().configuration.microphoneOn = false;
        controls().configuration.webcamOn = false;
    }
    // Start pressed; the start-up waits in its pause before the engine.
    void pressStart() {
        // The press is handled in a later turn of the event loop, hence settle() before the check.
        // Afterwards the start-up is suspended on m_clock, and the caller decides whether to let
        // it go on with advance() or to interrupt it there.
        controls().act(RecordingPanelAction::of(K::startRecording));
        settle();
        ASSERT_TRUE(m_mgr->startupTaskRunning());
    }
    // A take that records (the file of the movie exists).
    void recordTake() {
        openArea();
        engine().startMode = TestRecordingEngine::StartMode::succeed;
        // The file has to be put there by hand, because the tests of stop, cancel and restart
        // check whether it is kept or deleted.
        touch(m_movie);
        pressStart();
        // 80 ms is the whole pause before the engine is started; the first test pins it down by
        // finding no start at 79 ms and one at 80 ms.
        m_clock.advance(80ms);
        settle();
        ASSERT_EQ(engine().state(), RecordingState::recording);
        ASSERT_FALSE(m_mgr->startupTaskRunning());
    }
    // Saving does not end with settle() alone, so this polls. The count is the total since
    // m_stopsFinished was last set to 0, and a larger number also passes; a test that needs
    // exactly one stop has to compare the counter afterwards.
    bool waitForStop(int count = 1) {
        return waitUntil([&] { return m_stopsFinished >= count; });
    }

    // Qt replaces the six X with random characters and removes the folder with its contents on
    // destruction. Being the first member it is destroyed last, after the objects that work with
    // files inside it.
    QTemporaryDir m_folder{sandboxRoot() + QStringLiteral("/recording-take-XXXXXX")};
    std::unique_ptr<Defaults> m_defaults;
    std::unique_ptr<RegionSelectionWindow> m_selection;
    std::shared_ptr<OneDisplaySource> m_source;
    CountingBeeper m_beeper;
    std::unique_ptr<ShutterSoundPlayer> m_shutter;
    ManualClock m_clock;
    std::unique_ptr<TestCaptureHost> m_hostPtr;
    std::unique_ptr<TestRecordingControls> m_controlsPtr;
    std::unique_ptr<TestRecordingEngine> m_enginePtr;
    // These look up the current object at each call, since SetUp() replaces it. A reference kept
    // across a repeated SetUp() would dangle.
    TestCaptureHost& host() { return *m_hostPtr; }
    TestRecordingControls& controls() { return *m_controlsPtr; }
    TestRecordingEngine& engine() { return *m_enginePtr; }
    std::unique_ptr<TestCaptureLibrary> m_library;
    std::unique_ptr<CaptureMgr> m_mgr;
    QStringList m_alerts;
    int m_stopsFinished = 0;
    std::uint32_t m_display = 0;
    QString m_movie;
};

// The first half follows one start up to the recording state; the second cancels that take and
// uses the same coordinator again, so its counts are compared with values noted just before the
// refused press.
TEST_F(RecordingTake, StartRecordsTheAreaLeavingOurWindowsOutAndRefusedStartsKeepThePanel) {
    openArea();
    engine().startMode = TestRecordingEngine::StartMode::succeed;
    const int before = loggedLines().size();
    pressStart();
    EXPECT_TRUE(controls().calls.contains(QStringLiteral("disableAllControls")));
    EXPECT_TRUE(engine().starts.empty()) << "the engine waits for the pause";
    // Two steps that add up to exactly 80 ms: after 79 ms nothing may have started, and the last
    // millisecond must bring the start. One single step of 80 ms would not notice a shorter pause.
    m_clock.advance(79ms);
    settle();
    EXPECT_TRUE(engine().starts.empty());
    m_clock.advance(1ms);
    settle();
    ASSERT_EQ(engine().starts.size(), 1u);
    EXPECT_EQ(engine().starts[0].displayId, m_display);
    ASSERT_TRUE(engine().starts[0].area);
    // The engine gets the area in flipped coordinates, so it is flipped back before the
    // comparison, while the indicator on the next line is expected in top-left coordinates as they
    // are.
    EXPECT_EQ(RecordingGeometry::flipVertically(*engine().starts[0].area, mainScreenHeight()), QRectF(100, 100, 320, 200));
    EXPECT_EQ(controls().indicator, QRectF(100, 100, 320, 200)) << "the recording frame around the area";
    EXPECT_FALSE(controls().setupMode);
    EXPECT_FALSE(m_mgr->startupTaskRunning());
    EXPECT_TRUE(loggedLines().mid(before).contains(QStringLiteral("[CaptureMgr] RecordingPanel Starting recording")));

    // A pending permission request refuses the start with a warning and a beep.
    m_mgr->cancelRecording();
    settle();
    openArea();
    // The microphone is on in the panel but off in the engine's options when the toggle is
    // pressed. The assertion after it makes sure that a permission request really is open,
    // otherwise the start below would be refused for no reason or not at all.
    controls().configuration.microphoneOn = true;
    engine().options.microphoneOn = false;
    controls().act(RecordingPanelAction::toggleMicrophone(true));
    ASSERT_TRUE(m_mgr->isPermissionRequestPending());
    const int beeps = m_beeper.count;
    const int starts = int(engine().starts.size());
    controls().act(RecordingPanelAction::of(K::startRecording));
    settle();
    EXPECT_TRUE(loggedLines().contains(QStringLiteral("[CaptureMgr] RecordingPanel Permission request pending; ignoring start request")));
    EXPECT_EQ(m_beeper.count, beeps + 1);
    EXPECT_FALSE(m_mgr->startupTaskRunning());
    EXPECT_EQ(int(engine().starts.size()), starts);
    EXPECT_TRUE(controls().open);
}

// The order matters here: no settle() stands between the press and dismiss(), so the queued start
// request finds the panel already closed when its turn comes.
TEST_F(RecordingTake, AStartWithThePanelGoneStartsNothing) {
    openArea();
    engine().startMode = TestRecordingEngine::StartMode::succeed;
    // Start, and the panel closed before the start request was handled.
    controls().act(RecordingPanelAction::of(K::startRecording));
    controls().dismiss();
    settle();
    EXPECT_TRUE(loggedLines().contains(QStringLiteral("[CaptureMgr] RecordingPanel No recording panel; ignoring start request")));
    EXPECT_FALSE(m_mgr->startupTaskRunning());
    // Moves past the full pause, so that an empty start list means no start-up was waiting, not
    // merely that its time had not yet come.
    m_clock.advance(80ms);
    settle();
    EXPECT_TRUE(engine().starts.empty());
    EXPECT_FALSE(controls().indicator);
}

// The movie path already holds a file although no recording ever began. The refused start must not
// treat that file as its own output and delete it, so the test checks that it is still there after
// the alert.
TEST_F(RecordingTake, AStartTheEngineRefusesShowsTheAlertAndDeletesNothing) {
    openArea();
    touch(m_movie);
    engine().startMode = TestRecordingEngine::StartMode::refuse;
    pressStart();
    m_clock.advance(80ms);
    settle();
    EXPECT_EQ(m_alerts, QStringList{QStringLiteral("Recording Failed to Start")});
    EXPECT_FALSE(controls().open);
    EXPECT_FALSE(controls().indicator);
    EXPECT_TRUE(host().calls.contains(QStringLiteral("endCapture(foreground)")));
    EXPECT_TRUE(QFile::exists(m_movie));
    EXPECT_FALSE(m_mgr->startupTaskRunning());
    // The reason for the failure follows the prefix in the same line, so the lines are searched by
    // their beginning instead of being compared whole.
    bool logged = false;
    for (const QString& line : loggedLines())
        logged = logged || line.startsWith(QStringLiteral("[CaptureMgr] Recording startup failed: "));
    EXPECT_TRUE(logged);
}

// The engine holds its start here, which keeps the first start-up unfinished while the panel is
// closed and shown again. That is the moment at which a second automatic start could slip in.
TEST_F(RecordingTake, LinkAutoStartStartsOncePerSetUp) {
    RecordingDeepLinkConfig link;
    link.autoStart = true;
    link.directStart = true;
    link.microphone = false;
    link.webcam = false;
    controls().answer = true;
    engine().startMode = TestRecordingEngine::StartMode::hold;
    m_mgr->start({CaptureMode::recordDirect, CaptureRequest::Source::api, link});
    // The dispatch waits a moment on the coordinator's clock.
    ASSERT_TRUE(waitUntil([&] {
        // Each poll moves the clock by 20 ms and the loop ends as soon as the panel is open.
        // Advancing further would also use up the start-up's own pause, and the check that it is
        // still running would no longer look at the waiting state.
        m_clock.advance(20ms);
        return controls().open;
    }));
    settle();
    EXPECT_TRUE(m_mgr->startupTaskRunning());
    EXPECT_EQ(countOf(loggedLines(), QStringLiteral("[CaptureMgr] API autoStart Starting recording")), 1);
    // The panel shown again within the set-up (back from the picker) starts nothing more.
    const int before = loggedLines().size();
    controls().dismiss();
    m_mgr->handleSourcePickerOutcome(SourcePickerOutcome::picked({SourcePickerResult::Display{m_display, QRectF(0, 0, 200, 100)}}));
    settle();
    EXPECT_FALSE(loggedLines().mid(before).contains(QStringLiteral("[CaptureMgr] API autoStart Starting recording")));
    // Takes the start-up through its pause and then answers the held start with a failure, so that
    // its task is not left suspended on the engine.
    m_clock.advance(80ms);
    settle();
    engine().finishStart(false);
    settle();
}

// Stops, restarts and cancels at the points where the take's tasks wait.
TEST_F(RecordingTake, RacesAtExactPoints) {
    const QString taking = QStringLiteral("[CaptureMgr] Recording stop is taking ownership of startup output");
    const QString startupCancelled = QStringLiteral("[CaptureMgr] Recording startup cancelled");
    const QString cancelled = QStringLiteral("[CaptureMgr] Recording cancelled (files and sensitive siblings deleted)");
    // The fixture comes in as a parameter; the expected log lines above are captured by reference,
    // so the table must not outlive this test body.
    struct Case {
        const char* name;
        std::function<void(RecordingTake&)> run;
    };
    const Case cases[] = {
        {"stop during the pause: the recorder never starts and the task says nothing",
         [&](RecordingTake& t) {
             t.openArea();
             t.engine().startMode = TestRecordingEngine::StartMode::succeed;
             t.pressStart();
             const int before = loggedLines().size();
             t.m_mgr->_stopRecord();
             t.settle();
             EXPECT_TRUE(loggedLines().mid(before).contains(
                     QStringLiteral("[CaptureMgr] _stopRecord: cancelling unfinished recording startup")));
             EXPECT_FALSE(t.controls().open);
             // The cancelled start-up would wake at this moment. It has to notice that it was
             // replaced and end without its cancelled line; the stop has already written its own
             // line about it.
             t.m_clock.advance(80ms);
             t.settle();
             EXPECT_TRUE(t.engine().starts.empty());
             EXPECT_FALSE(t.controls().indicator);
             EXPECT_FALSE(loggedLines().mid(before).contains(startupCancelled));
             EXPECT_FALSE(t.m_mgr->startupTaskRunning());
         }},
        {"stop after the engine started, before the start-up went on: the stop keeps the take",
         [&](RecordingTake& t) {
             t.openArea();
             touch(t.m_movie);
             // With the start held, the engine can be made to record while the start-up still
             // waits for its answer. That gap is what this case needs: a movie exists, but the
             // start-up does not yet know it.
             t.engine().startMode = TestRecordingEngine::StartMode::hold;
             t.pressStart();
             t.m_clock.advance(80ms);
             t.settle();
             ASSERT_EQ(t.engine().pendingStarts.size(), 1u);
             const int before = loggedLines().size();
             // The engine records; its start's answer has not reached the start-up yet.
             t.engine().setState(RecordingState::recording);
             t.m_mgr->_stopRecord();
             // Checked before any event is processed: the stop claims the output in the call
             // itself. When finishStart(true) then wakes the start-up, it finds the claim, leaves
             // the file alone and does not stop the engine a second time. The token is empty again
             // once the save has ended.
             EXPECT_TRUE(t.m_mgr->recordingFinalizationOwnerToken());
             t.engine().finishStart(true);
             ASSERT_TRUE(t.waitForStop());
             EXPECT_EQ(countOf(loggedLines().mid(before), taking), 1);
             EXPECT_EQ(t.engine().stops, 1) << "only the stop stopped the engine";
             EXPECT_TRUE(QFile::exists(t.m_movie));
             ASSERT_EQ(t.m_library->entries.size(), 1u);
             EXPECT_EQ(t.m_library->entries[0].filePath, t.m_movie);
             EXPECT_FALSE(t.m_mgr->recordingFinalizationOwnerToken());
             EXPECT_FALSE(t.m_mgr->startupTaskRunning());
         }},
        {"token replaced while the target window comes forward: cancelled, nothing deleted",
         [&](RecordingTake& t) {
             // The window must be in the source before it is picked, because the picker's result
             // carries only its id. Viewable and on the current desktop make it a window that can
             // be brought forward.
             WindowInfo w;
             w.id = 4711;
             w.frame = QRect(50, 60, 300, 200);
             w.viewable = true;
             w.onCurrentDesktop = true;
             w.title = QStringLiteral("Target");
             t.m_source->windowList = {w};
             t.m_mgr->handleSourcePickerOutcome(
                     SourcePickerOutcome::picked({SourcePickerResult::Window{4711, t.m_display}}));
             t.settle();
             // For a window target the panel is not open right after the pick; the clock has to
             // move first. openArea() needs no such step.
             t.m_clock.advance(400ms);
             t.settle();
             ASSERT_TRUE(t.controls().open);
             t.controls().configuration.microphoneOn = false;
             t.controls().configuration.webcamOn = false;
             t.engine().startMode = TestRecordingEngine::StartMode::succeed;
             touch(t.m_movie);
             t.pressStart();
             // Unlike a stop during the pause, this one must leave exactly one cancelled line. The
             // movie was only touched and never recorded, so it has to survive although the
             // start-up was given up.
             const int before = loggedLines().size();
             t.m_mgr->_stopRecord(); // during the activation's first wait
             t.m_clock.advance(400ms);
             t.settle();
             EXPECT_EQ(countOf(loggedLines().mid(before), startupCancelled), 1);
             EXPECT_TRUE(t.engine().starts.empty());
             EXPECT_GE(t.engine().skippedStops, 1) << "the empty stop of an idle engine";
             EXPECT_TRUE(QFile::exists(t.m_movie));
             EXPECT_FALSE(t.m_mgr->startupTaskRunning());
         }},
        {"a restart while the start-up runs is dropped, the controls stay disabled",
         [&](RecordingTake& t) {
             t.openArea();
             t.engine().startMode = TestRecordingEngine::StartMode::succeed;
             t.pressStart();
             // Forgets the disableAllControls call that pressStart() caused. The exact comparison
             // below then shows that the dropped restart disables the controls once more and does
             // nothing else to them, in particular does not enable them.
             t.controls().calls.clear();
             const int before = loggedLines().size();
             t.m_mgr->restartRecording();
             EXPECT_TRUE(loggedLines().mid(before).contains(
                     QStringLiteral("[CaptureMgr] Ignoring duplicate recording restart request")));
             EXPECT_EQ(t.controls().calls, QStringList{QStringLiteral("disableAllControls")});
             t.m_clock.advance(80ms);
             t.settle();
             EXPECT_EQ(t.engine().starts.size(), 1u);
         }},
        {"restart and cancel while a stop saves change nothing",
         [&](RecordingTake& t) {
             t.recordTake();
             // Keeps the engine's stop unanswered, so the stop is still in progress when restart
             // and cancel arrive. Either of them acting now could delete the movie that is about
             // to be saved.
             t.engine().holdStops = true;
             t.m_mgr->_stopRecord();
             t.settle();
             ASSERT_EQ(t.engine().pendingStops.size(), 1u);
             const int before = loggedLines().size();
             t.m_mgr->restartRecording();
             t.m_mgr->cancelRecording();
             t.settle();
             EXPECT_TRUE(loggedLines().mid(before).isEmpty());
             EXPECT_EQ(t.engine().stops, 1);
             t.engine().finishStop();
             ASSERT_TRUE(t.waitForStop());
             EXPECT_TRUE(QFile::exists(t.m_movie));
             EXPECT_EQ(t.m_library->entries.size(), 1u);
         }},
        {"two stops in a row save one movie",
         [&](RecordingTake& t) {
             t.recordTake();
             const int before = loggedLines().size();
             // The second call follows without any event processing in between, so the first must
             // already have marked the stop as begun. settle() after the wait gives a second save
             // the chance to show itself before the counts are compared.
             t.m_mgr->_stopRecord();
             t.m_mgr->_stopRecord();
             ASSERT_TRUE(t.waitForStop());
             t.settle();
             EXPECT_EQ(countOf(loggedLines().mid(before), QStringLiteral("[CaptureMgr] _stopRecord started")), 1);
             EXPECT_EQ(t.engine().stops, 1);
             EXPECT_EQ(t.m_library->entries.size(), 1u);
             EXPECT_EQ(t.m_stopsFinished, 1);
         }},
        {"a second cancel repeats its line and deletes nothing",
         [&](RecordingTake& t) {
             t.recordTake();
             // The webcam and recovery files are named in the engine's result, the project is not:
             // it has to be found from the movie's own name. Other.mp4 lies in the same folder and
             // must stay, which shows that the folder is not simply swept.
             const QString webcam = t.m_folder.filePath(QStringLiteral("Take-webcam.mp4"));
             const QString project = t.m_folder.filePath(QStringLiteral("Take.vesk-video"));
             const QString recovery = t.m_folder.filePath(QStringLiteral("Take.partial.mp4"));
             const QString other = t.m_folder.filePath(QStringLiteral("Other.mp4"));
             for (const QString& f : {webcam, project, recovery, other})
                 touch(f);
             t.engine().takeResult.webcamURL = webcam;
             t.engine().takeResult.recoveryURLs = {recovery};
             const int before = loggedLines().size();
             t.m_mgr->cancelRecording();
             EXPECT_FALSE(t.controls().indicator) << "the indicator goes at once";
             t.settle();
             for (const QString& f : {t.m_movie, webcam, project, recovery})
                 EXPECT_FALSE(QFile::exists(f)) << qPrintable(f);
             EXPECT_TRUE(QFile::exists(other));
             EXPECT_FALSE(t.controls().open);
             // A new file at the old path would reveal a second deletion. The second cancel logs
             // the same line, hence two in total, but has no take left whose files it could
             // remove.
             touch(t.m_movie);
             t.m_mgr->cancelRecording();
             t.settle();
             EXPECT_EQ(countOf(loggedLines().mid(before), cancelled), 2);
             EXPECT_TRUE(QFile::exists(t.m_movie));
             EXPECT_TRUE(t.m_library->entries.empty());
         }},
        {"restart deletes the take and records the same area again without the pause",
         [&](RecordingTake& t) {
             t.recordTake();
             const QString project = t.m_folder.filePath(QStringLiteral("Take.vesk-video"));
             touch(project);
             const int before = loggedLines().size();
             t.m_mgr->restartRecording();
             // The clock is not moved here, so the second start in the list proves that a restart
             // skips the 80 ms pause.
             t.settle();
             EXPECT_FALSE(QFile::exists(t.m_movie));
             EXPECT_FALSE(QFile::exists(project));
             EXPECT_TRUE(loggedLines().mid(before).contains(
                     QStringLiteral("[CaptureMgr] Recording restarted (previous files and sensitive siblings deleted)")));
             ASSERT_EQ(t.engine().starts.size(), 2u);
             EXPECT_EQ(t.engine().starts[1].area, t.engine().starts[0].area);
             EXPECT_EQ(t.engine().state(), RecordingState::recording);
             EXPECT_FALSE(t.m_mgr->startupTaskRunning());
         }},
    };
    // gtest has already called SetUp() once, so each round first tears down and then builds anew;
    // the last case is torn down by gtest itself. An ASSERT inside a case leaves only its lambda,
    // and the cases after it still run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.run(*this);
    }
}

// Even a skipped stop replaces the start-up token. A start-up that holds the old token can then
// tell that it has been overtaken, while host and engine see nothing of the call.
TEST_F(RecordingTake, AnIdleStopIsSkippedAndChangesNothing) {
    const QUuid token = m_mgr->recordingStartupToken();
    const int before = loggedLines().size();
    m_mgr->_stopRecord();
    settle();
    EXPECT_TRUE(loggedLines().mid(before).contains(QStringLiteral("[CaptureMgr] _stopRecord skipped: state=idle")));
    EXPECT_NE(m_mgr->recordingStartupToken(), token);
    EXPECT_TRUE(host().calls.isEmpty());
    EXPECT_EQ(engine().stops, 0);
}

// The save: the library entry of the movie, its project when it was paused, the notices.
TEST_F(RecordingTake, SavingTheMovieFilesItAndWritesItsProjectOnlyForPausedTakes) {
    // This test needs a real movie, since the saved entry must carry a measured duration and a
    // decoded first frame. It is written once and serves all rows, as saving leaves it at its
    // path.
    PatternMovieSettings clip;
    clip.seconds = 3.0;
    clip.size = QSize(320, 180);
    ASSERT_EQ(writePatternMovie(m_movie, clip), std::nullopt);
    const QString project = m_folder.filePath(QStringLiteral("Take.vesk-video"));

    // projectBefore puts a foreign project file in place, which must keep its bytes.
    // projectWritten expects a new one. With both false there must be no project afterwards. An
    // empty notice means that the host must receive none.
    struct Case {
        const char* name;
        std::vector<RecordingSegment> segments;
        std::optional<Error> reason;
        bool projectBefore;
        bool projectWritten;
        QString notice;
    };
    const Error writerFailure(QString::fromLatin1(TestRecordingEngine::kWriterFailureDomain), 1, QStringLiteral("disk full"));
    const Error streamStop(QStringLiteral("vesk.x11"), 2, QStringLiteral("the display went away"));
    // Its outer error has the same domain and code as writerFailure; only the chain of causes
    // tells them apart. The notice that names the full disk therefore has to come from looking
    // into the causes.
    const Error diskFull = Error(QString::fromLatin1(TestRecordingEngine::kWriterFailureDomain), 1, QStringLiteral("writing"))
                                   .causedBy(Error(QStringLiteral("vesk.media"), -ENOSPC, QStringLiteral("No space left")).causedBy(posixError(ENOSPC)));
    // Worked example: the second segment of the first row lasts 2.9 - 1.2 = 1.7 s and counts as a
    // pause, so a project is written. In the third row it lasts 3.0 - 2.95 = 0.05 s, which is too
    // short to count, and the movie is saved as if it had never been paused.
    const Case cases[] = {
        {"paused once: project with two segments", {segment(0, 1.2), segment(1.2, 2.9)}, std::nullopt, false, true, {}},
        {"one segment: no project", {segment(0, 3)}, std::nullopt, false, false, {}},
        {"a second segment of 0.05 s: no project", {segment(0, 2.95), segment(2.95, 3.0)}, std::nullopt, false, false, {}},
        {"an existing project is left alone", {segment(0, 1), segment(1, 3)}, std::nullopt, true, false, {}},
        {"writer failure: saved, and the disk-or-encoder notice", {segment(0, 3)}, writerFailure, false, false,
         QStringLiteral("The recording stopped because of a disk or encoder error. Your recording up to that point has been saved.")},
        {"disk full: saved, and the disk named", {segment(0, 3)}, diskFull, false, false,
         QStringLiteral("The recording stopped because the disk is full. Your recording up to that point has been saved.")},
        {"source gone: saved, and the capture-source notice", {segment(0, 3)}, streamStop, false, false,
         QStringLiteral("The capture source became unavailable. Your recording up to the interruption has been saved.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(project);
        if (c.projectBefore) {
            QFile file(project);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("{\"mine\": true}");
        }
        // Unlike the race cases, all rows share one coordinator, so everything the neighbours
        // recorded in the previous row is cleared. The order check below looks for the first
        // occurrence of each call and would otherwise find an old one.
        m_library->entries.clear();
        host().calls.clear();
        host().recordingNotices.clear();
        m_stopsFinished = 0;
        openArea();
        engine().startMode = TestRecordingEngine::StartMode::succeed;
        engine().takeResult.recordingSegments = c.segments;
        pressStart();
        m_clock.advance(80ms);
        settle();
        ASSERT_EQ(engine().state(), RecordingState::recording);
        const int before = loggedLines().size();
        m_mgr->_stopRecord(c.reason);
        ASSERT_TRUE(waitForStop());
        ASSERT_EQ(m_library->entries.size(), 1u);
        const TestCaptureLibrary::Entry& entry = m_library->entries[0];
        EXPECT_EQ(entry.filePath, m_movie);
        EXPECT_EQ(entry.mode, CaptureMode::record);
        ASSERT_TRUE(entry.recording);
        // The duration is that of the movie file, not of the segments: in the first row these end
        // at 2.9 s, which would miss 3.0 by more than the tolerance.
        EXPECT_NEAR(entry.recording->durationSec, 3.0, 0.05);
        ASSERT_TRUE(entry.recording->firstFrame);
        EXPECT_EQ(entry.recording->firstFrame->size(), QSize(320, 180)) << "the first frame, never enlarged";
        // Cleared first, then in front, then the entry opened.
        const qsizetype cleared = host().calls.indexOf(QStringLiteral("clearForRecording"));
        // indexOf() gives -1 for a missing call. With the first index known to be at least 0, the
        // two comparisons that follow also fail if either of the later calls is absent.
        ASSERT_GE(cleared, 0);
        EXPECT_LT(cleared, host().calls.indexOf(QStringLiteral("showMainWindow")));
        EXPECT_LT(host().calls.indexOf(QStringLiteral("showMainWindow")), host().calls.indexOf(QStringLiteral("openFirstEntry")));
        EXPECT_TRUE(loggedLines().mid(before).contains(QStringLiteral("[CaptureMgr] Recording saved: Take.mp4 (3.0s)")));
        if (c.notice.isEmpty())
            EXPECT_TRUE(host().recordingNotices.isEmpty());
        else
            EXPECT_EQ(host().recordingNotices, QStringList{c.notice});
        if (c.projectBefore) {
            QFile file(project);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), QByteArray("{\"mine\": true}"));
        } else if (c.projectWritten) {
            const Result<VeskVideoDocument> document = VeskVideoDocument::load(project);
            ASSERT_TRUE(document);
            EXPECT_EQ(document->sourceFileName, QStringLiteral("Take.mp4"));
            ASSERT_EQ(document->recordingSegments.size(), 2u);
            // The engine reported 2.9 s as the end of this segment, but the movie runs for 3.0 s.
            // The end is moved to the movie's end so that no stretch is left outside the segments.
            EXPECT_NEAR(document->recordingSegments[1].endSec, 3.0, 0.05) << "the last segment reaches the end";
            ASSERT_TRUE(document->chapterSegments);
            EXPECT_EQ(document->chapterSegments->size(), 2u);
            EXPECT_TRUE(loggedLines().mid(before).contains(
                    QStringLiteral("[CaptureMgr] Recording-segment sidecar written: Take.vesk-video")));
        } else {
            EXPECT_FALSE(QFile::exists(project));
        }
    }
}

// Here the engine stops without naming a movie. What the user is told depends on two things:
// whether the result lists recovery files, and whether the stop reason has a full disk or a size
// limit among its causes.
TEST_F(RecordingTake, AStopWithoutAMovieTellsTheUserAndKeepsTheRecoveryFiles) {
    const QString recovery = m_folder.filePath(QStringLiteral("Take.fragments.mp4"));
    struct Case {
        const char* name;
        std::vector<QString> recovery;
        std::optional<Error> reason;
        QString notice;
    };
    // A full disk as the writer reports it: the stop reason over FFmpeg's error over the
    // system's. A file-size limit (EFBIG) leaves the writer in the same place.
    const auto writerFailureOf = [](int errnoValue) {
        return Error(QString::fromLatin1(TestRecordingEngine::kWriterFailureDomain), 1, QStringLiteral("writing"))
                .causedBy(Error(QStringLiteral("vesk.media"), -errnoValue, QStringLiteral("writing a fragment")).causedBy(posixError(errnoValue)));
    };
    // In the first row the recovery file lies on disk but is missing from the engine's result, so
    // the notice must not promise it. The disk-full rows expect its full path in the text, so that
    // the user can find it.
    const Case cases[] = {
        {"nothing at all", {}, std::nullopt, QStringLiteral("The recording could not be saved. Please try again.")},
        {"recovery files kept", {recovery}, std::nullopt,
         QStringLiteral("The recording could not be finalized. The original files have been kept for recovery.")},
        {"the disk filled", {recovery}, writerFailureOf(ENOSPC),
         QStringLiteral("The disk is full, so the recording stopped. What was recorded is kept at ") +
                 recovery + u'.'},
        {"the file reached its size limit", {recovery}, writerFailureOf(EFBIG),
         QStringLiteral("The disk is full, so the recording stopped. What was recorded is kept at ") +
                 recovery + u'.'},
        {"another writer failure", {recovery}, writerFailureOf(EIO),
         QStringLiteral("The recording could not be finalized. The original files have been kept for recovery.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recordTake();
        touch(recovery);
        m_stopsFinished = 0;
        host().recordingNotices.clear();
        // The touched movie still lies at its path, yet nothing may be filed in the library: the
        // coordinator goes by the engine's result, not by what it finds on disk.
        engine().takeResult.mainURL.reset();
        engine().takeResult.recoveryURLs = c.recovery;
        m_mgr->_stopRecord(c.reason);
        ASSERT_TRUE(waitForStop());
        EXPECT_EQ(host().recordingNotices, QStringList{c.notice});
        EXPECT_TRUE(m_library->entries.empty());
        EXPECT_TRUE(QFile::exists(recovery));
        EXPECT_TRUE(loggedLines().contains(QStringLiteral("[CaptureMgr] Recording stop failed or produced no output")));
        engine().takeResult.mainURL = m_movie;
    }
}

// --- Trim Video ---

class FakeFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // One entry for each call, holding the URIs of that call in order. It fills only while the
    // event loop runs, since the calls arrive over the bus.
    QList<QStringList> shown;
public slots:
    // Name and signature must stay as they are, because the bus call is matched to this slot under
    // the interface given in the class info. The second argument, the start-up id, plays no part
    // here.
    void ShowItems(const QStringList& uris, const QString&) { shown << uris; }
};

// Answers at once with a prepared pair of texts instead of showing a window; an empty answer
// stands for Cancel. The duration it was asked with is kept so that tests can check what the user
// would have been shown.
struct ScriptedTrimDialog final : TrimDialogPresenter {
    std::optional<Answer> answer;
    double askedDuration = 0;
    std::optional<Answer> ask(double duration) override {
        askedDuration = duration;
        return answer;
    }
};

// Parsing is strict and does not judge the range: -2 is accepted as a number and limited later,
// while a comma, surrounding spaces, a plus sign, hexadecimal, the words inf and nan, and values
// too large for a double all give no value.
TEST(TrimRange, FieldsParseAsPlainDecimalsOnly) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"2.5", 2.5}, {"12", 12.0}, {"-2", -2.0}, {"1e1", 10.0}, {"2,5", std::nullopt}, {" 2", std::nullopt},
        {"2 ", std::nullopt}, {"0x1p3", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}, {"", std::nullopt},
        {"+3", std::nullopt}, {"1e999", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrimRange::parseSeconds(QString::fromUtf8(c.text)), c.value) << c.text;
    // At least one decimal is always shown, so 5 becomes 5.0. These texts also appear in the log
    // line for an invalid range.
    EXPECT_EQ(TrimRange::shortest(5), QStringLiteral("5.0"));
    EXPECT_EQ(TrimRange::shortest(12.5), QStringLiteral("12.5"));
    EXPECT_EQ(TrimRange::shortest(0), QStringLiteral("0.0"));
    // The extension becomes mp4 whatever it was, and the suffix is added even to a name that
    // already ends in it, so trimming a cut never writes over its own source.
    EXPECT_EQ(TrimRange::targetPath(QStringLiteral("/a/X.mov")), QStringLiteral("/a/X_trimmed.mp4"));
    EXPECT_EQ(TrimRange::targetPath(QStringLiteral("/a/X_trimmed.mp4")), QStringLiteral("/a/X_trimmed_trimmed.mp4"));
}

// Both a file that cannot be opened and one without a known duration give -1, which no expected
// length comes near, so the comparison fails with a readable number.
double movieSeconds(const QString& path) {
    auto reader = media::MediaReader::open(path);
    return reader ? (*reader)->durationSeconds().value_or(-1) : -1;
}

// Real cuts of a real movie: only the dialog's answer and the file manager are scripted. The file
// manager and the coordinator use separate connections to the private bus, so the reveal call
// travels as it would between two programs and the user's own session bus is not involved.
TEST_F(RecordingTake, TrimVideoCutsTheRangeBesideTheMovieAndShowsIt) {
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << qPrintable(bus.startError());
    FakeFileManager fileManager;
    QDBusConnection service = bus.connect(QStringLiteral("file-manager"));
    ASSERT_TRUE(service.registerService(QString::fromLatin1(FileManagerReveal::kService)));
    ASSERT_TRUE(service.registerObject(QString::fromLatin1(FileManagerReveal::kPath), &fileManager, QDBusConnection::ExportAllSlots));
    m_mgr->setSessionBus(bus.connect(QStringLiteral("app")));
    ScriptedTrimDialog dialog;
    m_mgr->setTrimDialogPresenter(&dialog);
    int finished = 0;
    // Counts finished trims, successful or not. The reveal is a separate message that may arrive
    // later, which is why the loop waits for both.
    m_mgr->setTrimFinishedHook([&] { ++finished; });

    const QString source = m_folder.filePath(QStringLiteral("X.mp4"));
    PatternMovieSettings clip;
    // 12.34 s at 50 frames per second are exactly 617 frames. The length is deliberately not a
    // whole tenth of a second, so an end field reading 12.3 lies just before the true end.
    clip.seconds = 12.34;
    clip.fps = 50;
    clip.size = QSize(160, 96);
    clip.keyFrameInterval = 25;
    ASSERT_EQ(writePatternMovie(source, clip), std::nullopt);
    const QByteArray sourceBytes = [&] {
        QFile f(source);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const QString target = m_folder.filePath(QStringLiteral("X_trimmed.mp4"));
    const QString uriOf = QStringLiteral("file://");

    struct Case {
        const char* name;
        // What the coordinator is told, not what it measures. The second row passes 12.3 for a
        // movie of 12.34 s, and the cut must keep to the passed value.
        double duration;
        std::optional<TrimDialogPresenter::Answer> answer;
        std::optional<double> seconds; // the cut's length; none: nothing written
        QString revealed;              // "source" or "target"
        QString line;
    };
    const auto fields = [](const char* start, const char* end) {
        return std::optional<TrimDialogPresenter::Answer>(TrimDialogPresenter::Answer{QString::fromUtf8(start), QString::fromUtf8(end)});
    };
    // Limits in numbers: -2 to 4 begins at 0 and gives 4 s; 10 to 999 ends at 12.34 and gives 2.34
    // s; "2,5" to 3 has no readable start, begins at 0 and gives 3 s. A start of 5 with an end of
    // 3 is not swapped but refused, and then the source is shown instead of a cut.
    const Case cases[] = {
        {"fields as shown: 0 to 12.3", 12.34, fields("0", "12.3"), 12.3, QStringLiteral("target"),
         QStringLiteral("[CaptureMgr] Video trim completed: X_trimmed.mp4")},
        {"a shown end past the movie stops at its end", 12.3, fields("0", "12.4"), 12.3, QStringLiteral("target"), {}},
        {"start after end: warning, nothing written", 12.34, fields("5", "3"), std::nullopt, QStringLiteral("source"),
         QStringLiteral("[CaptureMgr] Invalid trim range: start=5.0 end=3.0")},
        {"start equal to end", 12.34, fields("4", "4"), std::nullopt, QStringLiteral("source"),
         QStringLiteral("[CaptureMgr] Invalid trim range: start=4.0 end=4.0")},
        {"negative start counts from 0", 12.34, fields("-2", "4"), 4.0, QStringLiteral("target"), {}},
        {"end 999 counts to the end", 12.34, fields("10", "999"), 2.34, QStringLiteral("target"), {}},
        {"a comma does not parse: from 0", 12.34, fields("2,5", "3"), 3.0, QStringLiteral("target"), {}},
        {"a leading space does not parse: from 0", 12.34, fields(" 2", "3"), 3.0, QStringLiteral("target"), {}},
        {"nan does not parse: from 0", 12.34, fields("nan", "2"), 2.0, QStringLiteral("target"), {}},
        {"Cancel shows the source only", 12.34, std::nullopt, std::nullopt, QStringLiteral("source"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the cut of the previous row would still be there, and a row that writes
        // nothing would seem to have written it.
        QFile::remove(target);
        fileManager.shown.clear();
        dialog.answer = c.answer;
        finished = 0;
        const int before = loggedLines().size();
        m_mgr->showTrimDialog(source, c.duration);
        ASSERT_TRUE(waitUntil([&] { return finished == 1; }, 60s));
        ASSERT_TRUE(waitUntil([&] { return !fileManager.shown.isEmpty(); }));
        EXPECT_EQ(dialog.askedDuration, c.duration);
        const QString revealedPath = c.revealed == QLatin1String("target") ? target : source;
        EXPECT_EQ(fileManager.shown.front(), QStringList{QUrl::fromLocalFile(revealedPath).toString()});
        if (c.seconds) {
            // The tolerance of 0.05 s is two and a half frames at this frame rate, since a cut can
            // only end on a frame.
            EXPECT_NEAR(movieSeconds(target), *c.seconds, 0.05);
        } else {
            EXPECT_FALSE(QFile::exists(target));
        }
        if (!c.line.isEmpty()) {
            EXPECT_TRUE(loggedLines().mid(before).contains(c.line));
        }
        // No temporary file stays behind, and the source is never touched.
        const QStringList hidden = QDir(m_folder.path()).entryList({QStringLiteral(".vesk-export-*")}, QDir::Files | QDir::Hidden);
        EXPECT_TRUE(hidden.isEmpty()) << qPrintable(hidden.join(' '));
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), sourceBytes);
    }

    // The first frames: a cut from 4 s begins with the frame shown at 4 s.
    dialog.answer = fields("4", "6");
    finished = 0;
    m_mgr->showTrimDialog(source, 12.34);
    ASSERT_TRUE(waitUntil([&] { return finished == 1; }, 60s));
    auto reader = media::MediaReader::open(target);
    ASSERT_TRUE(reader);
    std::optional<int> first;
    // Frames with a negative time lie before the start of the cut and are passed over; the small
    // margin keeps a frame at zero from being lost to rounding. Ten frames are the limit, and a
    // read error or an early end of the movie fails the test.
    for (int i = 0; i < 10 && !first; ++i) {
        auto frame = (*reader)->nextFrame();
        ASSERT_TRUE(frame && *frame);
        if ((*frame)->time >= -1e-6)
            first = patternFrameIndex((*frame)->image);
    }
    EXPECT_EQ(first, 200) << "frame 200 of 50 fps is at 4 s";

    // Trimming twice replaces the cut; the cut of a cut is named after it.
    const QFileInfo replaced(target);
    dialog.answer = fields("0", "1");
    finished = 0;
    m_mgr->showTrimDialog(source, 12.34);
    ASSERT_TRUE(waitUntil([&] { return finished == 1; }, 60s));
    EXPECT_NEAR(movieSeconds(target), 1.0, 0.05);
    finished = 0;
    // The cut is now the source, and the dialog still answers 0 to 1. The suffix is added once
    // more, so this cut goes to a new file.
    m_mgr->showTrimDialog(target, 1.0);
    ASSERT_TRUE(waitUntil([&] { return finished == 1; }, 60s));
    EXPECT_TRUE(QFile::exists(m_folder.filePath(QStringLiteral("X_trimmed_trimmed.mp4"))));

    // A file media/ cannot read: the cut fails cleanly, the source is shown.
    const QString broken = m_folder.filePath(QStringLiteral("Broken.mp4"));
    touch(broken);
    fileManager.shown.clear();
    finished = 0;
    const int before = loggedLines().size();
    // The answer left from before, 0 to 1, is valid within the 5 s passed here. The range check
    // therefore lets it through, and the failure can only come from reading the four bytes in the
    // file.
    m_mgr->showTrimDialog(broken, 5);
    ASSERT_TRUE(waitUntil([&] { return finished == 1; }, 60s));
    EXPECT_TRUE(loggedLines().mid(before).contains(QStringLiteral("[CaptureMgr] Video trim failed")));
    EXPECT_FALSE(QFile::exists(m_folder.filePath(QStringLiteral("Broken_trimmed.mp4"))));
    EXPECT_TRUE(QDir(m_folder.path()).entryList({QStringLiteral(".vesk-export-*")}, QDir::Files | QDir::Hidden).isEmpty());
    // The earlier cuts' file manager calls may still be arriving.
    EXPECT_TRUE(waitUntil([&] { return fileManager.shown.contains(QStringList{QUrl::fromLocalFile(broken).toString()}); }));
    // The dialog is a local object and is gone before TearDown() destroys the coordinator, which
    // must not keep a pointer to it.
    m_mgr->setTrimDialogPresenter(nullptr);
}

} // namespace
} // namespace vesk::test::take

#include "RecordingTakeTest.moc"
