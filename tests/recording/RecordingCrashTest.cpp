// A recording process killed outright: what its movie keeps. The counter client draws its
// frame number 60 times a second and plays a tone; a child records it with system audio
// and is killed with SIGKILL. The movie must play up to at most a second before the
// counter on screen at the kill, its sound along with it.
#include "RecordingTestSupport.h"

#include "../support/recording/CounterPattern.h"
#include "support/ScreenGrab.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <unistd.h>

using namespace vesk;
using namespace std::chrono;

namespace {

const QRect kCrashWindow(100, 100, 480, 240);
constexpr int kClientFps = 60;

// Root-mean-square of the samples within [from, to) seconds of the movie.
double crashLoudness(const test::DecodedAudio& audio, double from, double to) {
    const auto at = [&](double t) {
        return std::clamp<std::ptrdiff_t>(std::ptrdiff_t(std::lround((t - audio.startSeconds) * test::DecodedAudio::kRate)), 0,
                                          std::ptrdiff_t(audio.samples.size()));
    };
    double sum = 0;
    const std::ptrdiff_t a = at(from), b = at(to);
    for (std::ptrdiff_t i = a; i < b; ++i)
        sum += double(audio.samples[std::size_t(i)]) * audio.samples[std::size_t(i)];
    return b > a ? std::sqrt(sum / double(b - a)) : 0;
}

class RecordingCrashTest : public ::testing::TestWithParam<int> {};

TEST_P(RecordingCrashTest, AKilledRecordingLosesAtMostASecond) {
    const int fps = GetParam();
    QTemporaryDir folder;
    test::CounterClient client({kCrashWindow, kClientFps, 0, QStringLiteral("sine:440")});
    ASSERT_TRUE(client.isReady());
    test::SystemAudioListener listener;
    ASSERT_TRUE(listener.waitUntilFlowing());

    test::RecordingChild recording(QStringLiteral(VESK_RECORDING_CHILD),
                                   {QStringLiteral("kill"), folder.path(),
                                    QStringLiteral("%1,%2,%3,%4").arg(kCrashWindow.x()).arg(kCrashWindow.y()).arg(kCrashWindow.width()).arg(kCrashWindow.height()),
                                    QString::number(fps), QStringLiteral("sound")});
    QProcess& child = recording.process;
    const QString line = recording.line(seconds(60));
    ASSERT_TRUE(line.startsWith(QStringLiteral("recording "))) << line.toStdString();
    ::kill(pid_t(child.processId()), SIGKILL);
    // Read after the kill, so the counter can only be ahead of the one shown at it.
    test::ScreenGrab screen;
    const std::optional<int> shown = test::counter::decode(screen.grabNative(kCrashWindow), QPoint(0, 0));
    child.waitForFinished(5000);
    ASSERT_TRUE(shown.has_value());

    const QString movie = line.mid(10);
    const std::vector<media::VideoFrame> frames = test::readFrames(movie);
    ASSERT_GE(frames.size(), 10u) << QFileInfo(movie).size() << " bytes";
    EXPECT_EQ(frames.back().image.size(), kCrashWindow.size());
    const std::optional<int> last = test::counter::decode(frames.back().image, QPoint(0, 0));
    ASSERT_TRUE(last.has_value());
    RecordProperty("lost_counter_frames", *shown - *last);
    EXPECT_GE(*shown, *last);
    EXPECT_LE(*shown - *last, kClientFps) << "lost " << double(*shown - *last) / kClientFps << " s";

    // The tone goes on to the last frame's time: the sound was kept as far as the picture.
    const std::optional<test::DecodedAudio> audio = test::decodeAudio(movie);
    ASSERT_TRUE(audio.has_value());
    const double soundEnd = audio->startSeconds + double(audio->samples.size()) / test::DecodedAudio::kRate;
    EXPECT_GE(soundEnd, frames.back().time - 0.25);
    EXPECT_GT(crashLoudness(*audio, frames.back().time - 0.45, frames.back().time - 0.25), 0.1);
}

INSTANTIATE_TEST_SUITE_P(FrameRates, RecordingCrashTest, ::testing::Values(15, 60),
                         [](const auto& info) { return std::to_string(info.param) + "fps"; });

} // namespace
