// The recorder on a Wayland desktop, as the application builds it: the session's
// environment chooses the desktop portal's screen cast, whose PipeWire stream brings the
// pictures of a headless compositor's 1920x1080 output, on which the Wayland counter
// client runs full screen. The desktop (support/run-wayland-test) and the client start
// once for the whole suite.
#include "RecordingTestSupport.h"

#include "../support/recording/CounterPattern.h"
#include "recording/values/RecordingGeometry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace vesk;
using namespace std::chrono;

namespace {

// Where the client draws its counter on the output.
const QRect kCounter(100, 200, 480, 240);

// The counters the movie's frames show at `origin`, in order; frames that show none are
// left out.
std::vector<int> countersOf(const std::vector<media::VideoFrame>& frames, QPoint origin) {
    std::vector<int> counters;
    for (const media::VideoFrame& f : frames)
        if (auto n = test::counter::decode(f.image, origin))
            counters.push_back(*n);
    return counters;
}

int repeats(const std::vector<int>& counters) {
    int n = 0;
    for (std::size_t i = 1; i < counters.size(); ++i)
        n += counters[i] == counters[i - 1];
    return n;
}

bool rising(const std::vector<int>& counters) { return std::ranges::is_sorted(counters); }

// What the portal says it can do with the pointer (1 hidden, 2 embedded, 4 metadata).
uint portalCursorModes() {
    QDBusMessage get = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                      QStringLiteral("/org/freedesktop/portal/desktop"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.portal.ScreenCast") << QStringLiteral("AvailableCursorModes");
    const QDBusReply<QDBusVariant> reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 5000);
    return reply.isValid() ? reply.value().variant().toUInt() : 0;
}

class WaylandRecording : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_client = new test::CounterClient({kCounter, 60, 0, QStringLiteral("none"), true}); }
    static void TearDownTestSuite() {
        delete s_client;
        s_client = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(s_client->isReady()) << "the Wayland counter client did not show";
        ASSERT_TRUE(folder.isValid());
        library = std::make_unique<test::RecordingLibrary>(folder.path());
        ScreenRecordingSvc::Environment env = library->environment();
        ASSERT_TRUE(env.screens && env.screens->backendName() == QLatin1String("portal")) << "not the Wayland road";
        auto displays = env.screens->displays();
        ASSERT_TRUE(displays && displays->size() == 1u);
        display = displays->front();
        recorder = std::make_unique<ScreenRecordingSvc>(std::move(env));
        RecordingOptions options;
        options.systemAudioEnabled = false; // no sound server on this desktop
        options.fps = 30;
        recorder->setOptions(options);
    }

    // Starts recording all of the output, or an area of it (output pixels, scale 1).
    void start(std::optional<QRect> area = std::nullopt) {
        std::optional<QRectF> yUp;
        if (area)
            yUp = RecordingGeometry::flipVertically(QRectF(*area), QGuiApplication::primaryScreen()->geometry().height());
        auto started = test::await(recorder->start(display.id, yUp), seconds(60));
        ASSERT_TRUE(started && *started) << (started ? started->error().description.toStdString() : "no answer");
    }

    std::optional<ScreenRecordingSvc::StopResult> stop() { return test::await(recorder->stop(), seconds(60)); }

    static inline test::CounterClient* s_client = nullptr;
    QTemporaryDir folder;
    std::unique_ptr<test::RecordingLibrary> library;
    std::unique_ptr<ScreenRecordingSvc> recorder;
    DisplayInfo display;
};

// The whole output, 1920x1080 as the compositor has it. (The cadence is judged on the
// area below: 1080p frames take longer to convert than a sanitizer build has at 30 fps.)
TEST_F(WaylandRecording, RecordsTheOutputThroughThePortal) {
    const uint cursorModes = portalCursorModes();
    std::printf("portal AvailableCursorModes=%u (1 hidden, 2 embedded, 4 metadata)\n", cursorModes);
    RecordProperty("portal_cursor_modes", int(cursorModes));
    EXPECT_EQ(display.geometry.size(), QSize(1920, 1080));

    start();
    ASSERT_TRUE(test::waitUntil([&] { return recorder->frameClockCounts().framesAppended >= 20; }, seconds(20)));
    const auto stopped = stop();
    ASSERT_TRUE(stopped && stopped->mainURL);
    EXPECT_TRUE(stopped->recoveryURLs.empty());

    const std::vector<media::VideoFrame> frames = test::readFrames(*stopped->mainURL);
    ASSERT_GE(frames.size(), 20u);
    EXPECT_EQ(frames.front().image.size(), QSize(1920, 1080));
    const std::vector<int> counters = countersOf(frames, kCounter.topLeft());
    EXPECT_GE(counters.size(), frames.size() - 1) << "the counter shows in every frame, where the client draws it";
    EXPECT_TRUE(rising(counters));
    ASSERT_FALSE(counters.empty());
    EXPECT_GT(counters.back(), counters.front()) << "the client's frames, not one picture again";
}

// An area: a crop of the output's stream, with the counter's blocks where they are on the
// output; 3 s at 30 fps while the client draws 60 frames a second.
TEST_F(WaylandRecording, AnAreaIsCroppedFromTheOutput) {
    // The counter lies 40 by 50 pixels into the area.
    const QRect area(kCounter.x() - 40, kCounter.y() - 50, 640, 360);
    start(area);
    QElapsedTimer clock;
    clock.start();
    test::waitUntil([&] { return clock.elapsed() >= 3000; }, seconds(4));
    const auto stopped = stop();
    ASSERT_TRUE(stopped && stopped->mainURL);

    const std::vector<media::VideoFrame> frames = test::readFrames(*stopped->mainURL);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front().image.size(), area.size());
    const std::vector<int> counters = countersOf(frames, QPoint(40, 50));
    EXPECT_GE(counters.size(), frames.size() - 1) << "the blocks stand where the area puts them";
    EXPECT_TRUE(rising(counters));
    ASSERT_FALSE(counters.empty());
    EXPECT_GT(counters.back(), counters.front()) << "the client's frames, not one picture again";
    // How steadily the pictures come is the benchmark's to measure (bench_recording_wayland,
    // beside wf-recorder): the compositor and its portal backend are processes of their own,
    // which a loaded machine starves at times, so here the figures are only recorded.
    RecordProperty("frames", int(frames.size()));
    RecordProperty("repeated_counters", repeats(counters));
    // The counter's window begins exactly there: its background two pixels in, the
    // client's darker surround two pixels out.
    const QImage& last = frames.back().image;
    EXPECT_NEAR(qGray(last.pixel(42, 52)), qGray(test::counter::kBackground), 12);
    EXPECT_NEAR(qGray(last.pixel(37, 52)), qGray(test::counter::kSurround), 12);
    EXPECT_NEAR(qGray(last.pixel(42, 47)), qGray(test::counter::kSurround), 12);
}

// Last: it ends the desktop's portal backend. (Headless sway 1.7 cannot disable its only
// output, so the cast is ended from the other side of the desktop.)
TEST_F(WaylandRecording, TheDesktopEndingTheCastStopsTheRecordingWithAMovie) {
    const pid_t backend = pid_t(qEnvironmentVariableIntValue("VESK_PORTAL_BACKEND_PID"));
    ASSERT_GT(backend, 0);
    start();
    ASSERT_TRUE(test::waitUntil([&] { return recorder->frameClockCounts().framesAppended >= 15; }, seconds(20)));
    std::optional<std::optional<Error>> requested;
    QElapsedTimer clock;
    QObject::connect(recorder.get(), &ScreenRecordingSvc::stopRequested, [&](std::optional<Error> reason) {
        if (!requested)
            requested = reason;
    });
    clock.start();
    ASSERT_EQ(::kill(backend, SIGTERM), 0);
    ASSERT_TRUE(test::waitUntil([&] { return requested.has_value(); }, seconds(5)));
    const qint64 after = clock.elapsed();
    EXPECT_LE(after, 1000) << "stopRequested " << after << " ms after the portal backend ended";
    ASSERT_TRUE(requested->has_value()) << "with the reason";
    EXPECT_EQ((*requested)->domain, QString::fromLatin1(FrameSourceError::kDomain));

    const auto stopped = stop();
    ASSERT_TRUE(stopped && stopped->mainURL);
    const std::vector<media::VideoFrame> frames = test::readFrames(*stopped->mainURL);
    ASSERT_GE(frames.size(), 15u);
    EXPECT_EQ(frames.front().image.size(), QSize(1920, 1080));
    EXPECT_TRUE(rising(countersOf(frames, kCounter.topLeft())));
}

} // namespace
