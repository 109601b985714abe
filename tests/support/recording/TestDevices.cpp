/*
 * Feeds camera frames to a callback from a thread per camera, either drawn with the counter blocks
 * or read as raw video from an ffmpeg child. In both cameras start() calls stop() first, so an
 * earlier thread has ended before a new one begins. Pictures are stamped with the monotonic clock
 * once drawn or converted. stop() joins the thread, so no callback comes after it returns.
 */
#include "TestDevices.h"

#include "CounterPattern.h"

#include "platform/v4l2/V4l2FrameConverter.h"

#include <QPainter>

#include <csignal>
#include <ctime>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

extern char** environ;

namespace vesk::test {
namespace {

std::chrono::nanoseconds monotonicNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

} // namespace

QImage DrawnCamera::draw(QSize size, int n) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(counter::kBackground);
    QPainter painter(&image);
    for (int bit = 0; bit < counter::kBits; ++bit) {
        // Block 0 carries bit 15, so frame 5 has white blocks only at 13 and 15; from 65536 the
        // picture wraps, as just the low 16 bits are drawn.
        const bool one = (n >> (counter::kBits - 1 - bit)) & 1;
        painter.fillRect(counter::blockRect(bit), QColor::fromRgb(one ? counter::kBitOne : counter::kBitZero));
    }
    painter.fillRect(counter::barRect(size, n), QColor::fromRgb(counter::kBar));
    return image;
}

bool DrawnCamera::start(const std::optional<QString>&, FrameCallback onFrame) {
    stop();
    ++m_starts;
    m_onFrame = std::move(onFrame);
    // The flags need no lock here: stop() has joined the old thread and the new one does not exist
    // yet.
    m_stopping = false;
    m_unplugged = false;
    m_running = true;
    if (m_options.delivers)
        m_thread = std::thread([this] { run(); });
    return true;
}

void DrawnCamera::stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    m_running = false;
    // Cleared after the join, because run() may call it until then.
    m_onFrame = nullptr;
}

void DrawnCamera::unplug() {
    {
        std::lock_guard lock(m_mutex);
        m_unplugged = true;
    }
    m_wake.notify_all();
}

// Paced by waiting on the stop signal until the next frame is due.
void DrawnCamera::run() {
    const auto period = std::chrono::nanoseconds(1'000'000'000 / m_options.fps);
    auto due = std::chrono::steady_clock::now();
    for (int n = 0;; ++n) {
        QImage image = draw(m_options.size, n);
        m_onFrame(CameraFrame{std::move(image), monotonicNow()});
        m_frame = n;
        // The deadline moves on from the last deadline, not from now, so one slow frame does not
        // delay all later ones; at 30 fps the step is 33,333,333 ns.
        due += period;
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_until(lock, due, [this] { return m_stopping || m_unplugged; })) {
            // A stop wins over an unplug: the empty frame goes out only if no stop was asked for.
            if (m_unplugged && !m_stopping)
                m_onFrame(CameraFrame{});
            return;
        }
    }
}

bool PipeCamera::start(const std::optional<QString>&, FrameCallback onFrame) {
    stop();
    ++m_starts;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    const char* argv[] = {"ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                          "testsrc2=size=1280x720:rate=30", "-pix_fmt", "yuyv422", "-f", "rawvideo", "-", nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // With the parent's write end closed, the reader sees the end of the pipe when ffmpeg exits.
    if (spawned != 0) {
        ::close(fds[0]);
        return false;
    }
    m_pid = pid;
    m_pipe = fds[0];
    // Opening a real camera takes its time before the stream starts; so does ffmpeg's
    // start on a loaded machine, which is not what a test of the two-second rule means.
    pollfd ready{m_pipe, POLLIN, 0};
    ::poll(&ready, 1, 20000);
    m_thread = std::thread([this, onFrame = std::move(onFrame)] { run(onFrame); });
    return true;
}

void PipeCamera::stop() {
    if (m_pid <= 0)
        return;
    // The reader ends at the end of the pipe once the producer has gone.
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
    // Joined before the pipe is closed, because run() reads from m_pipe until it returns.
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_pipe);
    m_pid = -1;
    m_pipe = -1;
}

void PipeCamera::run(FrameCallback onFrame) {
    v4l2::V4l2FrameConverter converter;
    std::vector<std::uint8_t> frame(std::size_t(kWidth) * kHeight * 2);
    for (;;) {
        std::size_t filled = 0;
        // A read may return less than a frame, so pieces are gathered until all 1,843,200 bytes
        // are in; an incomplete last frame is dropped.
        while (filled < frame.size()) {
            const ssize_t got = ::read(m_pipe, frame.data() + filled, frame.size() - filled);
            if (got <= 0)
                return;
            filled += std::size_t(got);
        }
        QImage image = converter.convert(frame, v4l2::V4l2FrameConverter::Format::yuyv, QSize(kWidth, kHeight), kWidth * 2);
        onFrame(CameraFrame{std::move(image), monotonicNow()});
    }
}

} // namespace vesk::test
