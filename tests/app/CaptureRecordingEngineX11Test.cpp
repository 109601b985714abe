// The recording set-up over the real recorder, as the application wires it: an area drawn
// on the overlay of a monitor at ratio 1.5 is recorded at exactly the size the panel shows.
#include "app/CaptureRecordingEngine.h"
#include "capture/CaptureMgr.h"
#include "capture/RegionSelectionWindow.h"
#include "capture/ShutterSoundPlayer.h"
#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "foundation/SteadyClock.h"
#include "recording/ScreenRecordingSvc.h"
#include "support/CountingBeeper.h"
#include "support/CountingShutterSound.h"
#include "support/TestEnvironment.h"
#include "support/TestRecordingControls.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"

#include "../recording/RecordingTestSupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesk::test {
namespace {

TEST(CaptureRecordingEngineX11, AnAreaAtRatioOneAndAHalfIsRecordedAtTheSizeThePanelShows) {
    ASSERT_EQ(QGuiApplication::screens().front()->devicePixelRatio(), 1.5) << "Qt gives the lone factor to the first screen";
    QTemporaryDir folder(sandboxRoot() + QStringLiteral("/scaled-recording-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    RecordingLibrary library(folder.path());
    ScreenRecordingSvc recorder(library.environment());
    CaptureRecordingEngine engine(recorder);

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
    mgr.setRecordingEngine(&engine);
    // No sound server on this display; the options reach the engine when the panel opens.
    Cfg::shared().setRecordSystemAudio(false);
    Cfg::shared().setRecordMicrophone(false);
    Cfg::shared().setRecordWebcam(false);

    XTestInput input;
    input.moveTo({600, 500});
    mgr.startRecord(CaptureRequest::Source::menuBar);
    ASSERT_TRUE(waitUntil([&] { return overlay.phase() == RegionSelectionWindow::Phase::choosing; }, std::chrono::seconds(20)));
    input.drag({100, 100}, {401, 301});
    ASSERT_TRUE(waitUntil([&] { return controls.open; }));
    ASSERT_TRUE(mgr.recordCropRect());
    const std::optional<QSizeF> shown = controls.shownSize();
    ASSERT_TRUE(shown);
    EXPECT_NEAR(shown->width(), 450, 2) << "about 301 points at 1.5, made even";
    EXPECT_NEAR(shown->height(), 300, 2);
    EXPECT_FALSE(engine.currentConfiguration().systemAudioOn);

    auto started = await(engine.start(mgr.recordDisplayId(), mgr.recordCropRect(), std::nullopt, {}));
    ASSERT_TRUE(started && *started) << (started ? started->error().description.toStdString() : "no answer");
    ASSERT_TRUE(waitUntil([&] { return recorder.frameClockCounts().framesAppended >= 10; }));
    auto stopped = await(engine.stop());
    ASSERT_TRUE(stopped && stopped->mainURL);
    const std::vector<media::VideoFrame> frames = readFrames(*stopped->mainURL);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(QSizeF(frames.front().image.size()), *shown) << "recorded as shown";
    controls.dismiss();
    ASSERT_TRUE(waitUntil([&] { return !overlay.isBusy(); }));
}

} // namespace
} // namespace vesk::test
