/*
 * Records a small screen area and a webcam together on real devices, then decodes the webcam movie
 * to check its frame count, picture size and rate. Port and options go into the recorder before
 * start, and the movie is read only once stop has delivered its path. Without a capture device the
 * test skips.
 */
#include "RecordingTestSupport.h"

#include "platform/v4l2/V4l2Devices.h"
#include "platform/x11/X11Displays.h"
#include "platform/x11/XcbConnection.h"
#include "recording/devices/V4l2CameraPort.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono;

namespace {

// The machine's first real camera, for a run by hand where one is plugged in.
TEST(RecordingCameraTest, RecordsThreeSecondsFromTheFirstCaptureDevice) {
    const auto cameras = v4l2::cameraNodes();
    if (cameras.empty())
        GTEST_SKIP() << "no video capture device on this machine";
    QTemporaryDir folder;
    test::RecordingLibrary library(folder.path());
    ScreenRecordingSvc recorder(library.environment());
    V4l2CameraPort camera;
    RecordingPorts ports;
    ports.camera = &camera;
    recorder.setPorts(ports);
    RecordingOptions options;
    options.fps = 30;
    options.systemAudioEnabled = false;
    options.webcamEnabled = true;
    recorder.setOptions(options);
    auto conn = x11::XcbConnection::open();
    ASSERT_TRUE(conn.has_value());
    auto displays = x11::queryDisplays(**conn);
    ASSERT_TRUE(displays && !displays->empty());
    auto started = test::await(recorder.start(displays->front().id, QRectF(0, 0, 320, 240)));
    ASSERT_TRUE(started && *started);
    // A successful start alone does not show that the camera runs, so the option is read back from
    // the recorder.
    ASSERT_TRUE(recorder.options().webcamEnabled) << "the camera " << cameras.front().node.toStdString() << " did not start";
    // The predicate never holds, so the full timeout passes as recording time.
    test::waitUntil([] { return false; }, seconds(3));
    const auto result = test::await(recorder.stop());
    ASSERT_TRUE(result && result->webcamURL);
    const auto frames = test::readFrames(*result->webcamURL);
    // The rate below divides by the time between first and last frame, which a single frame would
    // make zero.
    ASSERT_GE(frames.size(), 2u);
    const QSize size = frames.front().image.size();
    EXPECT_GE(size.width(), 160);
    EXPECT_GE(size.height(), 120);
    // Frames bound intervals, hence the minus one: 91 frames over 3 s give 30.
    const double rate = double(frames.size() - 1) / (frames.back().time - frames.front().time);
    EXPECT_GE(rate, 5.0) << frames.size() << " frames";
}

} // namespace
