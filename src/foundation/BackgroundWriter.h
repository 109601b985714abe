#pragma once

#include "foundation/Error.h"

#include <QObject>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace vesk {

// Runs the writes of one file on a thread of its own, for owners on the GUI thread that
// must not wait for the disk: under load one fsync has been seen to take half a second,
// and a file rewritten at every change costs that every time. One write runs at a time, in
// the order handed in, and only the newest state of the file is worth writing: a write that
// still waits when a newer one comes is dropped for it. The outcome of every write that ran
// comes back to `done` on the context's thread, as an event of its own.
//
// The context owns the writer (a member of it, so that the writer and its thread end
// before the context does). submit(), cancelWaiting() and flush() are for its thread.
class BackgroundWriter {
public:
    using Write = std::function<Result<void>()>;
    using Done = std::function<void(const Result<void>&)>;

    explicit BackgroundWriter(QObject* context);
    // Runs what waits (nothing handed in is lost), then ends the thread. The outcomes of
    // those last writes are no longer handed back.
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    void submit(Write write, Done done = {});
    // Drops the write that waits, if one does; the running one goes on.
    void cancelWaiting();
    // Blocks until every write handed in has run.
    void flush();

private:
    struct Job {
        Write write;
        Done done;
    };
    void run(std::stop_token stop);

    QObject* m_context;
    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::optional<Job> m_waiting;
    bool m_running = false;
    bool m_closing = false;
    std::jthread m_thread;
};

} // namespace vesk
