#include "ToneMovie.h"

#include "media/player/MediaPlayer.h"
#include "support/WaitUntil.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace std::chrono_literals;
using namespace vesk;
using namespace vesk::media;

namespace {

constexpr int kRate = 48000;

// Records what the default sink plays, from its monitor, as 48 kHz stereo float into a
// file (a pipe would make the recorder wait whenever the test is busy).
class SinkRecorder {
public:
    explicit SinkRecorder(const QString& path) : m_path(path) {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("get-default-sink")});
        pactl.waitForFinished();
        const QString sink = QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
        m_process.start(QStringLiteral("parec"), {QStringLiteral("--device=%1.monitor").arg(sink), QStringLiteral("--raw"),
                                                  QStringLiteral("--format=float32le"), QStringLiteral("--rate=48000"),
                                                  QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=20"), path});
        m_started = m_process.waitForStarted();
    }
    ~SinkRecorder() { stop(); }
    // Started, and the sink's sound arrives (the keep-awake stream's silence at least).
    bool recording() {
        return m_started && test::waitUntil([&] { return QFileInfo(m_path).size() >= 4800 * 8; });
    }
    // Stops recording and returns the left channel of what was recorded.
    std::vector<float> stop() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            m_process.waitForFinished();
        }
        QFile file(m_path);
        std::vector<float> left;
        if (!file.open(QIODevice::ReadOnly))
            return left;
        const QByteArray bytes = file.readAll();
        const auto* samples = reinterpret_cast<const float*>(bytes.constData());
        for (qsizetype i = 0; i < bytes.size() / 8; ++i)
            left.push_back(samples[2 * i]);
        return left;
    }

private:
    QString m_path;
    QProcess m_process;
    bool m_started = false;
};

// Strength of `frequency` in the samples (Goertzel over a Hann window, so that the
// neighbouring tones do not leak in), as an amplitude.
double toneAmplitude(const std::vector<float>& samples, double frequency) {
    const double w = 2 * std::numbers::pi * frequency / kRate;
    const double n = static_cast<double>(samples.size());
    double s1 = 0, s2 = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / n);
        const double s = samples[i] * hann + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
    return 4 * std::sqrt(std::max(0.0, power)) / n; // the window halves the amplitude
}

// The strength of `frequency` in the typical 50 ms window that holds sound.
double medianToneAmplitude(const std::vector<float>& samples, double frequency) {
    std::vector<double> strengths;
    for (std::size_t at = 0; at + 2400 <= samples.size(); at += 2400) {
        const std::vector<float> window(samples.begin() + at, samples.begin() + at + 2400);
        double sum = 0;
        for (float x : window)
            sum += double(x) * x;
        if (sum / 2400 > 0.005 * 0.005)
            strengths.push_back(toneAmplitude(window, frequency));
    }
    if (strengths.empty())
        return 0;
    std::nth_element(strengths.begin(), strengths.begin() + strengths.size() / 2, strengths.end());
    return strengths[strengths.size() / 2];
}

// RMS of the loud part: the median RMS of the 50 ms windows that are not silent.
double playingRms(const std::vector<float>& samples) {
    std::vector<double> windows;
    for (std::size_t at = 0; at + 2400 <= samples.size(); at += 2400) {
        double sum = 0;
        for (std::size_t k = at; k < at + 2400; ++k)
            sum += double(samples[k]) * samples[k];
        const double rms = std::sqrt(sum / 2400);
        if (rms > 0.005)
            windows.push_back(rms);
    }
    if (windows.size() < 5)
        return 0;
    std::nth_element(windows.begin(), windows.begin() + windows.size() / 2, windows.end());
    return windows[windows.size() / 2];
}

class MediaPlayerSoundTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A null sink that has never played sleeps in long periods and takes up to two
        // seconds to notice its first stream; a quiet stream keeps it awake, as a real
        // device is.
        s_keepAwake = new QProcess;
        s_keepAwake->setStandardInputFile(QStringLiteral("/dev/zero"));
        s_keepAwake->start(QStringLiteral("pacat"), {QStringLiteral("--raw"), QStringLiteral("--format=float32le"),
                                                    QStringLiteral("--rate=48000"), QStringLiteral("--channels=2"),
                                                    QStringLiteral("--latency-msec=20")});
        ASSERT_TRUE(s_keepAwake->waitForStarted());
        s_dir = new QTemporaryDir;
        test::ToneMovieSpec spec;
        spec.seconds = 8;
        spec.tracks = {{QStringLiteral("vesk.audio.system"), test::sineSignal(440, 0.25)},
                       {QStringLiteral("vesk.audio.microphone"), test::sineSignal(880, 0.25)}};
        ASSERT_EQ(test::writeToneMovie(moviePath(), spec), std::nullopt);
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_keepAwake->kill();
        s_keepAwake->waitForFinished();
        delete s_keepAwake;
    }
    static QString moviePath() { return s_dir->filePath(QStringLiteral("two-tones.mp4")); }

    // Plays from `from` for `seconds` of real time and returns what the sink played.
    static std::vector<float> play(MediaPlayer& player, const QString& name, double from, double seconds) {
        player.seekExact(from);
        test::waitUntil([&] { return !player.currentFrame().isNull(); });
        SinkRecorder recorder(s_dir->filePath(name));
        EXPECT_TRUE(recorder.recording());
        player.play();
        test::waitUntil([&] { return player.currentTime() >= from + seconds; }, 10s);
        player.pause();
        // What the device still held is played out.
        test::waitUntil([] { return false; }, 300ms);
        return recorder.stop();
    }

    static QTemporaryDir* s_dir;
    static QProcess* s_keepAwake;
};
QTemporaryDir* MediaPlayerSoundTest::s_dir = nullptr;
QProcess* MediaPlayerSoundTest::s_keepAwake = nullptr;

TEST_F(MediaPlayerSoundTest, BothTracksAreHeardTogetherAtTheirVolume) {
    MediaPlayer player(moviePath());
    ASSERT_FALSE(player.error().has_value());
    EXPECT_FALSE(player.hasSoundOutput()) << "the device is opened only once sound is played";

    const std::vector<float> full = play(player, QStringLiteral("full.raw"), 0.0, 2.0);
    ASSERT_TRUE(player.hasSoundOutput());
    ASSERT_GT(full.size(), std::size_t(kRate));
    const double a440 = medianToneAmplitude(full, 440);
    const double a880 = medianToneAmplitude(full, 880);
    const double a660 = medianToneAmplitude(full, 660);
    EXPECT_GT(a440, 0.15);
    EXPECT_GT(a880, 0.15);
    EXPECT_LT(a660, 0.02);
    const double fullRms = playingRms(full);
    EXPECT_NEAR(fullRms, 0.25, 0.05); // two sines of 0.25 peak: sqrt(2 * 0.25^2 / 2)

    // Muted: silence, while the time goes on as before.
    player.setMuted(true);
    const std::vector<float> muted = play(player, QStringLiteral("muted.raw"), 2.0, 1.0);
    EXPECT_GE(player.currentTime(), 3.0);
    EXPECT_EQ(playingRms(muted), 0.0);

    player.setMuted(false);
    player.setVolume(0.5f);
    const std::vector<float> half = play(player, QStringLiteral("half.raw"), 3.0, 1.5);
    EXPECT_NEAR(playingRms(half) / fullRms, 0.5, 0.06);
}

} // namespace
