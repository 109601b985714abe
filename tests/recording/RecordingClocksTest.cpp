#include "platform/pulse/ContinuousAudioClock.h"
#include "recording/AudioLevels.h"
#include "recording/FrameSchedule.h"
#include "recording/VideoStage.h"

#include "support/ManualClock.h"
#include "support/WaitUntil.h"

#include <QThread>

#include <functional>
#include <mutex>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <vector>

using namespace vesk;
using namespace std::chrono;

namespace {

TEST(RecordingClocksTest, FrameScheduleSkipsMissedTicksInsteadOfBursting) {
    const FrameSchedule schedule(seconds(10), 30);
    EXPECT_EQ(schedule.deadline(0), seconds(10));
    EXPECT_EQ(schedule.deadline(30), seconds(11));
    EXPECT_EQ(schedule.deadline(1), seconds(10) + nanoseconds(33'333'333));
    // No drift over an hour of ticks: tick 108000 falls exactly 3600 s later.
    EXPECT_EQ(schedule.deadline(108'000), seconds(3610));

    std::int64_t skipped = 0;
    EXPECT_EQ(schedule.next(0, seconds(10) + milliseconds(5), skipped), 1); // on time
    // Tick 1 (10.033) is 5 ms gone when tick 0's work ends: taken late, not lost.
    EXPECT_EQ(schedule.next(0, seconds(10) + milliseconds(38), skipped), 1);
    EXPECT_EQ(skipped, 0);
    // Tick 1's work ended at 10.110 s: tick 2 (10.067) is gone, tick 3 (10.100) taken.
    EXPECT_EQ(schedule.next(1, seconds(10) + milliseconds(110), skipped), 3);
    EXPECT_EQ(skipped, 1);
    // Tick 3's work ended at 10.152 s, more than half a frame after tick 4 (10.133):
    // tick 4 is gone, tick 5 (10.167) is waited for.
    EXPECT_EQ(schedule.next(3, seconds(10) + milliseconds(152), skipped), 5);
    EXPECT_EQ(skipped, 2);
    // A stall of a minute is jumped over in one step.
    EXPECT_EQ(schedule.next(5, seconds(70) + milliseconds(1), skipped), 1800);
    EXPECT_EQ(skipped, 2 + 1794);
}

// A source that stands still once, as a machine under load does.
class StallingSource final : public FrameSource {
public:
    QSize frameSize() const override { return {16, 16}; }
    Result<SourceFrame> grab() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        if (++m_grabs == 3)
            QThread::msleep(70);
        QImage image(frameSize(), QImage::Format_RGB32);
        image.fill(Qt::black);
        return SourceFrame{image, seconds(ts.tv_sec) + nanoseconds(ts.tv_nsec), 0};
    }
    std::optional<Error> streamFailure() override { return std::nullopt; }

private:
    int m_grabs = 0;
};

// Runs a 50 fps stage (20 ms, a whole number of nanoseconds) over `source` until it
// handed over `count` frames, checks that their stamps stand on the frame clock, then
// hands the stopped stage and the stamps to `check` while the source still lives.
void checkStage(std::unique_ptr<FrameSource> source, std::size_t count,
                const std::function<void(const VideoStage&, const std::vector<nanoseconds>&)>& check) {
    std::mutex mutex;
    std::vector<nanoseconds> stamps;
    VideoStage::Callbacks callbacks;
    callbacks.wantsFrames = [] { return true; };
    callbacks.onFrame = [&](SourceFrame frame) {
        std::lock_guard lock(mutex);
        stamps.push_back(frame.hostTime);
    };
    callbacks.onStreamFailure = [](const Error&) {};
    VideoStage stage(QStringLiteral("test.video"), std::move(source), 50, std::move(callbacks));
    stage.startClock();
    EXPECT_TRUE(test::waitUntil([&] {
        std::lock_guard lock(mutex);
        return stamps.size() >= count;
    }, seconds(30)));
    stage.stopClock();
    std::lock_guard lock(mutex);
    // On the frame clock: whole frames apart, always later.
    for (std::size_t i = 1; i < stamps.size(); ++i) {
        EXPECT_GT(stamps[i], stamps[i - 1]);
        EXPECT_EQ((stamps[i] - stamps[0]).count() % 20'000'000, 0) << i;
    }
    check(stage, stamps);
}

TEST(RecordingClocksTest, FramesAreStampedWithTheirTickHoweverLateTheGrab) {
    checkStage(std::make_unique<StallingSource>(), 12, [](const VideoStage& stage, const std::vector<nanoseconds>&) {
        // The stall passed over ticks rather than bunching frames after it.
        EXPECT_GE(stage.counters().skippedTicks, 2);
    });
}

// A screen whose server reads the picture 6 ms after it was asked for, as a busy X
// server does.
class LaggingSource final : public FrameSource {
public:
    static constexpr milliseconds kLag{6};
    QSize frameSize() const override { return {16, 16}; }
    Result<SourceFrame> grab() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        const nanoseconds now = seconds(ts.tv_sec) + nanoseconds(ts.tv_nsec);
        {
            std::lock_guard lock(mutex);
            asked.push_back(now);
        }
        QImage image(frameSize(), QImage::Format_RGB32);
        image.fill(Qt::black);
        return SourceFrame{image, now + kLag, 0};
    }
    std::optional<Error> streamFailure() override { return std::nullopt; }

    std::mutex mutex;
    std::vector<nanoseconds> asked;
};

TEST(RecordingClocksTest, TheFrameClockWakesAheadSoPicturesAreTakenAtTheirTicks) {
    auto source = std::make_unique<LaggingSource>();
    LaggingSource* lagging = source.get();
    checkStage(std::move(source), 80, [&](const VideoStage& stage, const std::vector<nanoseconds>& stamps) {
        // At least the server's lag (a late wake-up adds to it), at most half a frame.
        EXPECT_GE(stage.lead(), LaggingSource::kLag - milliseconds(1));
        EXPECT_LE(stage.lead(), milliseconds(10));
        // The last grabs were asked for before their ticks came.
        std::lock_guard lock(lagging->mutex);
        const std::size_t n = std::min(stamps.size(), lagging->asked.size());
        ASSERT_GE(n, 20u);
        int early = 0;
        for (std::size_t i = n - 20; i < n; ++i)
            early += lagging->asked[i] < stamps[i];
        EXPECT_GE(early, 5);
    });
}

TEST(RecordingClocksTest, AudioClockCountsSamplesAndReanchorsOnRealGaps) {
    pulse::ContinuousAudioClock clock(48000);
    const nanoseconds start = seconds(100);
    // 20 ms buffers measured with a few milliseconds of jitter: times follow the count.
    EXPECT_EQ(clock.place(start, 960), start);
    EXPECT_EQ(clock.place(start + milliseconds(23), 960), start + milliseconds(20));
    EXPECT_EQ(clock.place(start + milliseconds(37), 960), start + milliseconds(40));
    // One reading 30 ms late (a busy machine) moves nothing.
    EXPECT_EQ(clock.place(start + milliseconds(90), 960), start + milliseconds(60));
    EXPECT_EQ(clock.place(start + milliseconds(81), 960), start + milliseconds(80));
    EXPECT_EQ(clock.reanchorCount(), 0);
    // The stream lost 150 ms: the measurement wins at once, and counting starts there.
    EXPECT_EQ(clock.place(start + milliseconds(250), 960), start + milliseconds(250));
    EXPECT_EQ(clock.place(start + milliseconds(271), 960), start + milliseconds(270));
    EXPECT_EQ(clock.reanchorCount(), 1);
}

TEST(RecordingClocksTest, AudioClockTakesTheFirstMeasurementOverAGuess) {
    pulse::ContinuousAudioClock clock(48000);
    const nanoseconds start = seconds(100);
    // No timing from the stream yet: the read time stands in, 30 ms too late.
    EXPECT_EQ(clock.placeUnmeasured(start + milliseconds(30), 960), start + milliseconds(30));
    EXPECT_EQ(clock.placeUnmeasured(start + milliseconds(52), 960), start + milliseconds(50));
    // The first real measurement moves the count at once, without waiting for it to last.
    EXPECT_EQ(clock.place(start + milliseconds(40), 960), start + milliseconds(40));
    EXPECT_EQ(clock.place(start + milliseconds(61), 960), start + milliseconds(60));
}

TEST(RecordingClocksTest, AudioClockKeepsADriftingSourceWithinTheTolerance) {
    // A sound card whose clock runs 0.5 % slow against the system's.
    pulse::ContinuousAudioClock clock(48000);
    const nanoseconds start = seconds(100);
    nanoseconds worst{0};
    for (int i = 0; i < 3000; ++i) {
        const nanoseconds measured = start + nanoseconds(std::int64_t(i) * 20'100'000);
        const nanoseconds placed = clock.place(measured, 960);
        worst = std::max(worst, nanoseconds(std::abs((placed - measured).count())));
    }
    // Bounded by the tolerance and the time it waits before believing the drift.
    EXPECT_LE(worst, milliseconds(21));
    EXPECT_GE(clock.reanchorCount(), 10);
}

QByteArray floats(const std::vector<float>& values) {
    QByteArray bytes(qsizetype(values.size() * sizeof(float)), Qt::Uninitialized);
    std::memcpy(bytes.data(), values.data(), std::size_t(bytes.size()));
    return bytes;
}

TEST(RecordingClocksTest, LevelsAreFiveTimesTheRootMeanSquareCappedAtOne) {
    EXPECT_FLOAT_EQ(*audioLevel(floats({0.1f, -0.1f, 0.1f, -0.1f}), LevelSampleFormat::float32), 0.5f);
    EXPECT_FLOAT_EQ(*audioLevel(floats({0.5f, -0.5f}), LevelSampleFormat::float32), 1.0f);
    const std::int16_t quiet[] = {0, 0, 0, 0};
    EXPECT_FLOAT_EQ(*audioLevel(QByteArray(reinterpret_cast<const char*>(quiet), sizeof quiet), LevelSampleFormat::int16), 0.0f);
    EXPECT_EQ(audioLevel(QByteArray(), LevelSampleFormat::float32), std::nullopt);
}

TEST(RecordingClocksTest, RecordedLevelIsTheLouderFreshSource) {
    test::ManualClock clock;
    AudioLevelMeter meter(clock);
    EXPECT_FLOAT_EQ(meter.publish(AudioSource::system, 0.3f), 0.3f);
    EXPECT_FLOAT_EQ(meter.publish(AudioSource::microphone, 0.2f), 0.3f);
    clock.advance(milliseconds(100));
    EXPECT_FLOAT_EQ(meter.publish(AudioSource::microphone, 0.25f), 0.3f);
    // The system level is now 0.19 s old and no longer counts.
    clock.advance(milliseconds(90));
    EXPECT_FLOAT_EQ(meter.publish(AudioSource::microphone, 0.1f), 0.1f);
    EXPECT_FLOAT_EQ(meter.publish(AudioSource::system, 7.0f), 1.0f); // clamped
}

} // namespace
