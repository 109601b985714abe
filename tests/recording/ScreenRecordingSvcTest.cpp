/*
 * Records real X11 windows and checks what comes out: the finished movie, the log lines, the files
 * left in the folder and the shared memory still held. A client window shows a running counter, so
 * decoding the movie's frames tells whether pictures came in order, were repeated or were skipped.
 * The fixture builds a folder, a library and an idle recorder; the tests await the asynchronous
 * start and stop and wait for appended frames in between. The last test leaves the recorder out
 * and grabs from the X11 frame source by hand to check who owns its buffers.
 */
#include "RecordingTestSupport.h"

#include "MovieFixtures.h"

#include "../support/recording/CounterPattern.h"
#include "platform/x11/ShmFrameRing.h"
#include "platform/x11/X11Displays.h"
#include "platform/x11/X11FrameSource.h"
#include "platform/x11/X11Grabber.h"
#include "platform/x11/XcbConnection.h"
#include "recording/values/RecordingError.h"
#include "recording/values/RecordingGeometry.h"

#include "support/LogLines.h"
#include "support/XcbTestClient.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono;

namespace {

// The display the counter client stands on (the left monitor, at the origin).
std::uint32_t leftDisplay() {
    // A failed connection is turned into a failed display query, so the one check below covers no
    // connection, no answer and an empty list. All three give 0, which SetUp refuses as a display
    // id.
    auto conn = x11::XcbConnection::open();
    auto displays = conn ? x11::queryDisplays(**conn) : Result<std::vector<DisplayInfo>>(fail(Error()));
    return displays && !displays->empty() ? displays->front().id : 0;
}

// A rectangle of root pixels as the area a start takes (y-up points; scale 1 here).
QRectF yUpArea(const QRect& root) {
    // The flip is done against the height of Qt's primary screen, so this needs a running
    // QGuiApplication.
    return RecordingGeometry::flipVertically(QRectF(root), QGuiApplication::primaryScreen()->geometry().height());
}

class RecorderTest : public ::testing::Test {
protected:
    // A fatal assertion here keeps the test body from running, so the tests can use the recorder
    // and the display id without checking them again. The options are set while the recorder is
    // idle, before a test calls start.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        library = std::make_unique<test::RecordingLibrary>(folder.path());
        recorder = std::make_unique<ScreenRecordingSvc>(library->environment());
        RecordingOptions options;
        options.systemAudioEnabled = false; // no sound server for these tests
        options.fps = 30;
        recorder->setOptions(options);
        display = leftDisplay();
        ASSERT_NE(display, 0u);
    }

    // The counter as it shows on the screen now.
    std::optional<int> counterOnScreen(const QRect& window) {
        // The picture is read over a connection of its own, not through the recorder, so it still
        // tells the time while the recorder is paused. A failed grab and a picture without a
        // readable counter both give nullopt.
        auto conn = x11::XcbConnection::open();
        x11::X11Grabber grabber(*conn);
        auto image = grabber.grab(window);
        return image ? test::counter::decode(*image, QPoint(0, 0)) : std::nullopt;
    }

    std::int64_t framesAppended() { return recorder->frameClockCounts().framesAppended; }

    // Members are destroyed in reverse order: the recorder goes first, then the library whose
    // environment it was built from, and the folder with its files last. Keep this order when
    // adding members.
    QTemporaryDir folder;
    std::unique_ptr<test::RecordingLibrary> library;
    std::unique_ptr<ScreenRecordingSvc> recorder;
    std::uint32_t display = 0;
};

TEST_F(RecorderTest, RecordsTheCounterAcrossAPause) {
    // Taken before the start and compared again at the end, so the check doesn't depend on the
    // machine having no other shared memory segments.
    const int segmentsBefore = test::liveSharedMemorySegments();
    const QRect window(100, 100, 480, 240);
    test::CounterClient client({window, 60, 0, QStringLiteral("none")});
    ASSERT_TRUE(client.isReady());
    auto started = test::await(recorder->start(display, yUpArea(window)));
    ASSERT_TRUE(started && *started) << (started ? started->error().description.toStdString() : "no answer");
    EXPECT_EQ(recorder->state(), RecordingState::recording);
    // At 30 fps, 40 frames are about 1.3 seconds of movie before the pause.
    ASSERT_TRUE(test::waitUntil([&] { return framesAppended() >= 40; }));

    recorder->pause();
    EXPECT_EQ(recorder->state(), RecordingState::paused);
    const std::int64_t beforePause = framesAppended();
    // A pause of a second, as the counter on the screen tells.
    const std::optional<int> pausedAt = counterOnScreen(window);
    // The wait below dereferences this value, so an unreadable counter has to end the test here.
    ASSERT_TRUE(pausedAt);
    // The counter runs at 60 a second, so 60 steps are the second. A grab that can't be decoded
    // counts as 0 and merely keeps the wait going.
    ASSERT_TRUE(test::waitUntil([&] { return counterOnScreen(window).value_or(0) >= *pausedAt + 60; }));
    EXPECT_LE(framesAppended(), beforePause + 1); // at most a frame that was on its way
    recorder->resume();
    // Another 40 on top of the first 40 or more gives the 80 frames the movie is checked for
    // below.
    ASSERT_TRUE(test::waitUntil([&] { return framesAppended() >= beforePause + 40; }));

    auto stopped = test::await(recorder->stop());
    ASSERT_TRUE(stopped && stopped->mainURL);
    EXPECT_EQ(recorder->state(), RecordingState::idle);
    EXPECT_EQ(recorder->elapsedSeconds(), 0);
    EXPECT_TRUE(stopped->recoveryURLs.empty());
    // One segment for the part before the pause and one for the part after it. The second must
    // begin exactly where the first ends, because segment times are those of the movie, in which
    // the pause takes no room.
    ASSERT_EQ(stopped->recordingSegments.size(), 2u);
    const auto& segments = stopped->recordingSegments;
    EXPECT_DOUBLE_EQ(segments[0].startSec, 0);
    EXPECT_DOUBLE_EQ(segments[1].startSec, segments[0].endSec);
    EXPECT_TRUE(segments[0].isEnabled && !segments[0].title);

    const std::vector<media::VideoFrame> frames = test::readFrames(*stopped->mainURL);
    ASSERT_GE(frames.size(), 80u);
    EXPECT_EQ(frames.front().image.size(), window.size());
    std::vector<int> counters;
    for (const auto& f : frames)
        if (auto n = test::counter::decode(f.image, QPoint(0, 0)))
            counters.push_back(*n);
    // Up to two frames may show no readable counter. They are left out of the list, so the
    // comparisons below are between neighbours that could be read.
    EXPECT_GE(counters.size(), frames.size() - 2);
    int repeated = 0;
    int largestStep = 0;
    for (std::size_t i = 1; i < counters.size(); ++i) {
        EXPECT_GE(counters[i], counters[i - 1]) << "counter went back at frame " << i;
        // The comparison adds 1 for a frame that shows the same counter as the one before it, and
        // 0 otherwise.
        repeated += counters[i] == counters[i - 1];
        largestStep = std::max(largestStep, counters[i] - counters[i - 1]);
    }
    // A starved client repeats a counter now and then on a loaded machine; a recorder
    // that writes grabs twice repeats far more.
    EXPECT_LE(repeated, int(counters.size()) / 10);
    // Neighbouring frames normally differ by about 2, as 60 counts a second meet 30 frames. Across
    // the pause the counter ran on by at least 60, so one large step must show; 55 leaves a little
    // room for frames near its edges.
    EXPECT_GE(largestStep, 55); // the second of the pause is not in the movie
    // The movie lasts as long as what was recorded, without the pause.
    const double recorded = segments[1].endSec;
    // The last frame's time is where that frame begins, not where the movie ends, hence a
    // tolerance: 0.25 s is between seven and eight frames at 30 fps.
    EXPECT_NEAR(frames.back().time, recorded, 0.25);
    // No movie without sound asked for has a sound track.
    auto reader = media::MediaReader::open(*stopped->mainURL);
    ASSERT_TRUE(reader.has_value());
    EXPECT_TRUE((*reader)->audioTracks().empty());
    // Every frame buffer of the ring is gone with the recording.
    EXPECT_TRUE(test::waitUntil([&] { return test::liveSharedMemorySegments() == segmentsBefore; }));
}

TEST_F(RecorderTest, StopsWhilePausedAndRefusesCallsOutOfTurn) {
    // The log is shared by the tests of this process, so only lines added after this count are
    // searched for the idle stop.
    const qsizetype before = test::loggedLines().size();
    auto idleStop = test::await(recorder->stop());
    ASSERT_TRUE(idleStop);
    EXPECT_EQ(*idleStop, ScreenRecordingSvc::StopResult::empty());
    EXPECT_TRUE(test::loggedLines().mid(before).contains(QStringLiteral("[Recording] stop() skipped: state=idle")));
    recorder->pause(); // nothing to pause
    EXPECT_EQ(recorder->state(), RecordingState::idle);

    const QRect window(100, 100, 480, 240);
    test::CounterClient client({window, 60, 0, QStringLiteral("none")});
    ASSERT_TRUE(client.isReady());
    auto started = test::await(recorder->start(display, yUpArea(window)));
    ASSERT_TRUE(started && *started);
    auto again = test::await(recorder->start(display, yUpArea(window)));
    ASSERT_TRUE(again && !*again);
    EXPECT_EQ(again->error().code, RecordingError::kAlreadyRecording);
    ASSERT_TRUE(test::waitUntil([&] { return framesAppended() >= 10; }));
    // No frames are awaited between these calls, so the stop below meets a recorder that was
    // paused, resumed and paused again at once. It must still deliver a movie with at least one
    // segment.
    recorder->pause();
    recorder->resume();
    recorder->pause();

    // Kept as a future and not awaited yet: the second stop has to arrive while the first is still
    // finishing. Awaiting here would leave the recorder idle and test another refusal. The movie
    // belongs to the first caller; the second gets the empty result.
    QFuture<ScreenRecordingSvc::StopResult> first = recorder->stop();
    auto second = test::await(recorder->stop());
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, ScreenRecordingSvc::StopResult::empty());
    EXPECT_TRUE(test::loggedLines().contains(QStringLiteral("[Recording] stop() skipped: state=stopping")));
    auto result = test::await(first);
    ASSERT_TRUE(result && result->mainURL);
    ASSERT_FALSE(result->recordingSegments.empty());
    EXPECT_EQ(recorder->state(), RecordingState::idle);
    // Exactly one file: the start refused above must not have left a reserved movie beside the
    // real one.
    EXPECT_EQ(test::filesIn(folder.path()), QStringList{QFileInfo(*result->mainURL).fileName()});
}

TEST_F(RecorderTest, StartsThatCannotRecordLeaveNoFileAndNoSegment) {
    const int segmentsBefore = test::liveSharedMemorySegments();
    xcb_window_t gone = 0;
    {
        // Its windows are destroyed with the client's connection.
        test::XcbTestClient other;
        gone = other.show(QRect(300, 300, 200, 150), 0xff4080c0, QStringLiteral("gone"));
    }
    // The server destroys the windows some time after the client's connection closes. A second
    // client waits until the id is really gone, or the window case below could still find it.
    test::XcbTestClient watcher;
    ASSERT_TRUE(watcher.waitGone(gone));

    struct Case {
        const char* name;
        std::function<QFuture<Result<QString>>()> start;
        int code;
    };
    // Each start is wrapped in a function so that it runs in its turn in the loop, after the one
    // before has failed and the recorder is idle again. The first area is 1 wide and loses 0.6,
    // which leaves 0.4; the second spans x from -5000 to -4800.
    const Case cases[] = {
        {"area below a point wide", [&] { return recorder->start(display, yUpArea(QRect(10, 10, 1, 100)).adjusted(0, 0, -0.6, 0)); },
         RecordingError::kInvalidConfig},
        {"area off its display", [&] { return recorder->start(display, QRectF(-5000, 100, 200, 200)); }, RecordingError::kInvalidConfig},
        {"window that is gone", [&] { return recorder->start(display, std::nullopt, std::uint32_t(gone)); },
         RecordingError::kWindowNotFound},
    };
    for (const Case& c : cases) {
        auto result = test::await(c.start());
        ASSERT_TRUE(result && !*result) << c.name;
        EXPECT_EQ(result->error().domain, QLatin1String(RecordingError::kDomain)) << c.name;
        EXPECT_EQ(result->error().code, c.code) << c.name;
        EXPECT_EQ(recorder->state(), RecordingState::idle) << c.name;
    }

    // A failure after the writer and the stream were made: the reserved file and every
    // frame buffer go again.
    ScreenRecordingSvc::Environment env = library->environment();
    // Sound is the step made to fail, with a domain, code and text of the test's own, so the
    // checks below can tell that this very error reached the caller and the log.
    env.makeSystemAudioSource = []() -> Result<std::unique_ptr<AudioCaptureSource>> {
        return fail(Error(QStringLiteral("test"), 1, QStringLiteral("no sound today")));
    };
    ScreenRecordingSvc late(env);
    RecordingOptions options;
    options.systemAudioEnabled = true;
    late.setOptions(options);
    const qsizetype logged = test::loggedLines().size();
    auto result = test::await(late.start(display, yUpArea(QRect(100, 100, 320, 240))));
    ASSERT_TRUE(result && !*result);
    EXPECT_EQ(result->error().description, QStringLiteral("no sound today"));
    // The engine says why in its own line, before whoever started it reports it.
    EXPECT_TRUE(test::loggedLines().mid(logged).contains(QStringLiteral("[Recording] startCapture failed: test code=1")))
        << test::loggedLines().mid(logged).join(u'\n').toStdString();
    EXPECT_EQ(late.state(), RecordingState::idle);
    EXPECT_TRUE(test::filesIn(folder.path()).isEmpty());
    // Waited for, not checked once, as the buffers may be released a little after the start has
    // reported its failure.
    EXPECT_TRUE(test::waitUntil([&] { return test::liveSharedMemorySegments() == segmentsBefore; }));
}

TEST_F(RecorderTest, HevcRecordingsAreWrittenWithHevc) {
    const QRect window(100, 100, 480, 240);
    test::CounterClient client({window, 60, 0, QStringLiteral("none")});
    ASSERT_TRUE(client.isReady());
    // Begins from the options SetUp made, so only the codec changes; the log line expected below
    // also shows their 30 fps and the sound turned off.
    RecordingOptions options = recorder->options();
    options.videoCodec = media::VideoCodec::hevc;
    recorder->setOptions(options);
    const qsizetype before = test::loggedLines().size();
    auto started = test::await(recorder->start(display, yUpArea(window)));
    ASSERT_TRUE(started && *started);
    ASSERT_TRUE(test::waitUntil([&] { return framesAppended() >= 10; }));
    auto stopped = test::await(recorder->stop());
    ASSERT_TRUE(stopped && stopped->mainURL);
    EXPECT_TRUE(test::loggedLines().mid(before).contains(
        QStringLiteral("[Recording] Starting recording 480x240@30fps sysAudio=false mic=false codec=hevc quality=standard")));
    // The log shows only what was asked for. ffprobe reads the codec of the first video stream
    // from the finished file.
    const auto codec = test::runFfprobe({QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                                         QStringLiteral("stream=codec_name"), QStringLiteral("-of"), QStringLiteral("csv=p=0")},
                                        *stopped->mainURL);
    ASSERT_TRUE(codec.has_value());
    EXPECT_EQ(codec->trimmed(), QStringLiteral("hevc"));
}

TEST_F(RecorderTest, ADisplayThatLeavesEndsTheRecordingThroughTheStopRequest) {
    const std::uint32_t right = displayIdForName("VESK-RIGHT");
    const QRect window(2000, 100, 480, 240);
    test::CounterClient client({window, 60, 0, QStringLiteral("none")});
    ASSERT_TRUE(client.isReady());
    // The outer optional tells whether the signal came, the inner one whether it carried a reason.
    // A request without a reason would end the wait below and then fail its own check.
    std::optional<std::optional<Error>> requested;
    QObject::connect(recorder.get(), &ScreenRecordingSvc::stopRequested, recorder.get(),
                     [&](std::optional<Error> reason) { requested = reason; });
    auto started = test::await(recorder->start(right, yUpArea(window)));
    ASSERT_TRUE(started && *started) << (started ? started->error().description.toStdString() : "no answer");
    ASSERT_TRUE(test::waitUntil([&] { return framesAppended() >= 10; }));
    const qsizetype before = test::loggedLines().size();

    // Deleting the monitor takes away the display being recorded while the counter window itself
    // stays. This test doesn't put the monitor back.
    QProcess xrandr;
    xrandr.start(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QStringLiteral("VESK-RIGHT")});
    ASSERT_TRUE(xrandr.waitForFinished(10000) && xrandr.exitCode() == 0);
    ASSERT_TRUE(test::waitUntil([&] { return requested.has_value(); }));
    ASSERT_TRUE(requested->has_value());
    EXPECT_EQ((*requested)->domain, QLatin1String(FrameSourceError::kDomain));
    EXPECT_FALSE(test::loggedLines().mid(before).filter(QStringLiteral("[Recording] SCStream stopped unexpectedly: ")).isEmpty());
    // Whoever runs the recording stops it: what was recorded is kept as a movie.
    auto stopped = test::await(recorder->stop());
    ASSERT_TRUE(stopped && stopped->mainURL);
    EXPECT_GE(test::readFrames(*stopped->mainURL).size(), 10u);
}

// Red and blue windows at the same place show which grab a buffer holds: a red frame that turns
// blue has been written over while somebody still had it.
TEST(ShmFrameRingTest, HeldFramesAreNeverOverwrittenAndAFullRingDrops) {
    test::XcbTestClient client;
    const QRect area(200, 200, 64, 48);
    const xcb_window_t w = client.show(area, 0xffff0000, QStringLiteral("red"));
    const std::uint32_t display = leftDisplay();
    x11::X11FrameSource::Options options;
    // Three buffers, so the three grabs held below use up the ring and the fourth has nowhere to
    // go.
    options.ringSize = 3;
    options.drawCursor = false;
    auto source = x11::X11FrameSource::open({}, display, area, options);
    ASSERT_TRUE(source.has_value()) << source.error().description.toStdString();
    std::vector<SourceFrame> held;
    for (int i = 0; i < 3; ++i) {
        auto frame = (*source)->grab();
        ASSERT_TRUE(frame.has_value());
        held.push_back(std::move(*frame));
    }
    EXPECT_EQ((*source)->ring().freeCount(), 0);
    // A slow consumer holds every segment: the grab is dropped, not written over them.
    auto dropped = (*source)->grab();
    ASSERT_FALSE(dropped.has_value());
    EXPECT_TRUE(FrameSourceError::isNoFreeBuffer(dropped.error()));

    client.unmap(w);
    client.show(area, 0xff0000ff, QStringLiteral("blue"));
    // Dropping the frame gives its buffer back, and the next grab succeeds where the last one was
    // refused. The two red frames still held must keep their pixels.
    held.erase(held.begin()); // the converter is done with one
    auto blue = (*source)->grab();
    ASSERT_TRUE(blue.has_value());
    EXPECT_EQ(blue->image.pixel(10, 10) & 0xffffff, 0x0000ffu);
    for (const SourceFrame& frame : held)
        EXPECT_EQ(frame.image.pixel(10, 10) & 0xffffff, 0xff0000u); // still what was grabbed
    // Clearing the image is enough to free the buffer, though the frame around it lives on. With
    // the two held frames gone as well, all three are free again.
    blue->image = QImage();
    held.clear();
    EXPECT_EQ((*source)->ring().freeCount(), 3);
    // An image may outlive its source: the segment goes with the image.
    auto last = (*source)->grab();
    // Destroys the source and its ring while `last` still holds an image; reading a pixel
    // afterwards shows that the memory is still mapped.
    source->reset();
    EXPECT_EQ(last->image.pixel(10, 10) & 0xffffff, 0x0000ffu);
}

} // namespace
