#include "recording/VideoStage.h"

#include "foundation/AppLogger.h"
#include "recording/FrameSchedule.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace vesk {
namespace {

std::chrono::nanoseconds monotonicNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

void sleepUntil(std::chrono::nanoseconds deadline) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(deadline.count() / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(deadline.count() % 1'000'000'000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

constexpr std::int64_t kLoggedGrabFailures = 3;

} // namespace

VideoStage::VideoStage(QString label, std::unique_ptr<FrameSource> source, int fps, Callbacks callbacks)
    : m_label(std::move(label)), m_source(std::move(source)), m_fps(fps), m_callbacks(std::move(callbacks)) {
    m_thread = std::thread([this] { run(); });
}

VideoStage::~VideoStage() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_clockRunning = false;
        m_tasks.clear();
    }
    m_wake.notify_all();
    m_thread.join();
}

void VideoStage::postControl(std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_all();
}

void VideoStage::startClock() {
    {
        std::lock_guard lock(m_mutex);
        if (m_clockStarted)
            return;
        m_clockStarted = true;
        m_clockRunning = true;
    }
    m_wake.notify_all();
}

void VideoStage::stopClock() {
    {
        std::lock_guard lock(m_mutex);
        m_clockRunning = false;
    }
    m_wake.notify_all();
}

VideoStage::Counters VideoStage::counters() const {
    std::lock_guard lock(m_mutex);
    return m_counters;
}

std::chrono::nanoseconds VideoStage::lead() const {
    std::lock_guard lock(m_mutex);
    return m_lead;
}

void VideoStage::runTasks(std::unique_lock<std::mutex>& lock) {
    while (!m_tasks.empty()) {
        std::deque<std::function<void()>> batch;
        batch.swap(m_tasks);
        lock.unlock();
        for (auto& task : batch)
            task();
        lock.lock();
    }
}

void VideoStage::run() {
    nameCurrentThread(m_label);
    std::unique_lock lock(m_mutex);
    // Wait for the start of the clock, serving posted work meanwhile.
    for (;;) {
        m_wake.wait(lock, [&] { return m_stopping || m_clockRunning || !m_tasks.empty(); });
        runTasks(lock);
        if (m_stopping)
            return;
        if (m_clockRunning)
            break;
    }
    const FrameSchedule schedule(monotonicNow(), m_fps);
    std::int64_t tick = 0;
    std::int64_t skipped = 0;
    while (m_clockRunning && !m_stopping) {
        const auto lead = m_lead;
        lock.unlock();
        sleepUntil(schedule.deadline(tick) - lead);
        lock.lock();
        runTasks(lock);
        if (!m_clockRunning || m_stopping)
            break;
        lock.unlock();
        // Woken late (a busy machine), the grab stands for the latest tick already due,
        // so a picture is never a whole frame older than the tick it is written at.
        const std::int64_t due = std::max(tick, schedule.latestDue(monotonicNow()));
        skipped += due - tick;
        this->tick(schedule.deadline(due));
        lock.lock();
        tick = schedule.next(due, monotonicNow(), skipped);
        m_counters.skippedTicks = skipped;
    }
    // The clock has stopped: only posted work from here on.
    for (;;) {
        runTasks(lock);
        if (m_stopping)
            return;
        m_wake.wait(lock, [&] { return m_stopping || !m_tasks.empty(); });
    }
}

// On the stage thread: a grab took its picture `lag` after its tick (before it, when
// negative). The lead moves an eighth of the way towards taking it on time, so a single
// late wake-up hardly moves it, and never beyond half a frame, where a picture would
// stand nearer the next tick than its own.
void VideoStage::followGrabLag(std::chrono::nanoseconds lag) {
    const std::chrono::nanoseconds limit(500'000'000 / std::max(1, m_fps));
    std::lock_guard lock(m_mutex);
    m_lead = std::clamp(m_lead + lag / 8, std::chrono::nanoseconds(0), limit);
}

// On the stage thread, without the lock. The frame is stamped with its tick rather than
// with the moment of the grab: the frames of the movie then stand exactly on the frame
// clock, however late the thread was woken.
void VideoStage::tick(std::chrono::nanoseconds due) {
    {
        std::lock_guard lock(m_mutex);
        ++m_counters.ticks;
        if (m_failed)
            return;
    }
    std::optional<Error> failure = m_source->streamFailure();
    if (!failure && m_callbacks.wantsFrames()) {
        auto frame = m_source->grab();
        if (frame) {
            if (frame->hostTime > std::chrono::nanoseconds(0))
                followGrabLag(frame->hostTime - due);
            frame->hostTime = due;
            m_callbacks.onFrame(std::move(*frame));
            return;
        }
        if (FrameSourceError::isNoFreeBuffer(frame.error())) {
            std::lock_guard lock(m_mutex);
            ++m_counters.noFreeBuffer;
            return;
        }
        failure = m_source->streamFailure();
        if (!failure) {
            std::int64_t failures = 0;
            {
                std::lock_guard lock(m_mutex);
                failures = ++m_counters.grabFailures;
            }
            if (failures <= kLoggedGrabFailures)
                AppLogger::log(QStringLiteral("[Recording] Screen grab failed: ") + frame.error().description, LogLevel::warning);
            return;
        }
    }
    if (failure) {
        {
            std::lock_guard lock(m_mutex);
            m_failed = true;
        }
        m_callbacks.onStreamFailure(*failure);
    }
}

} // namespace vesk
