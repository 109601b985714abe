#pragma once

#include "platform/FrameSource.h"
#include "recording/StageThread.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vesk {

// The video stage of a recording ("recording.video"): a frame clock that wakes at the
// absolute deadlines of the frame rate (clock_nanosleep on CLOCK_MONOTONIC), grabs a
// frame from the source and hands it to the sample path stamped with its tick's
// deadline, all on one thread. A picture is taken some time after the clock wakes (the
// wake-up comes late on a busy machine, the server reads the screen when it gets to the
// request); stamped with its tick, it would stand early in the movie by that much, ahead
// of the sound of its instant. The clock therefore wakes ahead of its deadlines by the
// lag its grabs have shown (at most half a frame), so that pictures are taken at their
// ticks. Work posted to the stage runs between ticks, or at once while the clock is
// stopped.
class VideoStage final : public SerialStage {
public:
    struct Callbacks {
        // Whether a grab is wanted now (not while paused or before the start finished).
        std::function<bool()> wantsFrames;
        std::function<void(SourceFrame)> onFrame;
        // Once, when the source can go on no longer.
        std::function<void(const Error&)> onStreamFailure;
    };

    struct Counters {
        std::int64_t ticks = 0;
        std::int64_t skippedTicks = 0; // passed over after a late tick
        std::int64_t noFreeBuffer = 0; // every buffer still downstream: frame dropped
        std::int64_t grabFailures = 0;
    };

    VideoStage(QString label, std::unique_ptr<FrameSource> source, int fps, Callbacks callbacks);
    ~VideoStage() override;
    VideoStage(const VideoStage&) = delete;
    VideoStage& operator=(const VideoStage&) = delete;

    const QString& label() const override { return m_label; }
    void postControl(std::function<void()> task) override;

    // Starts the frame clock: the first grab now, then one per 1/fps.
    void startClock();
    // No grab after this returns' next tick; the thread stays for posted work.
    void stopClock();

    Counters counters() const;
    // How far ahead of its deadlines the clock wakes now.
    std::chrono::nanoseconds lead() const;

private:
    void run();
    void runTasks(std::unique_lock<std::mutex>& lock);
    void tick(std::chrono::nanoseconds due);
    void followGrabLag(std::chrono::nanoseconds lag);

    QString m_label;
    std::unique_ptr<FrameSource> m_source;
    int m_fps;
    Callbacks m_callbacks;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_clockRunning = false;
    bool m_clockStarted = false;
    bool m_stopping = false;
    bool m_failed = false;
    Counters m_counters;
    // Stage thread only, read under the mutex by lead().
    std::chrono::nanoseconds m_lead{0};
    std::thread m_thread;
};

} // namespace vesk
