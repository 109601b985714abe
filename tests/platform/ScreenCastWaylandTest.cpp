// The screen cast on a real Wayland stack: a headless compositor with one 1920x1080
// output, its portal backend, the desktop portal and PipeWire with its session manager,
// all started by support/run-wayland-test on a private runtime folder and session bus.
#include "platform/portal/ScreenCastFrameSource.h"

#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <future>

using namespace std::chrono_literals;
using vesk::Result;
using vesk::ScreenCastFrameSource;

namespace {

// Opens the cast from a worker, as the recording does, while this thread serves the
// portal's answers.
Result<std::unique_ptr<ScreenCastFrameSource>> openCast(const QRect& crop) {
    auto opened = std::async(std::launch::async, [crop] {
        return ScreenCastFrameSource::open(QDBusConnection::sessionBus(), QCoreApplication::instance(), crop, QSize(1920, 1080),
                                           30, 20s);
    });
    vesk::test::waitUntil([&] { return opened.wait_for(0s) == std::future_status::ready; }, 60s);
    if (opened.wait_for(0s) != std::future_status::ready)
        return vesk::fail(vesk::Error(QStringLiteral("test"), 0, QStringLiteral("no answer")));
    return opened.get();
}

// The compositor sends a picture when something changed: the counter client keeps the
// output moving while the suite runs.
class ScreenCastWaylandTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_client = new QProcess;
        s_client->start(QStringLiteral(VESK_WAYLAND_COUNTER_CLIENT), {QStringLiteral("--rect"), QStringLiteral("100,200,480,240")});
        s_client->waitForStarted();
        vesk::test::waitUntil([] { return s_client->canReadLine() || s_client->state() != QProcess::Running; }, 30s);
        s_ready = s_client->readLine().startsWith("ready");
    }
    static void TearDownTestSuite() {
        s_client->closeWriteChannel();
        if (!s_client->waitForFinished(5000))
            s_client->kill();
        delete s_client;
    }
    void SetUp() override { ASSERT_TRUE(s_ready) << "no counter client"; }
    static inline QProcess* s_client = nullptr;
    static inline bool s_ready = false;
};

TEST_F(ScreenCastWaylandTest, AnAreaIsACropOfTheOutput) {
    auto cast = openCast(QRect(100, 200, 640, 360));
    ASSERT_TRUE(cast) << cast.error().description.toStdString();
    EXPECT_EQ((*cast)->frameSize(), QSize(640, 360));
    auto frame = (*cast)->grab();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->image.size(), QSize(640, 360));
}

// Last: it ends the desktop's portal backend (headless sway 1.7 cannot disable its only
// output, which would end the cast the same way).
TEST_F(ScreenCastWaylandTest, StreamsTheOutputAndEndsWithIt) {
    auto cast = openCast(QRect());
    ASSERT_TRUE(cast) << cast.error().description.toStdString();
    EXPECT_EQ((*cast)->frameSize(), QSize(1920, 1080));
    int frames = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1000) {
        auto frame = (*cast)->grab();
        ASSERT_TRUE(frame) << frame.error().description.toStdString();
        EXPECT_EQ(frame->image.size(), QSize(1920, 1080));
        EXPECT_GT(frame->hostTime.count(), 0);
        ++frames;
        vesk::test::waitUntil([&] { return clock.elapsed() >= frames * 33; }, 1s);
    }
    EXPECT_GE(frames, 25);
    EXPECT_FALSE((*cast)->streamFailure());

    // The desktop's side of the cast goes away: the stream ends.
    const pid_t backend = pid_t(qEnvironmentVariableIntValue("VESK_PORTAL_BACKEND_PID"));
    ASSERT_GT(backend, 0);
    ASSERT_EQ(::kill(backend, SIGTERM), 0);
    clock.restart();
    EXPECT_TRUE(vesk::test::waitUntil([&] { return (*cast)->streamFailure().has_value(); }, 3s));
    EXPECT_LT(clock.elapsed(), 1500);
}

} // namespace
