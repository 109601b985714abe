/*
 * Runs real recordings of a counter window with test cameras attached and checks the webcam side:
 * the preview, the picture-in-picture and the separate webcam movie. The fixture builds the
 * library, the recorder and the counter client; a test then hands over a camera with useCamera(),
 * starts a warm-up or a recording, and stops it before looking at the files. Progress is measured
 * in frames rather than fixed sleeps, so a slow machine mostly just takes longer. What cannot be
 * seen from outside is read from the recorder's log lines.
 */
#include "RecordingTestSupport.h"

#include "../support/recording/CounterPattern.h"
#include "../support/recording/TestDevices.h"
#include "media/MediaReader.h"
#include "platform/x11/X11Displays.h"
#include "platform/x11/XcbConnection.h"
#include "recording/render/PictureInPicture.h"
#include "recording/values/RecordingGeometry.h"

#include "support/LogLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono;

namespace {

// Used both for the client's window and, flipped to y-up, for the recorded area, so the two agree.
const QRect kCounterWindow(100, 100, 480, 240);

bool finished(QFuture<void> future) {
    return test::waitUntil([&] { return future.isFinished(); }, seconds(30));
}

class RecordingWebcamTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        library = std::make_unique<test::RecordingLibrary>(folder.path());
        ScreenRecordingSvc::Environment env = library->environment();
        // A file already where the webcam movie will go, when a test asks for one.
        auto name = env.makeRecordingURL;
        // Calls the library's own naming first, then plants the file beside the movie.
        // plantedWebcamFile is read at that moment, so a test may set it after SetUp() but has to
        // do so before it starts recording.
        env.makeRecordingURL = [this, name](const QDateTime& date) {
            auto url = name(date);
            if (url && !plantedWebcamFile.isEmpty()) {
                const QFileInfo movie(*url);
                QFile file(movie.path() + QLatin1Char('/') + movie.completeBaseName() + QStringLiteral(".webcam.mp4"));
                if (file.open(QIODevice::WriteOnly))
                    file.write(plantedWebcamFile);
            }
            return url;
        };
        recorder = std::make_unique<ScreenRecordingSvc>(std::move(env));
        // A null image means the preview was cleared; such signals are only counted, the others
        // are kept with their arrival time and size.
        QObject::connect(recorder.get(), &ScreenRecordingSvc::webcamPreviewChanged, [this](const QImage& image) {
            if (image.isNull())
                ++emptyPreviews;
            else
                previews.push_back({steady_clock::now(), image.size()});
        });
        auto conn = x11::XcbConnection::open();
        ASSERT_TRUE(conn.has_value());
        auto displays = x11::queryDisplays(**conn);
        ASSERT_TRUE(displays && !displays->empty());
        display = displays->front().id;
        client = std::make_unique<test::CounterClient>(test::CounterClient::Options{kCounterWindow, 30, 0, QStringLiteral("none")});
        ASSERT_TRUE(client->isReady());
    }

    // The recorder gets a pointer to a camera that lives in the test body, so it must be done with
    // the camera before the body ends.
    void useCamera(CameraPort& camera) {
        RecordingPorts ports;
        ports.camera = &camera;
        recorder->setPorts(ports);
    }

    QFuture<Result<QString>> start(bool webcam) {
        RecordingOptions options;
        options.fps = 30;
        options.systemAudioEnabled = false;
        options.webcamEnabled = webcam;
        options.recordCursorHaloEnabled = false;
        recorder->setOptions(options);
        // On a screen 1080 high, the window's top at 100 and height of 240 give a y-up area
        // starting at 1080 - 100 - 240 = 740.
        const QRectF area = RecordingGeometry::flipVertically(QRectF(kCounterWindow), QGuiApplication::primaryScreen()->geometry().height());
        return recorder->start(display, area);
    }

    // Counts appended frames rather than seconds. The stop is requested even if the count is not
    // reached within a minute, and a stop that does not finish in time gives nullopt.
    std::optional<ScreenRecordingSvc::StopResult> recordFrames(int frames) {
        test::waitUntil([&] { return recorder->frameClockCounts().framesAppended >= frames; }, seconds(60));
        return test::await(recorder->stop());
    }

    QTemporaryDir folder;
    std::unique_ptr<test::RecordingLibrary> library;
    // Declared after the library because its environment names movies through the library's store,
    // and members are destroyed in reverse order.
    std::unique_ptr<ScreenRecordingSvc> recorder;
    std::unique_ptr<test::CounterClient> client;
    std::uint32_t display = 0;
    QByteArray plantedWebcamFile;
    int emptyPreviews = 0;
    std::vector<std::pair<steady_clock::time_point, QSize>> previews;
};

TEST_F(RecordingWebcamTest, WarmupRunsOnceAndItsStopClearsThePreview) {
    test::PipeCamera camera;
    useCamera(camera);
    // The log can already hold lines from earlier, so its length is kept and only the lines after
    // it are examined.
    const qsizetype before = test::loggedLines().size();
    recorder->startWebcamWarmup();
    // The second call must not open the camera again; starts() is checked for 1 below.
    recorder->startWebcamWarmup();
    ASSERT_TRUE(test::waitUntil([&] { return !recorder->webcamPreview().isNull(); }, seconds(10)));
    // The picture-in-picture comes from the newest camera frame, scaled where the frames
    // arrive once a frame has asked for it: what scaling that frame afresh gives.
    const PictureInPictureSlot::Target target{QSize(1920, 1080), 0.2, WebcamPosition::bottomRight};
    ASSERT_TRUE(recorder->cameraPicture(target));
    EXPECT_TRUE(test::waitUntil(
        [&] {
            // The frame is fetched again at the end of the comparison: had a newer one come in
            // between, the pictures could rightly differ, so that round fails and is tried again.
            const QImage frame = recorder->latestCameraFrame();
            const auto picture = recorder->cameraPicture(target);
            const auto fresh = renderPictureInPicture(target.frame, frame, target.scale, target.position);
            return picture && fresh && frame == recorder->latestCameraFrame() && picture->image == fresh->image &&
                   picture->offset == fresh->offset;
        },
        seconds(10)));
    // Both attempts have ended once a stop has waited for them.
    ASSERT_TRUE(finished(recorder->stopWebcamWarmup()));
    const QStringList lines = test::loggedLines().mid(before);
    EXPECT_EQ(camera.starts(), 1);
    EXPECT_EQ(lines.count(QStringLiteral("[Recording] Webcam preview warmup started")), 1);
    EXPECT_EQ(lines.count(QStringLiteral("[Recording] Webcam preview warmup stopped")), 1);
    EXPECT_FALSE(camera.running());
    EXPECT_TRUE(recorder->webcamPreview().isNull());
    // The preview crossed to the GUI thread at most 640 wide.
    ASSERT_FALSE(previews.empty());
    for (const auto& [time, size] : previews)
        EXPECT_EQ(size, QSize(640, 360));
}

TEST_F(RecordingWebcamTest, ARecordingTakesTheWarmupSessionOverAndWritesTheWebcamMovie) {
    // Both sides are odd, so the movie must come out one pixel smaller each way, 1278x720.
    test::DrawnCamera camera({QSize(1279, 721), 30, true});
    useCamera(camera);
    const qsizetype before = test::loggedLines().size();
    recorder->startWebcamWarmup();
    ASSERT_TRUE(test::waitUntil([&] { return !recorder->webcamPreview().isNull(); }, seconds(10)));
    // Noted before the recording starts, so a preview cleared in the hand-over from warm-up to
    // recording would show below.
    const int emptiedBefore = emptyPreviews;
    auto started = test::await(start(true));
    ASSERT_TRUE(started && *started);
    // A stop of the warm-up while recording leaves the session to the recording.
    ASSERT_TRUE(finished(recorder->stopWebcamWarmup()));
    EXPECT_TRUE(camera.running());
    EXPECT_EQ(emptyPreviews, emptiedBefore);
    const auto result = recordFrames(60);
    ASSERT_TRUE(result && result->mainURL && result->webcamURL);
    const QStringList lines = test::loggedLines().mid(before);
    // One start for both phases: opening the camera a second time would make this 2.
    EXPECT_EQ(camera.starts(), 1);
    EXPECT_TRUE(lines.contains(QStringLiteral("[Recording] Camera session reused setup warmup")));
    EXPECT_EQ(lines.count(QStringLiteral("[Recording] Camera capture started (webcam PiP)")), 1); // the warm-up's
    EXPECT_FALSE(camera.running());
    EXPECT_TRUE(recorder->webcamPreview().isNull());

    const QFileInfo movie(*result->mainURL);
    EXPECT_EQ(*result->webcamURL, movie.path() + QLatin1Char('/') + movie.completeBaseName() + QStringLiteral(".webcam.mp4"));
    // The logger writes the multiplication sign and the arrow as "x" and "->".
    EXPECT_TRUE(lines.contains(QStringLiteral("[Recording] Webcam writer created 1278x720 -> ") + QFileInfo(*result->webcamURL).fileName()))
        << lines.join(QLatin1Char('\n')).toStdString();
    const auto webcamFrames = test::readFrames(*result->webcamURL);
    const auto mainFrames = test::readFrames(*result->mainURL);
    // Few on a loaded machine: frames the encoder cannot take yet are dropped, never queued.
    ASSERT_GE(webcamFrames.size(), 5u);
    ASSERT_FALSE(mainFrames.empty());
    EXPECT_EQ(webcamFrames.front().image.size(), QSize(1278, 720));
    // One time line: the webcam movie starts where the main movie does (its first
    // frame may come a little later, after the encoder was made) and never runs past
    // its end. (How close to the end its last frame comes depends on how many frames a
    // loaded machine's encoder could take.)
    EXPECT_GE(webcamFrames.front().time, mainFrames.front().time);
    EXPECT_LT(webcamFrames.front().time - mainFrames.front().time, 0.3);
    EXPECT_LE(webcamFrames.back().time, mainFrames.back().time + 0.1);
    // The encoder was asked for 4 × 1278 × 720 bit/s; x264 notes its rate in kbit/s.
    QFile file(*result->webcamURL);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // 4 x 1278 x 720 is 3,680,640, in whole kbit/s 3680. The blank after the number keeps 36800
    // from matching.
    EXPECT_TRUE(file.readAll().contains("bitrate=3680 "));
}

TEST_F(RecordingWebcamTest, ARecordingWithoutWebcamEndsTheWarmup) {
    test::PipeCamera camera;
    useCamera(camera);
    recorder->startWebcamWarmup();
    ASSERT_TRUE(test::waitUntil([&] { return !recorder->webcamPreview().isNull(); }, seconds(10)));
    // Taken after the warm-up has begun, so only lines written from the recording's start onwards
    // are searched.
    const qsizetype before = test::loggedLines().size();
    auto started = test::await(start(false));
    ASSERT_TRUE(started && *started);
    ASSERT_TRUE(test::waitUntil([&] { return recorder->webcamPreview().isNull(); }, seconds(10)));
    const auto result = recordFrames(20);
    ASSERT_TRUE(result && result->mainURL);
    EXPECT_FALSE(result->webcamURL);
    EXPECT_TRUE(test::loggedLines().mid(before).contains(QStringLiteral("[Recording] Webcam preview warmup stopped")));
    EXPECT_FALSE(camera.running());
    EXPECT_TRUE(test::filesIn(folder.path()).filter(QStringLiteral("webcam")).isEmpty());
}

TEST_F(RecordingWebcamTest, PausedFramesAreAbsentAndThePreviewKeepsToTwelveASecond) {
    test::DrawnCamera camera({QSize(640, 480), 30, true});
    useCamera(camera);
    // Taken before the start, so the time measured at the end covers every preview that can have
    // arrived.
    const auto begun = steady_clock::now();
    auto started = test::await(start(true));
    ASSERT_TRUE(started && *started);
    test::waitUntil([&] { return recorder->frameClockCounts().framesAppended >= 30; }, seconds(30));
    recorder->pause();
    // Read after pause() and, further down, before resume(), so both numbers fall inside the
    // pause. With 40 and 70, for example, the numbers 44 to 66 must be missing from the movie.
    const int pausedAt = camera.lastFrame();
    // Thirty frames of pause are far more than the three allowed at either end, so a gap is left
    // to check.
    test::waitUntil([&] { return camera.lastFrame() >= pausedAt + 30; }, seconds(30));
    const int resumedAt = camera.lastFrame();
    recorder->resume();
    test::waitUntil([&] { return camera.lastFrame() >= resumedAt + 30; }, seconds(30));
    const auto result = test::await(recorder->stop());
    ASSERT_TRUE(result && result->webcamURL);

    // Frames on their way when the pause began or ended may land either side.
    std::vector<int> numbers;
    // Frames whose counter cannot be read are skipped; the count below makes sure enough were
    // readable.
    for (const auto& frame : test::readFrames(*result->webcamURL))
        if (const auto n = test::counter::decode(frame.image, QPoint(0, 0)))
            numbers.push_back(*n);
    ASSERT_GE(numbers.size(), 15u);
    for (int n : numbers)
        EXPECT_FALSE(n > pausedAt + 3 && n < resumedAt - 3) << n;
    EXPECT_TRUE(std::ranges::is_sorted(numbers));
    EXPECT_TRUE(std::ranges::any_of(numbers, [&](int n) { return n > resumedAt; }));

    // At most 12 previews a second over the whole recording, although the camera
    // sent 30.
    const double elapsed = duration<double>(steady_clock::now() - begun).count();
    ASSERT_GE(previews.size(), 12u);
    // Three seconds would allow 38 previews, while passing on each camera frame would make about
    // 90.
    EXPECT_LE(double(previews.size()), 12 * elapsed + 2) << previews.size() << " in " << elapsed << " s";
}

TEST_F(RecordingWebcamTest, ACameraPulledOutEndsOnlyTheWebcam) {
    test::DrawnCamera camera({QSize(640, 480), 30, true});
    useCamera(camera);
    auto started = test::await(start(true));
    ASSERT_TRUE(started && *started);
    ASSERT_TRUE(test::waitUntil([&] { return !recorder->webcamPreview().isNull(); }, seconds(10)));
    // Lets the webcam movie gain frames before the camera goes; the last check needs them.
    test::waitUntil([&] { return recorder->frameClockCounts().framesAppended >= 30; }, seconds(30));
    camera.unplug();
    ASSERT_TRUE(test::waitUntil([&] { return recorder->webcamPreview().isNull(); }, seconds(10)));
    EXPECT_TRUE(recorder->latestCameraFrame().isNull());
    // Counted after the preview has gone, so the wait below is for frames made without the camera.
    const std::int64_t framesAtUnplug = recorder->frameClockCounts().framesAppended;
    test::waitUntil([&] { return recorder->frameClockCounts().framesAppended >= framesAtUnplug + 20; }, seconds(30));
    EXPECT_EQ(recorder->state(), RecordingState::recording);
    const auto result = test::await(recorder->stop());
    ASSERT_TRUE(result && result->mainURL && result->webcamURL);
    // The webcam movie keeps what came before.
    EXPECT_FALSE(test::readFrames(*result->webcamURL).empty());
}

TEST_F(RecordingWebcamTest, AFileAlreadyWhereTheWebcamMovieGoesIsLeftAlone) {
    test::DrawnCamera camera({QSize(640, 480), 30, true});
    useCamera(camera);
    // Being non-empty, it makes the wrapper in SetUp() write the file as soon as the recorder asks
    // for the movie's name.
    plantedWebcamFile = QByteArray("somebody's movie\n").repeated(100);
    const qsizetype before = test::loggedLines().size();
    auto started = test::await(start(true));
    ASSERT_TRUE(started && *started);
    const auto result = recordFrames(30);
    ASSERT_TRUE(result && result->mainURL);
    EXPECT_FALSE(result->webcamURL);
    const QFileInfo movie(*result->mainURL);
    QFile planted(movie.path() + QLatin1Char('/') + movie.completeBaseName() + QStringLiteral(".webcam.mp4"));
    ASSERT_TRUE(planted.open(QIODevice::ReadOnly));
    EXPECT_EQ(planted.readAll(), plantedWebcamFile);
    const QStringList lines = test::loggedLines().mid(before);
    // Exactly one: the failure must not be logged again with each camera frame. The reason follows
    // the colon and may vary, so only the fixed part is matched.
    EXPECT_EQ(lines.filter(QStringLiteral("[Recording] Failed to create the webcam writer: ")).size(), 1);
}

TEST_F(RecordingWebcamTest, ACameraThatNeverDeliversIsSwitchedOffWithinTwoSeconds) {
    test::DrawnCamera camera({QSize(640, 480), 30, false});
    useCamera(camera);
    const qsizetype before = test::loggedLines().size();
    const auto begun = steady_clock::now();
    auto started = test::await(start(true));
    const auto took = steady_clock::now() - begun;
    ASSERT_TRUE(started && *started);
    // The bound is on the whole start, the wait for the camera included, so it is wider than that
    // wait alone.
    EXPECT_LT(took, seconds(4));
    // The recorder changes its own options, so whoever reads them afterwards sees the webcam off
    // while the recording goes on.
    EXPECT_FALSE(recorder->options().webcamEnabled);
    EXPECT_FALSE(camera.running());
    const auto result = recordFrames(20);
    ASSERT_TRUE(result && result->mainURL);
    EXPECT_FALSE(result->webcamURL);
    EXPECT_TRUE(test::loggedLines().mid(before).contains(
        QStringLiteral("[Recording] Camera startup failed; webcamEnabled automatically disabled")));
}

} // namespace
