#pragma once

#include "foundation/Error.h"

#include <QImage>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

struct pw_thread_loop;
struct pw_context;
struct pw_core;
struct pw_stream;
struct pw_registry;
struct spa_pod;

namespace vesk {

// The video of one PipeWire node, read on PipeWire's own thread through a remote the
// desktop portal opened for us: BGRx or BGRA pictures in shared memory (MemFd or MemPtr;
// there is no GPU path here), the newest one kept. The stream ends when its node goes.
// The loop, the context, the core, the stream and the registry are each released in
// order by the destructor.
class PipeWireStream {
public:
    struct Frame {
        QImage image;                          // Format_RGB32, a copy of the buffer
        std::chrono::nanoseconds hostTime{0};  // CLOCK_MONOTONIC
        std::uint64_t sequence = 0;            // counts the pictures received
        bool corrupted = false;                // the producer flagged the buffer
    };

    // Connects to `nodeId` through the remote `fd` (taken over). Fails when PipeWire
    // cannot be reached; the format is agreed later (see waitForFirstFrame).
    static Result<std::unique_ptr<PipeWireStream>> connect(int fd, std::uint32_t nodeId, int fps);
    ~PipeWireStream();
    PipeWireStream(const PipeWireStream&) = delete;
    PipeWireStream& operator=(const PipeWireStream&) = delete;

    // Waits until the first picture came (its size then known) or the stream failed.
    Result<QSize> waitForFirstFrame(std::chrono::milliseconds limit);
    // The newest picture; nothing before the first.
    std::optional<Frame> newest() const;
    // The newest picture once one newer than `sequence` has come, within `limit`; the
    // newest there is otherwise.
    std::optional<Frame> newerThan(std::uint64_t sequence, std::chrono::milliseconds limit) const;
    // Why the stream ended (node removed, session closed, a format we did not ask for);
    // nothing while it runs.
    std::optional<QString> ended() const;

private:
    PipeWireStream() = default;
    static void onProcess(void* self);
    static void onParamChanged(void* self, std::uint32_t id, const spa_pod* param);
    static void onStateChanged(void* self, int oldState, int state, const char* error);
    static void onCoreError(void* self, std::uint32_t id, int seq, int res, const char* message);
    static void onGlobalRemoved(void* self, std::uint32_t id);
    void end(const QString& why);

    pw_thread_loop* m_loop = nullptr;
    pw_context* m_context = nullptr;
    pw_core* m_core = nullptr;
    pw_stream* m_stream = nullptr;
    pw_registry* m_registry = nullptr; // tells when the node goes
    std::uint32_t m_nodeId = 0;
    struct Listeners;
    std::unique_ptr<Listeners> m_listeners;

    // PipeWire's thread writes, the recording reads.
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::optional<Frame> m_newest;
    std::optional<QString> m_ended;
    QSize m_size;
    std::uint32_t m_format = 0;
    std::uint64_t m_sequence = 0;
};

} // namespace vesk
