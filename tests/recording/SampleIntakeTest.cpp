#include "media/MediaReader.h"
#include "media/MediaWriter.h"
#include "recording/SampleIntake.h"

#include "MovieFixtures.h"
#include "support/LogLines.h"
#include "support/ManualClock.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace vesk;
using namespace std::chrono;

namespace {

constexpr QSize kSize(160, 120);

nanoseconds at(double seconds) { return nanoseconds(std::int64_t(std::llround(seconds * 1e9))); }

// A sample path over a real writer: one video input and the audio inputs asked for.
class SampleIntakeTest : public ::testing::Test {
protected:
    void open(int audioTracks, const QString& name = QStringLiteral("movie.mp4"), int videoQueue = 64) {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(name);
        auto created = media::MediaWriter::create(path);
        ASSERT_TRUE(created.has_value());
        writer = std::move(*created);
        media::VideoInputSettings video;
        video.width = kSize.width();
        video.height = kSize.height();
        video.averageBitRate = 1'000'000;
        video.expectedFrameRate = 30;
        video.queueCapacity = videoQueue;
        inputs.writer = writer.get();
        inputs.video = *writer->addVideoInput(video);
        media::AudioInputSettings audio;
        audio.startsWithSession = true;
        if (audioTracks == 1) {
            inputs.audio = *writer->addAudioInput(audio);
        } else if (audioTracks == 2) {
            inputs.systemAudio = *writer->addAudioInput(audio);
            inputs.micAudio = *writer->addAudioInput(audio);
        }
        ASSERT_TRUE(writer->startWriting().has_value());
        intake.configure(SampleIntake::Settings{30, false, false}, nullptr);
        intake.attachWriter(inputs);
        intake.withState([](CaptureState& s) { s.isCapturing = true; });
    }

    SourceFrame frame(double seconds, std::optional<int> status = 0) {
        QImage image(kSize, QImage::Format_RGB32);
        image.fill(qRgb(40, 80, 120));
        return SourceFrame{image, at(seconds), status};
    }

    static CapturedAudio sound(double seconds, float amplitude = 0.2f, int frames = 960) {
        CapturedAudio buffer;
        buffer.frames = frames;
        buffer.hostTime = at(seconds);
        std::vector<float> samples(std::size_t(frames) * 2);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = (i / 2) % 2 ? amplitude : -amplitude;
        buffer.samples = QByteArray(reinterpret_cast<const char*>(samples.data()), qsizetype(samples.size() * sizeof(float)));
        return buffer;
    }

    // A 440 Hz tone, its phase counted from time zero so that buffers join seamlessly.
    static CapturedAudio tone(double seconds, int frames = 960) {
        CapturedAudio buffer;
        buffer.frames = frames;
        buffer.hostTime = at(seconds);
        std::vector<float> samples(std::size_t(frames) * 2);
        for (int i = 0; i < frames; ++i) {
            const double t = seconds + double(i) / 48000;
            samples[std::size_t(i) * 2] = samples[std::size_t(i) * 2 + 1] = float(0.3 * std::sin(2 * M_PI * 440 * t));
        }
        buffer.samples = QByteArray(reinterpret_cast<const char*>(samples.data()), qsizetype(samples.size() * sizeof(float)));
        return buffer;
    }

    CaptureState state() { return intake.withState([](CaptureState& s) { return s; }); }

    // As the stop does: the movie ends one frame after its last frame, then finishes.
    void finish() {
        if (const auto end = intake.movieEnd())
            writer->endSession(*end);
        intake.closeWriter();
        writer->finishWriting();
        EXPECT_TRUE(writer->waitForCompletion(seconds(20)));
    }

    // Closes the sample path, finishes the movie and reads the times of its frames.
    std::vector<double> finishAndReadFrameTimes() {
        intake.closeWriter();
        writer->finishWriting();
        EXPECT_TRUE(writer->waitForCompletion(seconds(20)));
        std::vector<double> times;
        auto reader = media::MediaReader::open(path);
        if (!reader)
            return times;
        for (double t = 0; t < 5; t += 1.0 / 120) {
            auto shown = (*reader)->frameAt(t);
            if (shown && (times.empty() || shown->time > times.back() + 1e-6))
                times.push_back(shown->time);
        }
        return times;
    }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<media::MediaWriter> writer;
    SampleIntake::WriterInputs inputs;
    test::ManualClock clock;
    SampleIntake intake{clock};
};

TEST_F(SampleIntakeTest, FirstFrameOpensTheMovieAndTimesOnlyIncrease) {
    open(0);
    intake.routeScreenFrame(frame(10.0));
    intake.routeScreenFrame(frame(10.0 + 1.0 / 30));
    // Stamped before the previous frame: its tick has a picture, so it is dropped.
    intake.routeScreenFrame(frame(10.02));
    const CaptureState s = state();
    EXPECT_TRUE(s.sessionStarted);
    EXPECT_EQ(s.mainSessionStartPTS, at(10.0));
    EXPECT_EQ(s.videoFramesAppended, 2);
    EXPECT_EQ(s.videoPTSRepairCount, 1);
    EXPECT_EQ(intake.movieEnd(), at(10.0) + nanoseconds(2'000'000'000 / 30));
    const std::vector<double> times = finishAndReadFrameTimes();
    ASSERT_EQ(times.size(), 2u);
    EXPECT_NEAR(times[0], 0.0, 1e-3);
    EXPECT_NEAR(times[1], 1.0 / 30, 1e-3);
}

// Frames as a busy machine hands them over: grabbed with jitter, one grabbed so late
// that the next comes a millisecond after it, one stamped before its predecessor, and
// ticks skipped. The movie has them on the frame clock, and tools read it silently.
TEST_F(SampleIntakeTest, FramesStandOnTheFrameClockAndDecodeWithoutComplaint) {
    open(0);
    constexpr double kPeriod = 1.0 / 30;
    // In frames from the first: 3.6 taken late, the on-time grab 1 ms after it finds tick 4
    // taken, as does 3.5, stamped before its predecessor; then ticks 5 and 6 pass.
    std::vector<double> times = {0, 1 + 0.12, 2 - 0.09, 3.6, 3.63, 3.5, 7.06};
    for (int tick = 8; tick < 60; ++tick)
        times.push_back(tick + 0.4 * std::sin(tick * 1.7)); // up to 40 % of a frame either way
    for (double t : times)
        intake.routeScreenFrame(frame(10.0 + t * kPeriod));
    EXPECT_EQ(state().videoPTSRepairCount, 2);
    finish();

    const auto probe = test::runFfprobe({QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                                         QStringLiteral("stream=r_frame_rate:packet=pts,dts"), QStringLiteral("-of"),
                                         QStringLiteral("compact=p=0:nk=1")},
                                        path);
    ASSERT_TRUE(probe.has_value());
    QStringList lines = probe->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.takeLast().trimmed(), QStringLiteral("30/1"));
    ASSERT_EQ(lines.size(), int(times.size()) - 2);
    qint64 previousDts = -1;
    for (const QString& line : lines) {
        const QStringList fields = line.trimmed().split(QLatin1Char('|'));
        ASSERT_EQ(fields.size(), 2) << line.toStdString();
        const qint64 pts = fields[0].toLongLong();
        const qint64 dts = fields[1].toLongLong();
        EXPECT_GT(dts, previousDts);
        previousDts = dts;
        EXPECT_EQ(pts % 3000, 0) << pts; // whole frames of 1/30 s at 1/90000 s
    }

    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-f"),
                                            QStringLiteral("null"), QStringLiteral("-")});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    EXPECT_EQ(ffmpeg.exitCode(), 0);
    EXPECT_EQ(ffmpeg.readAllStandardError(), QByteArray());
}

TEST_F(SampleIntakeTest, PausesAreCutOutOfTheMovie) {
    open(0);
    intake.routeScreenFrame(frame(10.0));
    intake.routeScreenFrame(frame(10.1));
    intake.withState([](CaptureState& s) {
        s.isPaused = true;
        s.pauseTimeline.beginPause(at(10.15));
    });
    intake.routeScreenFrame(frame(10.2)); // paused
    intake.withState([](CaptureState& s) {
        s.pauseTimeline.endPause(at(12.15));
        s.isPaused = false;
    });
    intake.routeScreenFrame(frame(12.1)); // taken during the pause, arriving after it
    intake.routeScreenFrame(frame(12.3));
    const CaptureState s = state();
    EXPECT_EQ(s.videoFramesAppended, 3);
    EXPECT_EQ(s.lastVideoAdjustedPTS, at(10.3)); // 2 s earlier than its stamp
    const std::vector<double> times = finishAndReadFrameTimes();
    ASSERT_EQ(times.size(), 3u);
    EXPECT_NEAR(times[2], 0.3, 1e-3);
}

TEST_F(SampleIntakeTest, FramesWithoutCompleteStatusAreCountedAndLoggedThreeTimes) {
    open(0);
    const qsizetype before = test::loggedLines().size();
    for (int i = 0; i < 4; ++i)
        intake.routeScreenFrame(frame(10.0 + i * 0.1, std::nullopt)); // no status: written anyway
    for (int i = 0; i < 4; ++i)
        intake.routeScreenFrame(frame(11.0 + i * 0.1, 2)); // not complete: dropped
    EXPECT_EQ(state().videoFramesAppended, 4);
    EXPECT_EQ(intake.missingFrameStatusCount(), 4);
    EXPECT_EQ(intake.nonCompleteFrameCount(), 4);
    const QStringList lines = test::loggedLines().mid(before);
    EXPECT_EQ(lines.filter(QStringLiteral("missing or invalid SCStreamFrameInfo.status (nil)")).size(), 3);
    EXPECT_EQ(lines.filter(QStringLiteral("Discarding incomplete video frame status=2")).size(), 3);
}

// Frames handed over faster than the encoder takes them, which a loaded machine makes of a
// 4K60 recording: those the full queue cannot take are dropped, and the log says so once,
// whatever the codec.
TEST_F(SampleIntakeTest, AnEncoderThatCannotKeepUpDropsFramesAndSaysSoOnce) {
    open(0, QStringLiteral("movie.mp4"), 1);
    const qsizetype before = test::loggedLines().size();
    constexpr int kFrames = 600;
    for (int i = 0; i < kFrames; ++i)
        intake.routeScreenFrame(frame(10.0 + i / 30.0));
    EXPECT_LT(state().videoFramesAppended, kFrames);
    EXPECT_GE(state().videoFramesAppended, 1);
    EXPECT_EQ(test::loggedLines().mid(before).filter(QStringLiteral("[Recording] H.264 encoding cannot keep up with 30 fps; frames are being dropped")).size(),
              1);
    finish();
}

TEST_F(SampleIntakeTest, SystemAudioWaitsForThePictureAndNeverGoesBack) {
    open(1);
    std::vector<float> levels;
    intake.onRecordingAudioLevel = [&](float level) { levels.push_back(level); };
    intake.routeSystemAudio(sound(9.9)); // before the first frame: not even counted
    EXPECT_EQ(state().systemAudioSamplesReceived, 0);
    intake.routeScreenFrame(frame(10.0));
    intake.routeSystemAudio(sound(9.99));  // reaches into the movie: written, its start cut by the writer
    intake.routeSystemAudio(sound(10.0));
    intake.routeSystemAudio(sound(10.0));  // the same time again
    intake.routeSystemAudio(sound(10.02, 0.0001f));
    const CaptureState s = state();
    EXPECT_EQ(s.systemAudioSamplesReceived, 4);
    EXPECT_EQ(s.systemAudioSamplesAppended, 3);
    EXPECT_EQ(s.systemAudioActiveSamples, 3); // the near-silent buffer is not active
    EXPECT_FLOAT_EQ(s.systemAudioMaxLevel, 1.0f);
    EXPECT_EQ(s.lastAudioPTS, at(10.02));
    ASSERT_FALSE(levels.empty());
    EXPECT_FLOAT_EQ(levels.front(), 1.0f);
}

// Mono samples of the first audio track, and where the first stands in the movie.
struct Decoded {
    std::vector<float> samples;
    double start = 0;
    double end() const { return start + double(samples.size()) / 48000; }
    // Root mean square between two movie times.
    double rms(double from, double to) const {
        const auto first = std::size_t(std::max(0.0, (from - start) * 48000));
        const auto last = std::min(samples.size(), std::size_t(std::max(0.0, (to - start) * 48000)));
        double sum = 0;
        for (std::size_t i = first; i < last; ++i)
            sum += double(samples[i]) * samples[i];
        return last > first ? std::sqrt(sum / double(last - first)) : 0;
    }
};

std::optional<Decoded> decodeAudio(const QString& path) {
    const auto start = test::runFfprobe({QStringLiteral("-select_streams"), QStringLiteral("a:0"), QStringLiteral("-show_entries"),
                                         QStringLiteral("stream=start_time"), QStringLiteral("-of"), QStringLiteral("csv=p=0")},
                                        path);
    QTemporaryFile raw;
    if (!start || !raw.open())
        return std::nullopt;
    raw.close();
    if (!test::runFfmpeg({QStringLiteral("-i"), path, QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-ac"), QStringLiteral("1"),
                          QStringLiteral("-f"), QStringLiteral("f32le"), raw.fileName()}))
        return std::nullopt;
    QFile file(raw.fileName());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    Decoded decoded;
    decoded.start = start->trimmed().toDouble();
    decoded.samples.resize(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(decoded.samples.data(), bytes.constData(), decoded.samples.size() * sizeof(float));
    return decoded;
}

// A second of picture (ticks 10.0 to 11.0 at 30 fps, so the movie ends at 31/30 s) with
// sound that the server delivered early or late, and too short or too long: the sound
// track starts and ends with the picture every time.
TEST_F(SampleIntakeTest, SoundStartsAndEndsWithThePictureWhateverTheServerDelivers) {
    constexpr double kFrame = 1.0 / 30;
    constexpr double kEnd = 31 * kFrame;
    struct Case {
        const char* name;
        double soundFrom, soundTo; // the sound delivered, in source seconds
        bool soundBeforeFirstFrame; // its first 0.2 s arrive before the first frame is routed
        double silentUntil;         // movie time up to which the track is silence
        double soundUntil;          // movie time up to which it holds the tone
    };
    const Case cases[] = {
        // A busy server: its first buffer comes 0.3 s into the movie, its last 0.2 s
        // before the end.
        {"late.mp4", 10.3, 10.83, false, 0.3, 0.83},
        // The first frame was taken late: 0.2 s of sound were waiting for it, and more
        // sound came than the picture lasts.
        {"held.mp4", 9.9, 11.3, true, 0.0, kEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(1, QString::fromLatin1(c.name));
        double t = c.soundFrom;
        if (c.soundBeforeFirstFrame)
            for (; t < 10.2; t += 0.02)
                intake.routeSystemAudio(tone(t));
        for (int tick = 0; tick <= 30; ++tick) {
            intake.routeScreenFrame(frame(10.0 + tick * kFrame));
            for (; t < std::min(c.soundTo, 10.0 + (tick + 1) * kFrame); t += 0.02)
                intake.routeSystemAudio(tone(t));
        }
        // As the stop does: the picture's end is set, then the sound still on its way
        // is read.
        writer->endSession(*intake.movieEnd());
        for (; t < c.soundTo; t += 0.02)
            intake.routeSystemAudio(tone(t));
        finish();

        const auto audio = decodeAudio(path);
        ASSERT_TRUE(audio.has_value());
        EXPECT_NEAR(audio->start, 0.0, kFrame);
        EXPECT_NEAR(audio->end(), kEnd, kFrame);
        // Clear of the encoder's window around each edge.
        if (c.silentUntil > 0) {
            EXPECT_LT(audio->rms(0, c.silentUntil - 0.05), 0.001);
        }
        EXPECT_GT(audio->rms(c.silentUntil + 0.05, c.soundUntil - 0.05), 0.15);
        if (c.soundUntil < kEnd) {
            EXPECT_LT(audio->rms(c.soundUntil + 0.05, kEnd), 0.001);
        }
        intake.withState([](CaptureState& s) {
            s.resetAll();
            s.isCapturing = true;
        });
    }
}

TEST_F(SampleIntakeTest, EachSourceKeepsItsOwnTrackAndTime) {
    open(2);
    intake.routeScreenFrame(frame(10.0));
    intake.routeSystemAudio(sound(10.0));
    intake.routeMicrophoneAudio(sound(10.0)); // the same time on the other track is fine
    intake.routeMicrophoneAudio(sound(10.02));
    const CaptureState s = state();
    EXPECT_EQ(s.systemAudioSamplesAppended, 1);
    EXPECT_EQ(s.micAudioSamplesAppended, 2);
    EXPECT_EQ(s.lastSystemAudioPTS, at(10.0));
    EXPECT_EQ(s.lastMicAudioPTS, at(10.02));
    EXPECT_FALSE(s.lastAudioPTS.has_value());
}

TEST_F(SampleIntakeTest, RefusedAudioIsLoggedThreeTimesAndCounted) {
    open(1);
    intake.routeScreenFrame(frame(10.0));
    writer->markAsFinished(*inputs.audio); // the input takes nothing more
    const qsizetype before = test::loggedLines().size();
    for (int i = 0; i < 4; ++i)
        intake.routeSystemAudio(sound(10.0 + i * 0.02));
    EXPECT_EQ(state().audioAppendRejectCount, 4);
    const QStringList lines = test::loggedLines().mid(before).filter(QStringLiteral("[Recording] System audio Append rejected (input not ready): writerStatus=1"));
    EXPECT_EQ(lines.size(), 3);
}

TEST_F(SampleIntakeTest, NothingReachesTheWriterOnceItIsClosed) {
    open(1);
    intake.routeScreenFrame(frame(10.0));
    intake.closeWriter();
    intake.routeScreenFrame(frame(10.1));
    intake.routeSystemAudio(sound(10.1));
    const CaptureState s = state();
    EXPECT_EQ(s.videoFramesAppended, 1);
    EXPECT_EQ(s.systemAudioSamplesAppended, 0);
    // Finishing and freeing the writer now cannot race an append.
    writer->finishWriting();
    EXPECT_TRUE(writer->waitForCompletion(seconds(20)));
    writer.reset();
    intake.routeScreenFrame(frame(10.2));
}

} // namespace
