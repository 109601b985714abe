#include "media/MediaReader.h"
#include "media/MediaWriter.h"
#include "recording/SampleIntake.h"

#include "support/LogLines.h"
#include "support/ManualClock.h"

#include <QTemporaryDir>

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
    void open(int audioTracks) {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("movie.mp4"));
        auto created = media::MediaWriter::create(path);
        ASSERT_TRUE(created.has_value());
        writer = std::move(*created);
        media::VideoInputSettings video;
        video.width = kSize.width();
        video.height = kSize.height();
        video.averageBitRate = 1'000'000;
        video.expectedFrameRate = 30;
        video.queueCapacity = 64;
        inputs.writer = writer.get();
        inputs.video = *writer->addVideoInput(video);
        media::AudioInputSettings audio;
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

    CaptureState state() { return intake.withState([](CaptureState& s) { return s; }); }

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
    // Stamped before the previous frame: written one frame after it instead.
    intake.routeScreenFrame(frame(10.02));
    const CaptureState s = state();
    EXPECT_TRUE(s.sessionStarted);
    EXPECT_EQ(s.mainSessionStartPTS, at(10.0));
    EXPECT_EQ(s.videoFramesAppended, 3);
    EXPECT_EQ(s.videoPTSRepairCount, 1);
    const std::vector<double> times = finishAndReadFrameTimes();
    ASSERT_EQ(times.size(), 3u);
    EXPECT_NEAR(times[0], 0.0, 1e-3);
    EXPECT_NEAR(times[1], 1.0 / 30, 1e-3);
    EXPECT_NEAR(times[2], 2.0 / 30, 1e-3);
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
    intake.routeScreenFrame(frame(12.25));
    const CaptureState s = state();
    EXPECT_EQ(s.videoFramesAppended, 3);
    EXPECT_EQ(s.lastVideoAdjustedPTS, at(10.25)); // 2 s earlier than its stamp
    const std::vector<double> times = finishAndReadFrameTimes();
    ASSERT_EQ(times.size(), 3u);
    EXPECT_NEAR(times[2], 0.25, 1e-3);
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

TEST_F(SampleIntakeTest, SystemAudioWaitsForThePictureAndNeverGoesBack) {
    open(1);
    std::vector<float> levels;
    intake.onRecordingAudioLevel = [&](float level) { levels.push_back(level); };
    intake.routeSystemAudio(sound(9.9)); // before the first frame: not even counted
    EXPECT_EQ(state().systemAudioSamplesReceived, 0);
    intake.routeScreenFrame(frame(10.0));
    intake.routeSystemAudio(sound(9.99));  // counted, but from before the movie's start
    intake.routeSystemAudio(sound(10.0));
    intake.routeSystemAudio(sound(10.0));  // the same time again
    intake.routeSystemAudio(sound(10.02, 0.0001f));
    const CaptureState s = state();
    EXPECT_EQ(s.systemAudioSamplesReceived, 4);
    EXPECT_EQ(s.systemAudioSamplesAppended, 2);
    EXPECT_EQ(s.systemAudioActiveSamples, 3); // the near-silent buffer is not active
    EXPECT_FLOAT_EQ(s.systemAudioMaxLevel, 1.0f);
    EXPECT_EQ(s.lastAudioPTS, at(10.02));
    ASSERT_FALSE(levels.empty());
    EXPECT_FLOAT_EQ(levels.front(), 1.0f);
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
