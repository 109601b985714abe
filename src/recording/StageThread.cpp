/*
 * Runs posted tasks in order on one worker thread. Both post calls append to a queue under the
 * mutex and wake run, which swaps the whole queue out and executes it unlocked. Destruction clears
 * what is still queued, but a batch already taken out runs to its end before the join returns.
 */
#include "recording/StageThread.h"

#include <pthread.h>

namespace vesk {

void nameCurrentThread(const QString& label) {
    // Linux refuses a name of more than 15 bytes plus terminator instead of shortening it, so the
    // cut has to happen here.
    const QByteArray name = label.toLatin1().left(15);
    pthread_setname_np(pthread_self(), name.constData());
}

StageThread::StageThread(QString label, std::size_t capacity) : m_label(std::move(label)), m_capacity(capacity) {
    m_thread = std::thread([this] { run(); });
}

StageThread::~StageThread() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    m_thread.join();
}

bool StageThread::post(std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return false;
        // The bound counts waiting tasks, control tasks among them, but not the batch that run has
        // already taken out.
        if (m_queue.size() >= m_capacity) {
            ++m_dropped;
            return false;
        }
        m_queue.push_back(std::move(task));
    }
    m_wake.notify_one();
    return true;
}

void StageThread::postControl(std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_queue.push_back(std::move(task));
    }
    m_wake.notify_one();
}

std::size_t StageThread::droppedCount() const {
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

void StageThread::run() {
    nameCurrentThread(m_label);
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
        if (m_stopping)
            return;
        // Take everything queued and run it outside the lock, so producers never wait
        // for the work.
        std::deque<std::function<void()>> batch;
        batch.swap(m_queue);
        lock.unlock();
        for (auto& task : batch)
            task();
        lock.lock();
    }
}

} // namespace vesk
