#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vesk {

// A stage of the recording pipeline that runs work items one after the other on a
// thread of its own, in the order they were posted.
class SerialStage {
public:
    virtual ~SerialStage() = default;
    virtual const QString& label() const = 0;
    // Queues `task` behind everything posted before it, whatever the queue's bound.
    // Used for the markers that tell when the stage has run what it had.
    virtual void postControl(std::function<void()> task) = 0;
};

// A named thread with a bounded queue of work: samples wait on a condition variable
// (never sleep-and-poll); a producer that finds the queue full has its sample dropped,
// since a real-time source cannot wait.
class StageThread final : public SerialStage {
public:
    // `label` names the thread (the system keeps its first 15 characters).
    StageThread(QString label, std::size_t capacity);
    // Ends the thread; work still queued is dropped.
    ~StageThread() override;
    StageThread(const StageThread&) = delete;
    StageThread& operator=(const StageThread&) = delete;

    const QString& label() const override { return m_label; }
    // False, and nothing queued, when the queue is full or the stage has ended.
    bool post(std::function<void()> task);
    void postControl(std::function<void()> task) override;

    // Work items dropped because the queue was full.
    std::size_t droppedCount() const;

private:
    void run();

    QString m_label;
    std::size_t m_capacity;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    std::size_t m_dropped = 0;
    bool m_stopping = false;
    std::thread m_thread;
};

// Gives the calling thread a name the system shows (top, gdb), cut to 15 characters.
void nameCurrentThread(const QString& label);

} // namespace vesk
