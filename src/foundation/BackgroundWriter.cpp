/*
 * A mailbox with room for one job, emptied by one thread. submit() fills m_waiting, and run()
 * moves the job out, runs it with the mutex released and posts the outcome to the context's event
 * loop. m_mutex guards the slot and both flags; m_changed wakes the worker for new jobs and
 * flush() for finished ones.
 */
#include "foundation/BackgroundWriter.h"

namespace vesk {

// m_thread is the last member declared, so the mutex, slot and flags exist before run() first
// touches them.
BackgroundWriter::BackgroundWriter(QObject* context)
    : m_context(context), m_thread([this](std::stop_token stop) { run(stop); }) {}

BackgroundWriter::~BackgroundWriter() {
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    flush();
    m_thread.request_stop();
    m_changed.notify_all();
    m_thread.join();
}

void BackgroundWriter::submit(Write write, Done done) {
    {
        std::lock_guard lock(m_mutex);
        m_waiting = Job{std::move(write), std::move(done)};
    }
    m_changed.notify_all();
}

void BackgroundWriter::cancelWaiting() {
    std::lock_guard lock(m_mutex);
    m_waiting.reset();
}

void BackgroundWriter::flush() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_waiting && !m_running; });
}

void BackgroundWriter::run(std::stop_token stop) {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, stop, [this] { return m_waiting.has_value(); });
        if (!m_waiting)
            return; // stopped
        Job job = std::move(*m_waiting);
        m_waiting.reset();
        m_running = true;
        // Read under the lock before the write starts, so a job already running when destruction
        // begins still posts its outcome.
        const bool answer = !m_closing;
        lock.unlock();
        Result<void> result = job.write();
        if (job.done && answer) {
            QMetaObject::invokeMethod(
                m_context, [done = std::move(job.done), result = std::move(result)] { done(result); },
                Qt::QueuedConnection);
        }
        lock.lock();
        m_running = false;
        m_changed.notify_all();
    }
}

} // namespace vesk
