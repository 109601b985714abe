#pragma once

#include "recording/RecordingPorts.h"

#include <QSize>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// Stand-ins for the devices this machine lacks, behind the recorder's own ports.
namespace vesk::test {

// A camera that draws its frames: the number of each frame as the counter client's
// blocks (CounterPattern reads it back), at `size` and `fps`, stamped on
// CLOCK_MONOTONIC on a thread of its own. `delivers` false: it starts and never sends a
// frame, as a camera that refuses to stream.
class DrawnCamera final : public CameraPort {
public:
    struct Options {
        QSize size{640, 480};
        int fps = 30;
        bool delivers = true;
    };
    explicit DrawnCamera(Options options) : m_options(options) {}
    ~DrawnCamera() override { stop(); }

    bool start(const std::optional<QString>& deviceId, FrameCallback onFrame) override;
    void stop() override;
    // As a camera pulled out: the end of the frames is announced and none follows.
    void unplug();

    int starts() const { return m_starts.load(); }
    bool running() const { return m_running.load(); }
    // The number of the last frame sent.
    int lastFrame() const { return m_frame.load(); }

    // The frame numbered `n`, as sent.
    static QImage draw(QSize size, int n);

private:
    void run();

    Options m_options;
    FrameCallback m_onFrame;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    bool m_unplugged = false;
    std::thread m_thread;
    std::atomic<int> m_starts{0};
    std::atomic<bool> m_running{false};
    std::atomic<int> m_frame{-1};
};

// A camera fed by a real producer: ffmpeg's moving test picture at 1280 × 720, 30 fps,
// as packed YUYV through a pipe, converted by the V4L2 backend's own converter and
// stamped on CLOCK_MONOTONIC when read, as a driver without its own clock would.
class PipeCamera final : public CameraPort {
public:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 720;
    ~PipeCamera() override { stop(); }

    bool start(const std::optional<QString>& deviceId, FrameCallback onFrame) override;
    void stop() override;
    int starts() const { return m_starts.load(); }
    bool running() const { return m_pid > 0; }

private:
    void run(FrameCallback onFrame);

    int m_pid = -1;
    int m_pipe = -1;
    std::thread m_thread;
    std::atomic<int> m_starts{0};
};

// A microphone whose stream never becomes ready: its start answers yes and no sound
// ever comes.
class SilentMicrophone final : public MicrophonePort {
public:
    bool start(const std::optional<QString>&, BufferCallback) override {
        ++m_starts;
        return true;
    }
    void stop() override { ++m_stops; }
    int starts() const { return m_starts.load(); }
    int stops() const { return m_stops.load(); }

private:
    std::atomic<int> m_starts{0};
    std::atomic<int> m_stops{0};
};

} // namespace vesk::test
