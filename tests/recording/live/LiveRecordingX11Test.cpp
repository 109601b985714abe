#include "recording/RecordingTestSupport.h"

#include "../support/recording/CounterPattern.h"

#include "platform/x11/X11Displays.h"
#include "platform/x11/X11Grabber.h"
#include "platform/x11/XcbConnection.h"
#include "recording/live/CursorTelemetryRecorder.h"
#include "recording/live/LiveFrameOverlays.h"
#include "recording/live/LiveRecordingParts.h"
#include "recording/values/RecordingGeometry.h"
#include "video/CursorTelemetry.h"

#include "support/LogLines.h"
#include "support/XTestInput.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QTemporaryDir>
#include <QRegion>
#include <QWidget>

#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono;

namespace {

std::uint32_t liveFirstDisplay() {
    auto conn = x11::XcbConnection::open();
    auto displays = conn ? x11::queryDisplays(**conn) : Result<std::vector<DisplayInfo>>(fail(Error()));
    return displays && !displays->empty() ? displays->front().id : 0;
}

QRectF liveAreaYUp(const QRect& root) {
    return RecordingGeometry::flipVertically(QRectF(root), QGuiApplication::primaryScreen()->geometry().height());
}

// Lets real time pass while the event loop runs (a pause of the recording has to last).
void liveLetTimePass(milliseconds span) {
    QElapsedTimer timer;
    timer.start();
    test::waitUntil([&] { return timer.elapsed() >= span.count(); }, span + seconds(5));
}

// A recorder of the test's library with the live parts the application installs.
class LiveRecordingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        library = std::make_unique<test::RecordingLibrary>(folder.path());
        ScreenRecordingSvc::Environment env = library->environment();
        live = std::make_unique<LiveRecordingParts>(env);
        recorder = std::make_unique<ScreenRecordingSvc>(std::move(env));
        live->installInto(*recorder);
        RecordingOptions options;
        options.systemAudioEnabled = false;
        options.fps = 30;
        options.recordCursorHaloEnabled = true;
        options.recordCursorTrailEnabled = true;
        options.recordClickRippleEnabled = true;
        recorder->setOptions(options);
        display = liveFirstDisplay();
        ASSERT_NE(display, 0u);
    }
    void TearDown() override {
        if (recorder && recorder->state() != RecordingState::idle)
            test::await(recorder->stop());
    }

    std::int64_t framesAppended() { return recorder->frameClockCounts().framesAppended; }
    std::optional<ScreenRecordingSvc::StopResult> record(const QRect& area, const std::function<void()>& meanwhile) {
        auto started = test::await(recorder->start(display, liveAreaYUp(area)));
        if (!started || !*started) {
            ADD_FAILURE() << (started ? started->error().description.toStdString() : "no answer");
            return std::nullopt;
        }
        EXPECT_TRUE(test::waitUntil([&] { return framesAppended() >= 10; }));
        meanwhile();
        const std::int64_t before = framesAppended();
        EXPECT_TRUE(test::waitUntil([&] { return framesAppended() >= before + 10; }));
        return test::await(recorder->stop());
    }

    QTemporaryDir folder;
    std::unique_ptr<test::RecordingLibrary> library;
    std::unique_ptr<LiveRecordingParts> live;
    std::unique_ptr<ScreenRecordingSvc> recorder;
    std::uint32_t display = 0;
};

struct LiveSample {
    qint64 t;
    double cx, cy;
};
std::vector<LiveSample> liveSamplesOf(const QJsonArray& list) {
    std::vector<LiveSample> out;
    for (const QJsonValue& v : list)
        out.push_back({v[QStringLiteral("t")].toInteger(), v[QStringLiteral("cx")].toDouble(), v[QStringLiteral("cy")].toDouble()});
    return out;
}

TEST_F(LiveRecordingTest, RecordsThePointerAndItsClicksAcrossAPause) {
    const QRect area(100, 100, 400, 200);
    test::XTestInput input;
    input.moveTo(QPointF(300, 200));
    const auto stopped = record(area, [&] {
        // Each press is read where the pointer is when the event loop reports it, so the
        // loop runs between the two.
        input.click(QPointF(150, 150)); // inside: (0.125, 0.75)
        ASSERT_TRUE(test::waitUntil([&] { return live->cursor()->clicksInMemory().size() >= 1; }));
        input.click(QPointF(600, 350)); // right of and below the area
        ASSERT_TRUE(test::waitUntil([&] { return live->cursor()->clicksInMemory().size() >= 2; }));
        recorder->pause();
        liveLetTimePass(milliseconds(600));
        recorder->resume();
        input.moveTo(QPointF(300, 200));
        // Samples enough to judge their spacing, however few ticks a loaded event loop took.
        ASSERT_TRUE(test::waitUntil([&] { return live->cursor()->pointsInMemory().size() >= 25; }));
    });
    ASSERT_TRUE(stopped && stopped->mainURL);

    QFile file(CursorTelemetry::pathForMovie(*stopped->mainURL));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(json[QStringLiteral("v")].toInt(), 2);
    const std::vector<LiveSample> points = liveSamplesOf(json[QStringLiteral("points")].toArray());
    const std::vector<LiveSample> clicks = liveSamplesOf(json[QStringLiteral("clicks")].toArray());
    ASSERT_GE(points.size(), 20u);
    // The pause is not in the times: no gap near its 600 ms.
    for (std::size_t i = 1; i < points.size(); ++i) {
        EXPECT_GE(points[i].t, points[i - 1].t);
        EXPECT_LT(points[i].t - points[i - 1].t, 300) << "at sample " << i;
    }
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_NEAR(clicks[0].cx, 0.125, 0.01);
    EXPECT_NEAR(clicks[0].cy, 0.75, 0.01);
    EXPECT_NEAR(clicks[1].cx, 1.25, 0.01);
    EXPECT_NEAR(clicks[1].cy, -0.25, 0.01);
    // Read back, every point once (the reader drops those outside the area).
    const CursorTelemetry read = CursorTelemetry::read(file.fileName());
    EXPECT_EQ(read.points.size(), std::size_t(std::ranges::count_if(points, [](const LiveSample& s) {
                                      return s.cx >= 0 && s.cx <= 1 && s.cy >= 0 && s.cy <= 1;
                                  })));

    // The frames reached the overlays writable, and the halo ring sits around the
    // pointer in the last frame (radius 22, ring 3 wide): the yellowest pixel of the
    // ring's band right of the pointer stands out from the desktop 60 pixels away, which
    // the encoder's colour blur of a thin ring still leaves.
    EXPECT_EQ(live->overlays()->copiedFrames(), 0);
    const auto frames = test::readFrames(*stopped->mainURL);
    ASSERT_FALSE(frames.empty());
    const QImage& last = frames.back().image;
    int ringYellow = -255;
    for (int dx = 16; dx <= 25; ++dx)
        ringYellow = std::max(ringYellow, qRed(last.pixel(200 + dx, 100)) - qBlue(last.pixel(200 + dx, 100)));
    const QRgb away = last.pixel(200 + 60, 100);
    EXPECT_GT(ringYellow, qRed(away) - qBlue(away) + 40);
}

TEST_F(LiveRecordingTest, APointerOutsideTheAreaLeavesTheFramesAsTheScreenIs) {
    const QRect area(100, 100, 400, 200);
    test::XTestInput input;
    // Right of and below the area, where a halo held to the frame would sit in its
    // bottom-right corner.
    input.moveTo(QPointF(600, 350));
    auto grabber = x11::X11Grabber(*x11::XcbConnection::open());
    const QImage background = grabber.grab(area)->copy();
    const auto stopped = record(area, [&] {
        input.click(QPointF(600, 350));
        ASSERT_TRUE(test::waitUntil([&] { return live->cursor()->clicksInMemory().size() >= 1; }));
        input.click(QPointF(620, 330));
        ASSERT_TRUE(test::waitUntil([&] { return live->cursor()->clicksInMemory().size() >= 2; }));
    });
    ASSERT_TRUE(stopped && stopped->mainURL);

    const auto frames = test::readFrames(*stopped->mainURL);
    ASSERT_GE(frames.size(), 15u);
    // Only the encoder's rounding between each frame and the screen, corner included.
    for (const auto& frame : frames) {
        int worst = 0;
        for (int y = 0; y < area.height(); y += 2)
            for (int x = 0; x < area.width(); x += 2) {
                const QRgb a = frame.image.pixel(x, y), b = background.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            }
        EXPECT_LE(worst, 24) << "at " << frame.time;
    }
}

// A solid window of ours, already mapped (it waits until the server shows it).
std::unique_ptr<QWidget> liveSolidWindow(const QRect& geometry, const QColor& colour) {
    auto widget = std::make_unique<QWidget>();
    widget->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    QPalette palette;
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
    widget->setGeometry(geometry);
    widget->show();
    return widget;
}

bool liveLooksLike(QRgb pixel, const QColor& colour) {
    return std::abs(qRed(pixel) - colour.red()) < 40 && std::abs(qGreen(pixel) - colour.green()) < 40 &&
           std::abs(qBlue(pixel) - colour.blue()) < 40;
}

TEST_F(LiveRecordingTest, KeepsOurWindowsOutOfTheFrames) {
    const QRect area(100, 100, 400, 200);
    auto grabber = x11::X11Grabber(*x11::XcbConnection::open());
    const QImage background = grabber.grab(area)->copy();
    ASSERT_FALSE(liveLooksLike(background.pixel(80, 60), Qt::green));

    // One inside before the start, one shown while it records.
    auto before = liveSolidWindow(QRect(150, 130, 120, 80), Qt::green);
    ASSERT_TRUE(test::waitUntil([&] { return liveLooksLike(grabber.grab(area)->pixel(80, 60), Qt::green); }));
    const qsizetype logged = test::loggedLines().size();
    std::unique_ptr<QWidget> during;
    const auto stopped = record(area, [&] {
        during = liveSolidWindow(QRect(350, 150, 100, 100), Qt::red);
        ASSERT_TRUE(test::waitUntil([&] {
            return test::loggedLines().mid(logged).filter(QStringLiteral("[Recording] Updated recording window exclusions: 2/")).size() > 0;
        }));
    });
    ASSERT_TRUE(stopped && stopped->mainURL);
    EXPECT_GT(test::loggedLines().mid(logged).filter(QStringLiteral("[Recording] Updated recording window exclusions: 1/")).size(), 0);

    const auto frames = test::readFrames(*stopped->mainURL);
    ASSERT_GE(frames.size(), 15u);
    for (const auto& frame : {frames.front(), frames.back()}) {
        EXPECT_FALSE(liveLooksLike(frame.image.pixel(80, 60), Qt::green)) << "at " << frame.time;
        EXPECT_TRUE(liveLooksLike(frame.image.pixel(80, 60), QColor(background.pixel(80, 60)))) << "at " << frame.time;
    }
    EXPECT_FALSE(liveLooksLike(frames.back().image.pixel(300, 100), Qt::red));
    EXPECT_TRUE(liveLooksLike(frames.back().image.pixel(300, 100), QColor(background.pixel(300, 100))));
}

// A window of ours that spans the area but draws only bands around it, as the region
// indicator does, covers nothing of it: what is under it goes on moving in the movie.
TEST_F(LiveRecordingTest, AWindowDrawnOnlyAroundTheAreaLeavesTheAreaLive) {
    const QRect area(100, 300, 480, 240);
    test::CounterClient client({area, 60, 0, QStringLiteral("none")});
    ASSERT_TRUE(client.isReady());
    QWidget bands(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::red);
    bands.setPalette(palette);
    bands.setAutoFillBackground(true);
    bands.setGeometry(area.adjusted(-6, -6, 6, 6));
    bands.setMask(QRegion(bands.rect()) - QRegion(bands.rect().adjusted(6, 6, -6, -6)));
    bands.show();
    auto grabber = x11::X11Grabber(*x11::XcbConnection::open());
    ASSERT_TRUE(test::waitUntil([&] { return liveLooksLike(grabber.grab(area.adjusted(-6, -6, 6, 6))->pixel(2, 100), Qt::red); }));
    const qsizetype logged = test::loggedLines().size();
    const auto stopped = record(area, [] {});
    ASSERT_TRUE(stopped && stopped->mainURL);
    EXPECT_GT(test::loggedLines().mid(logged).filter(QStringLiteral("[Recording] Updated recording window exclusions: 0/")).size(), 0);

    std::vector<int> counters;
    for (const auto& frame : test::readFrames(*stopped->mainURL))
        if (auto n = test::counter::decode(frame.image, QPoint(0, 0)))
            counters.push_back(*n);
    ASSERT_GE(counters.size(), 15u);
    EXPECT_TRUE(std::ranges::is_sorted(counters));
    EXPECT_GE(counters.back() - counters.front(), 20) << "the area under the bands was frozen";
}

} // namespace
