#include "RecordingTestSupport.h"

#include "../support/recording/CounterPattern.h"
#include "media/AudioTrackRole.h"
#include "platform/x11/X11Displays.h"
#include "platform/x11/XcbConnection.h"
#include "recording/values/RecordingGeometry.h"

#include "MovieFixtures.h"
#include "support/LogLines.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace vesk;
using namespace std::chrono;

namespace {

const QRect kWindow(100, 100, 480, 240);

class RecordingAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        library = std::make_unique<test::RecordingLibrary>(folder.path());
        recorder = std::make_unique<ScreenRecordingSvc>(library->environment());
        auto conn = x11::XcbConnection::open();
        ASSERT_TRUE(conn.has_value());
        auto displays = x11::queryDisplays(**conn);
        ASSERT_TRUE(displays && !displays->empty());
        display = displays->front().id;
    }

    // Records the counter window for `frames` frames at `fps`, system audio on or off.
    std::optional<ScreenRecordingSvc::StopResult> record(int frames, int fps, bool systemAudio) {
        RecordingOptions options;
        options.systemAudioEnabled = systemAudio;
        options.fps = fps;
        recorder->setOptions(options);
        const QRectF area = RecordingGeometry::flipVertically(QRectF(kWindow), QGuiApplication::primaryScreen()->geometry().height());
        auto started = test::await(recorder->start(display, area));
        if (!started || !*started) {
            ADD_FAILURE() << (started ? started->error().description.toStdString() : "no answer");
            return std::nullopt;
        }
        test::waitUntil([&] {
            peakLevel = std::max(peakLevel, recorder->recordingAudioLevel());
            return recorder->frameClockCounts().framesAppended >= frames;
        }, seconds(60));
        return test::await(recorder->stop());
    }

    QTemporaryDir folder;
    std::unique_ptr<test::RecordingLibrary> library;
    std::unique_ptr<ScreenRecordingSvc> recorder;
    std::uint32_t display = 0;
    float peakLevel = 0;
};

// The strongest frequency between 100 Hz and 2 kHz, to the hertz (Goertzel over the
// middle of the samples).
double frequency(const std::vector<float>& samples) {
    const std::size_t from = samples.size() / 4;
    const std::size_t to = samples.size() * 3 / 4;
    double best = 0;
    double bestPower = -1;
    for (int hz = 100; hz <= 2000; ++hz) {
        const double coefficient = 2 * std::cos(2 * M_PI * hz / test::DecodedAudio::kRate);
        double s1 = 0, s2 = 0;
        for (std::size_t i = from; i < to; ++i) {
            const double s0 = samples[i] + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        if (power > bestPower) {
            bestPower = power;
            best = hz;
        }
    }
    return best;
}

TEST_F(RecordingAudioTest, ATonePlayedIsTheSystemTrackAndMovesTheMeter) {
    test::CounterClient client({kWindow, 60, 0, QStringLiteral("sine:440")});
    ASSERT_TRUE(client.isReady());
    test::SystemAudioListener listener;
    ASSERT_TRUE(listener.waitUntilFlowing());
    const auto result = record(60, 30, true);
    ASSERT_TRUE(result && result->mainURL);
    EXPECT_GT(peakLevel, 0.5f);
    // The meters are back at rest once the recording is over.
    EXPECT_EQ(recorder->recordingAudioLevel(), 0.0f);
    EXPECT_EQ(recorder->micLevel(), 0.0f);

    auto reader = media::MediaReader::open(*result->mainURL);
    ASSERT_TRUE(reader.has_value());
    ASSERT_EQ((*reader)->audioTracks().size(), 1u);
    EXPECT_EQ((*reader)->audioTracks()[0].title, QStringLiteral("vesk.audio.system"));
    const auto audio = test::decodeAudio(*result->mainURL);
    ASSERT_TRUE(audio.has_value());
    ASSERT_GT(audio->samples.size(), std::size_t(test::DecodedAudio::kRate));
    EXPECT_NEAR(frequency(audio->samples), 440.0, 2.0);

    // The sound starts and ends with the picture, within a frame.
    const std::vector<media::VideoFrame> frames = test::readFrames(*result->mainURL);
    ASSERT_FALSE(frames.empty());
    constexpr double kFrame = 1.0 / 30;
    const double videoEnd = frames.back().time + kFrame;
    const double audioEnd = audio->startSeconds + double(audio->samples.size()) / test::DecodedAudio::kRate;
    EXPECT_NEAR(audio->startSeconds, 0.0, kFrame);
    EXPECT_NEAR(audioEnd, videoEnd, kFrame);
    // The tone reaches the end: what the sound server still held at the stop was read
    // before its stream closed, not replaced by silence.
    const std::size_t tail = test::DecodedAudio::kRate / 50; // the last 20 ms
    double sum = 0;
    for (std::size_t i = audio->samples.size() - tail; i < audio->samples.size(); ++i)
        sum += double(audio->samples[i]) * audio->samples[i];
    EXPECT_GT(std::sqrt(sum / double(tail)), 0.05);
}

// A player that keeps the output two seconds ahead, as media players do, and nothing
// else listening: the sound server hands the recorder its first sound only once the
// output has played what it had prepared before, and the first timing it gives is from
// before that. The tone is still there from the first frame to the last, without a gap.
TEST_F(RecordingAudioTest, AToneOfAPlayerFarAheadIsThereFromTheFirstFrameWithoutAGap) {
    test::CounterClient client({.rect = kWindow, .fps = 60, .audio = QStringLiteral("sine:440"), .audioAheadMs = 2000});
    ASSERT_TRUE(client.isReady());
    const auto result = record(90, 30, true);
    ASSERT_TRUE(result && result->mainURL);
    const auto audio = test::decodeAudio(*result->mainURL);
    ASSERT_TRUE(audio.has_value());
    const std::vector<media::VideoFrame> frames = test::readFrames(*result->mainURL);
    ASSERT_FALSE(frames.empty());
    constexpr double kFrame = 1.0 / 30;
    EXPECT_NEAR(audio->startSeconds, frames.front().time, kFrame);
    // Every 5 ms of the picture's time holds the tone (its RMS is 0.35).
    const std::size_t window = test::DecodedAudio::kRate / 200;
    std::vector<double> silentAt;
    for (double t = frames.front().time; t + 0.005 <= frames.back().time + kFrame; t += 0.005) {
        const double at = (t - audio->startSeconds) * test::DecodedAudio::kRate;
        double sum = 0;
        if (at >= 0 && std::size_t(at) + window <= audio->samples.size())
            for (std::size_t i = std::size_t(at); i < std::size_t(at) + window; ++i)
                sum += double(audio->samples[i]) * audio->samples[i];
        if (std::sqrt(sum / double(window)) < 0.05)
            silentAt.push_back(t);
    }
    EXPECT_TRUE(silentAt.empty()) << silentAt.size() << " silent windows, the first at " << silentAt.front() << " s";
}

TEST_F(RecordingAudioTest, SilenceIsWrittenAndReportedAsSilence) {
    // A program that plays silence (a paused player keeps its stream).
    test::CounterClient client({kWindow, 60, 0, QStringLiteral("sine:0")});
    ASSERT_TRUE(client.isReady());
    test::SystemAudioListener listener;
    ASSERT_TRUE(listener.waitUntilFlowing());
    const qsizetype before = test::loggedLines().size();
    const auto result = record(30, 30, true);
    ASSERT_TRUE(result && result->mainURL);
    const QStringList lines = test::loggedLines().mid(before);
    EXPECT_TRUE(lines.contains(QStringLiteral("[Recording] System-audio samples written, but measured level is near silence")))
        << lines.join(QLatin1Char('\n')).toStdString();
    auto reader = media::MediaReader::open(*result->mainURL);
    ASSERT_TRUE(reader.has_value());
    EXPECT_EQ((*reader)->audioTracks().size(), 1u);
}

TEST_F(RecordingAudioTest, WithoutSystemAudioTheMovieHasNoSoundTrack) {
    test::CounterClient client({kWindow, 60, 0, QStringLiteral("sine:440")});
    ASSERT_TRUE(client.isReady());
    const auto result = record(20, 30, false);
    ASSERT_TRUE(result && result->mainURL);
    auto reader = media::MediaReader::open(*result->mainURL);
    ASSERT_TRUE(reader.has_value());
    EXPECT_TRUE((*reader)->audioTracks().empty());
    EXPECT_EQ(peakLevel, 0.0f);
}

// Onsets of the clicks: the first loud sample after at least 50 ms of quiet.
std::vector<double> clickOnsets(const test::DecodedAudio& audio) {
    std::vector<double> onsets;
    std::size_t quiet = 0;
    for (std::size_t i = 0; i < audio.samples.size(); ++i) {
        if (std::abs(audio.samples[i]) > 0.3f) {
            if (quiet >= std::size_t(test::DecodedAudio::kRate / 20))
                onsets.push_back(audio.startSeconds + double(i) / test::DecodedAudio::kRate);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return onsets;
}

// Times of the first frame of each flash.
std::vector<double> flashStarts(const std::vector<media::VideoFrame>& frames) {
    std::vector<double> starts;
    bool previous = false;
    for (const auto& frame : frames) {
        const bool flash = test::counter::isFlash(frame.image, QPoint(0, 0), kWindow.size());
        if (flash && !previous)
            starts.push_back(frame.time);
        previous = flash;
    }
    return starts;
}

TEST_F(RecordingAudioTest, PictureAndSoundStayTogetherOverTwentySeconds) {
    test::CounterClient client({kWindow, 60, 60, QStringLiteral("clicks")});
    ASSERT_TRUE(client.isReady());
    test::SystemAudioListener listener;
    ASSERT_TRUE(listener.waitUntilFlowing());
    constexpr int kFps = 30;
    const auto result = record(20 * kFps, kFps, true);
    ASSERT_TRUE(result && result->mainURL);
    const auto audio = test::decodeAudio(*result->mainURL);
    ASSERT_TRUE(audio.has_value());
    const std::vector<double> clicks = clickOnsets(*audio);
    const std::vector<double> flashes = flashStarts(test::readFrames(*result->mainURL));
    ASSERT_GE(flashes.size(), 15u);
    // Each flash with the click played at the same instant: the flash is seen by the
    // first grab after it, so the click leads by up to a frame.
    std::vector<double> offsets;
    for (double flash : flashes) {
        const auto nearest = std::ranges::min_element(clicks, {}, [&](double c) { return std::abs(c - flash); });
        if (nearest != clicks.end() && std::abs(*nearest - flash) < 0.5)
            offsets.push_back(*nearest - flash);
    }
    ASSERT_GE(offsets.size(), 15u);
    // At the start and at the end: the median of five flashes, so that a click the test
    // client itself played late on a loaded machine does not decide.
    const auto medianOf = [](std::vector<double> values) {
        std::ranges::sort(values);
        return values[values.size() / 2];
    };
    const double first = medianOf({offsets.begin(), offsets.begin() + 5});
    const double last = medianOf({offsets.end() - 5, offsets.end()});
    const double limit = 1.0 / kFps + 0.020;
    EXPECT_LE(std::abs(first), limit) << first;
    EXPECT_LE(std::abs(last), limit) << last;
    EXPECT_LE(std::abs(last - first), limit) << first << " then " << last;

    // Picture and sound decode without a word from ffmpeg, and the picture keeps the
    // frame rate it was recorded at.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), *result->mainURL,
                                            QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    ASSERT_TRUE(ffmpeg.waitForFinished(120000));
    EXPECT_EQ(ffmpeg.exitCode(), 0);
    EXPECT_EQ(ffmpeg.readAllStandardError(), QByteArray());
    const auto rate = test::runFfprobe({QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                                        QStringLiteral("stream=r_frame_rate"), QStringLiteral("-of"), QStringLiteral("csv=p=0")},
                                       *result->mainURL);
    ASSERT_TRUE(rate.has_value());
    EXPECT_EQ(rate->trimmed(), QStringLiteral("30/1"));
}

} // namespace
