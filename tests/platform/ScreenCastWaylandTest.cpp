// The screen cast on a real Wayland stack: a headless compositor with one 1920x1080
// output, its portal backend, the desktop portal and PipeWire with its session manager,
// all started by support/run-wayland-test on a private runtime folder and session bus.
#include "platform/portal/ScreenCastFrameSource.h"

#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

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

// The portal backend answers 2 ("ended otherwise") when the compositor gives it no
// picture to copy, as the headless compositor of some machines does (wlr-screencopy
// without a usable buffer format): there is then no stream to test here.
#define SKIP_WITHOUT_SCREENCOPY(result)                                                                               \
    if (!(result) && (result).error().description.contains(QStringLiteral("(response 2)")))                          \
    GTEST_SKIP() << "the compositor offers no screen copy on this machine: " << (result).error().description.toStdString()

// The compositor's control socket, for swaymsg.
QString swaySocket() {
    const QDir runtime(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    const QStringList sockets = runtime.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
    return sockets.isEmpty() ? QString() : runtime.filePath(sockets.front());
}

TEST(ScreenCastWaylandTest, StreamsTheOutputAndEndsWithIt) {
    auto cast = openCast(QRect());
    SKIP_WITHOUT_SCREENCOPY(cast);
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

    // The output goes away on the compositor's side: the stream ends.
    const QString socket = swaySocket();
    ASSERT_FALSE(socket.isEmpty());
    QProcess::execute(QStringLiteral("swaymsg"), {QStringLiteral("-s"), socket, QStringLiteral("output HEADLESS-1 disable")});
    clock.restart();
    EXPECT_TRUE(vesk::test::waitUntil([&] { return (*cast)->streamFailure().has_value(); }, 3s));
    EXPECT_LT(clock.elapsed(), 1500);
    QProcess::execute(QStringLiteral("swaymsg"), {QStringLiteral("-s"), socket, QStringLiteral("output HEADLESS-1 enable")});
}

TEST(ScreenCastWaylandTest, AnAreaIsACropOfTheOutput) {
    auto cast = openCast(QRect(100, 200, 640, 360));
    SKIP_WITHOUT_SCREENCOPY(cast);
    ASSERT_TRUE(cast) << cast.error().description.toStdString();
    EXPECT_EQ((*cast)->frameSize(), QSize(640, 360));
    auto frame = (*cast)->grab();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->image.size(), QSize(640, 360));
}

} // namespace
