// The recording set-up and take over the real recorder, as the application wires it: an
// area drawn on the overlay of a monitor at ratio 1.5 is recorded at exactly the size the
// panel shows, paused once, stopped, and filed with its project.
#include "app/CaptureRecordingEngine.h"
#include "capture/CaptureMgr.h"
#include "capture/RegionSelectionWindow.h"
#include "capture/ShutterSoundPlayer.h"
#include "documents/VeskVideoDocument.h"
#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "foundation/AppLogger.h"
#include "foundation/SteadyClock.h"
#include "recording/ScreenRecordingSvc.h"
#include "support/CountingBeeper.h"
#include "support/CountingShutterSound.h"
#include "support/TestCaptureHost.h"
#include "support/TestCaptureLibrary.h"
#include "support/TestEnvironment.h"
#include "support/TestRecordingControls.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"

#include "../recording/RecordingTestSupport.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesk::test {
namespace {

// Runs one take from the drawn area to the filed project. The size the panel shows before the
// start is kept in `shown`, and the first decoded frame must equal it, so rounding that differs
// between panel and recorder fails here.
TEST(CaptureRecordingEngineX11, AnAreaAtRatioOneAndAHalfIsRecordedAtTheSizeThePanelShows) {
    // The pixel sizes below are worked out for this ratio, so a display started with another
    // factor stops the test here and not at a confusing size.
    ASSERT_EQ(QGuiApplication::screens().front()->devicePixelRatio(), 1.5) << "Qt gives the lone factor to the first screen";
    QTemporaryDir folder(sandboxRoot() + QStringLiteral("/scaled-recording-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    RecordingLibrary library(folder.path());
    ScreenRecordingSvc recorder(library.environment());
    CaptureRecordingEngine engine(recorder);

    // The overlay keeps its settings in the test's own folder, so an area remembered elsewhere
    // cannot become the starting selection.
    Defaults defaults(folder.filePath(QStringLiteral("overlay.json")));
    RegionSelectionWindow overlay;
    overlay.setDefaults(&defaults);
    overlay.setSnapAreaScanner(nullptr);
    CountingBeeper beeper;
    ShutterSoundPlayer shutter(std::make_unique<CountingShutterSound>(), SystemClock::shared(), beeper);
    TestRecordingControls controls;
    CaptureMgr mgr(&shutter);
    mgr.setSelectionWindow(&overlay);
    mgr.setRecordingControls(&controls);
    // The coordinator is given plain pointers. The overlay, the controls, the engine and the
    // shutter are declared before it and so are destroyed after it.
    mgr.setRecordingEngine(&engine);
    // No sound server on this display; the options reach the engine when the panel opens.
    Cfg::shared().setRecordSystemAudio(false);
    Cfg::shared().setRecordMicrophone(false);
    Cfg::shared().setRecordWebcam(false);

    XTestInput input;
    input.moveTo({600, 500});
    mgr.startRecord(CaptureRequest::Source::menuBar);
    ASSERT_TRUE(waitUntil([&] { return overlay.phase() == RegionSelectionWindow::Phase::choosing; }, std::chrono::seconds(20)));
    // The drag spans 401 - 100 = 301 by 301 - 100 = 201 points.
    input.drag({100, 100}, {401, 301});
    ASSERT_TRUE(waitUntil([&] { return controls.open; }));
    ASSERT_TRUE(mgr.recordCropRect());
    const std::optional<QSizeF> shown = controls.shownSize();
    ASSERT_TRUE(shown);
    // 301 x 1.5 = 451.5 and 201 x 1.5 = 301.5. Rounded to even numbers these may come out as 450
    // or 452 and 300 or 302, hence the tolerance of 2.
    EXPECT_NEAR(shown->width(), 450, 2) << "about 301 points at 1.5, made even";
    EXPECT_NEAR(shown->height(), 300, 2);
    EXPECT_FALSE(engine.currentConfiguration().systemAudioOn);

    // The take through the coordinator as the panel drives it: Start, Pause, Resume, Stop.
    TestCaptureHost host;
    TestCaptureLibrary captures(folder.path());
    mgr.setHost(&host);
    mgr.setLibrary(&captures);
    bool stopped = false;
    QObject::connect(&mgr, &CaptureMgr::recordingStopFinished, [&] { stopped = true; });
    using K = RecordingPanelAction::Kind;
    controls.act(RecordingPanelAction::of(K::startRecording));
    // Both conditions are needed: the recorder may already be recording while the coordinator's
    // start-up is still finishing.
    ASSERT_TRUE(waitUntil([&] { return recorder.state() == RecordingState::recording && !mgr.startupTaskRunning(); }));
    EXPECT_FALSE(overlay.isBusy()) << "the overlay closes as the take starts";
    // Frames before the pause give the first segment some content.
    ASSERT_TRUE(waitUntil([&] { return recorder.frameClockCounts().framesAppended >= 10; }));
    // The same action pauses and resumes. The state is checked without waiting, so the pause has
    // to take effect before `act` returns.
    controls.act(RecordingPanelAction::of(K::pauseResume));
    ASSERT_EQ(recorder.state(), RecordingState::paused);
    const auto pausedAt = recorder.frameClockCounts().framesAppended;
    controls.act(RecordingPanelAction::of(K::pauseResume));
    // The frame count runs on across the pause, so the second segment is measured from `pausedAt`:
    // with 12 frames at the pause, the wait ends at 22.
    ASSERT_TRUE(waitUntil([&] { return recorder.frameClockCounts().framesAppended >= pausedAt + 10; }));
    controls.act(RecordingPanelAction::of(K::stop));
    // Stop only begins the end of the take. The entry and the project are looked at once the
    // coordinator has signalled that it finished.
    ASSERT_TRUE(waitUntil([&] { return stopped; }, std::chrono::seconds(60)));

    ASSERT_EQ(captures.entries.size(), 1u);
    const QString movie = captures.entries[0].filePath;
    EXPECT_TRUE(QFileInfo(movie).isAbsolute());
    const std::vector<media::VideoFrame> frames = readFrames(movie);
    ASSERT_FALSE(frames.empty());
    // No tolerance here: the panel's figure and the recorded frame must agree to the pixel.
    EXPECT_EQ(QSizeF(frames.front().image.size()), *shown) << "recorded as shown";
    // Paused once: two segments and two chapters in the project beside the movie.
    const Result<VeskVideoDocument> project =
            VeskVideoDocument::load(QFileInfo(movie).path() + QLatin1Char('/') + QFileInfo(movie).completeBaseName() + QStringLiteral(".vesk-video"));
    ASSERT_TRUE(project) << describeErrorChain(project.error()).toStdString();
    EXPECT_EQ(project->recordingSegments.size(), 2u);
    ASSERT_TRUE(project->chapterSegments);
    EXPECT_EQ(project->chapterSegments->size(), 2u);
    EXPECT_FALSE(controls.open);
    EXPECT_TRUE(host.calls.contains(QStringLiteral("openFirstEntry")));
}

} // namespace
} // namespace vesk::test
