/*
 * Receives a screen cast from PipeWire and keeps its newest picture for other threads to fetch.
 * connect() builds the PipeWire objects and registers the callbacks, which run on the loop's
 * thread: onParamChanged() fixes the size, onProcess() turns buffers into frames, and the other
 * three report through end() that the stream is over. Both sides meet in m_newest and m_ended,
 * guarded by m_lock, with m_changed waking the waiting readers. The loop's own lock is a separate
 * one and guards the PipeWire objects while connect() sets them up.
 */
#include "platform/portal/PipeWireStream.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <QString>

#include <cstring>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace vesk {

namespace {

std::chrono::nanoseconds pipeWireClockNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

Error pipeWireError(const QString& what) { return Error(QStringLiteral("vesk.pipewire"), 1, what); }

} // namespace

// PipeWire keeps pointers to these hooks and event tables, so they must stay at one address as
// long as the objects they are registered with. They are freed after the destructor's body has
// destroyed those objects.
struct PipeWireStream::Listeners {
    spa_hook core{};
    spa_hook stream{};
    spa_hook registry{};
    pw_core_events coreEvents{};
    pw_registry_events registryEvents{};
    pw_stream_events streamEvents{};
};

Result<std::unique_ptr<PipeWireStream>> PipeWireStream::connect(int fd, std::uint32_t nodeId, int fps) {
    static const bool initialised = [] {
        pw_init(nullptr, nullptr);
        return true;
    }();
    (void)initialised;
    std::unique_ptr<PipeWireStream> s(new PipeWireStream());
    s->m_listeners = std::make_unique<Listeners>();
    s->m_loop = pw_thread_loop_new("vesk-screencast", nullptr);
    // fd belongs to this function from the call on, so the failures before pw_context_connect_fd()
    // have to close it themselves.
    if (!s->m_loop) {
        ::close(fd);
        return fail(pipeWireError(QStringLiteral("no PipeWire loop")));
    }
    s->m_context = pw_context_new(pw_thread_loop_get_loop(s->m_loop), nullptr, 0);
    if (!s->m_context || pw_thread_loop_start(s->m_loop) < 0) {
        ::close(fd);
        return fail(pipeWireError(QStringLiteral("no PipeWire context")));
    }
    // The loop thread already runs. Holding its lock keeps callbacks from firing between the
    // creation of an object and the registration of its listener.
    pw_thread_loop_lock(s->m_loop);
    // The core takes the descriptor over, also when it fails.
    s->m_core = pw_context_connect_fd(s->m_context, fd, nullptr, 0);
    if (!s->m_core) {
        // Returning destroys s, and its destructor waits for the loop thread to stop; with the
        // lock still held that thread could not finish.
        pw_thread_loop_unlock(s->m_loop);
        return fail(pipeWireError(QStringLiteral("cannot connect to PipeWire through the portal's remote")));
    }
    s->m_listeners->coreEvents.version = PW_VERSION_CORE_EVENTS;
    s->m_listeners->coreEvents.error = [](void* self, uint32_t id, int seq, int res, const char* message) {
        onCoreError(self, id, seq, res, message);
    };
    pw_core_add_listener(s->m_core, &s->m_listeners->core, &s->m_listeners->coreEvents, s.get());
    // The node going away (the desktop ended the cast, its portal backend quit) is the end
    // of the stream: the stream itself would only fall back to paused and wait.
    s->m_nodeId = nodeId;
    s->m_registry = pw_core_get_registry(s->m_core, PW_VERSION_REGISTRY, 0);
    if (s->m_registry) {
        s->m_listeners->registryEvents.version = PW_VERSION_REGISTRY_EVENTS;
        s->m_listeners->registryEvents.global_remove = [](void* self, uint32_t id) { onGlobalRemoved(self, id); };
        pw_registry_add_listener(s->m_registry, &s->m_listeners->registry, &s->m_listeners->registryEvents, s.get());
    }

    s->m_stream = pw_stream_new(s->m_core, "Vesk screen recording",
                                pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                  PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    if (!s->m_stream) {
        pw_thread_loop_unlock(s->m_loop);
        return fail(pipeWireError(QStringLiteral("cannot create the PipeWire stream")));
    }
    auto& events = s->m_listeners->streamEvents;
    events.version = PW_VERSION_STREAM_EVENTS;
    events.process = &PipeWireStream::onProcess;
    events.param_changed = [](void* self, uint32_t id, const spa_pod* param) { onParamChanged(self, id, param); };
    events.state_changed = [](void* self, pw_stream_state old, pw_stream_state state, const char* error) {
        onStateChanged(self, int(old), int(state), error);
    };
    pw_stream_add_listener(s->m_stream, &s->m_listeners->stream, &events, s.get());

    // The offer is built in this stack buffer, which has to last until pw_stream_connect() has
    // taken it. In a choice the first value is the default, hence BGRx twice. fps is only the
    // preferred rate: 60 becomes 60/1, and other rates up to 1000/1 can be agreed on.
    std::uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    spa_rectangle defaultSize = SPA_RECTANGLE(1920, 1080), minSize = SPA_RECTANGLE(1, 1), maxSize = SPA_RECTANGLE(16384, 16384);
    spa_fraction defaultRate = SPA_FRACTION(std::uint32_t(fps), 1), minRate = SPA_FRACTION(0, 1), maxRate = SPA_FRACTION(1000, 1);
    const spa_pod* params[1];
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(3, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA), SPA_FORMAT_VIDEO_size,
        SPA_POD_CHOICE_RANGE_Rectangle(&defaultSize, &minSize, &maxSize), SPA_FORMAT_VIDEO_framerate,
        SPA_POD_CHOICE_RANGE_Fraction(&defaultRate, &minRate, &maxRate)));
    // MAP_BUFFERS has the stream map MemFd memory, so that onProcess() finds a pointer in
    // data.data. Success does not mean that a format is agreed yet; a failure is a negated errno
    // value.
    const int connected = pw_stream_connect(s->m_stream, PW_DIRECTION_INPUT, nodeId,
                                            pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
    pw_thread_loop_unlock(s->m_loop);
    if (connected < 0)
        return fail(pipeWireError(QStringLiteral("cannot connect the PipeWire stream: ") + QString::fromLocal8Bit(strerror(-connected))));
    return s;
}

// Also cleans up after a connect() that gave up halfway, as each pointer is tested. Stopping the
// loop joins its thread, so no callback runs there during the rest. Objects then go before those
// they were made from, and the loop last, because the context uses it.
PipeWireStream::~PipeWireStream() {
    if (m_loop)
        pw_thread_loop_stop(m_loop);
    if (m_stream)
        pw_stream_destroy(m_stream);
    if (m_registry)
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(m_registry));
    if (m_core)
        pw_core_disconnect(m_core);
    if (m_context)
        pw_context_destroy(m_context);
    if (m_loop)
        pw_thread_loop_destroy(m_loop);
}

// The first reason stays: an error followed by the closing of the stream still reads as the error.
void PipeWireStream::end(const QString& why) {
    std::lock_guard lock(m_lock);
    if (!m_ended)
        m_ended = why;
    m_changed.notify_all();
}

void PipeWireStream::onCoreError(void* self, std::uint32_t id, int, int res, const char* message) {
    auto* s = static_cast<PipeWireStream*>(self);
    // Errors on other objects do not end the stream here unless they carry -EPIPE, the sign of a
    // broken connection.
    if (id == PW_ID_CORE || res == -EPIPE)
        s->end(QStringLiteral("PipeWire: ") + QString::fromUtf8(message ? message : "connection lost"));
}

void PipeWireStream::onGlobalRemoved(void* self, std::uint32_t id) {
    auto* s = static_cast<PipeWireStream*>(self);
    if (id == s->m_nodeId)
        s->end(QStringLiteral("the screen cast's PipeWire node was removed"));
}

void PipeWireStream::onStateChanged(void* self, int, int state, const char* error) {
    auto* s = static_cast<PipeWireStream*>(self);
    if (state == PW_STREAM_STATE_ERROR)
        s->end(QStringLiteral("PipeWire stream error: ") + QString::fromUtf8(error ? error : "unknown"));
    else if (state == PW_STREAM_STATE_UNCONNECTED)
        s->end(QStringLiteral("the screen cast stream was closed"));
}

void PipeWireStream::onParamChanged(void* self, std::uint32_t id, const spa_pod* param) {
    auto* s = static_cast<PipeWireStream*>(self);
    if (!param || id != SPA_PARAM_Format)
        return;
    std::uint32_t mediaType = 0, mediaSubtype = 0;
    spa_video_info_raw info{};
    // Sizes below 1 are refused as well, so height - 1 in onProcess() cannot turn negative.
    if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video ||
        mediaSubtype != SPA_MEDIA_SUBTYPE_raw || spa_format_video_raw_parse(param, &info) < 0 ||
        (info.format != SPA_VIDEO_FORMAT_BGRx && info.format != SPA_VIDEO_FORMAT_BGRA) || info.size.width < 1 ||
        info.size.height < 1) {
        // Only what we asked for is read; anything else would be misread as pixels.
        s->end(QStringLiteral("the screen cast offered a video format other than BGRx or BGRA"));
        return;
    }
    {
        std::lock_guard lock(s->m_lock);
        s->m_size = QSize(int(info.size.width), int(info.size.height));
        s->m_format = info.format;
    }
    // Answers the agreed format with what the buffers should be: MemFd or MemPtr, the two kinds
    // onProcess() reads, with a header from which it takes the time stamp and the corrupted flag.
    std::uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod* params[2];
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(&b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
                                                                       SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
                                                                       SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
    pw_stream_update_params(s->m_stream, params, 2);
}

void PipeWireStream::onProcess(void* self) {
    auto* s = static_cast<PipeWireStream*>(self);
    // Only the newest buffer matters; older ones go straight back.
    pw_buffer* newest = nullptr;
    // With three buffers waiting, the first two are queued back unread and the third is kept. A
    // dequeued buffer has to be queued again, or the stream runs out of them.
    while (pw_buffer* next = pw_stream_dequeue_buffer(s->m_stream)) {
        if (newest)
            pw_stream_queue_buffer(s->m_stream, newest);
        newest = next;
    }
    if (!newest)
        return;
    const auto now = pipeWireClockNow();
    spa_buffer* buffer = newest->buffer;
    Frame frame;
    auto* header = static_cast<spa_meta_header*>(spa_buffer_find_meta_data(buffer, SPA_META_Header, sizeof(spa_meta_header)));
    frame.corrupted = header && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED);
    // The producer's time when it is on our clock (within a second of now), else now.
    frame.hostTime = now;
    // With now at 100 s, a pts of 99.98 s is used, while 5 s (too old) and 100.01 s (in the
    // future) leave the time at now.
    if (header && header->pts > 0) {
        const auto pts = std::chrono::nanoseconds(header->pts);
        if (pts <= now && now - pts < std::chrono::seconds(1))
            frame.hostTime = pts;
    }
    QSize size;
    {
        std::lock_guard lock(s->m_lock);
        size = s->m_size;
    }
    const spa_data& data = buffer->datas[0];
    const bool hasPicture = buffer->n_datas >= 1 && data.data && data.chunk && data.chunk->size > 0 && size.isValid() &&
                            (data.type == SPA_DATA_MemFd || data.type == SPA_DATA_MemPtr);
    if (hasPicture) {
        // Without a stride the rows count as unpadded, 1920 * 4 = 7680 bytes for a width of 1920.
        // The last row needs no padding: 1920 x 1080 with a stride of 7744 and offset 0 needs 7744
        // * 1079 + 7680 = 8363456 bytes. A layout that does not fit marks the frame corrupted and
        // is not read.
        const int stride = data.chunk->stride > 0 ? data.chunk->stride : size.width() * 4;
        const std::uint64_t needed = std::uint64_t(data.chunk->offset) + std::uint64_t(stride) * std::uint64_t(size.height() - 1) +
                                     std::uint64_t(size.width()) * 4;
        if (stride >= size.width() * 4 && needed <= data.maxsize) {
            // copy() detaches the picture from PipeWire's memory, which the producer may overwrite
            // once the buffer is queued back below.
            const auto* bytes = static_cast<const uchar*>(data.data) + data.chunk->offset;
            // BGRx and BGRA are Qt's 32-bit RGB in memory on a little-endian machine.
            frame.image = QImage(bytes, size.width(), size.height(), stride, QImage::Format_RGB32).copy();
        } else {
            frame.corrupted = true;
        }
    }
    pw_stream_queue_buffer(s->m_stream, newest);
    if (frame.image.isNull() && !frame.corrupted)
        return; // a buffer without a picture (only metadata changed)
    std::lock_guard lock(s->m_lock);
    // Corrupted frames count too. One without a picture repeats the picture before it; if there
    // was none yet, its image stays null.
    frame.sequence = ++s->m_sequence;
    if (frame.image.isNull() && s->m_newest)
        frame.image = s->m_newest->image;
    s->m_newest = std::move(frame);
    s->m_changed.notify_all();
}

Result<QSize> PipeWireStream::waitForFirstFrame(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_lock);
    // The image is tested as well, since a corrupted frame before the first picture is stored
    // without one. An end takes precedence: a stream that ended after its first picture still
    // fails.
    m_changed.wait_for(lock, limit, [&] { return (m_newest && !m_newest->image.isNull()) || m_ended; });
    if (m_ended)
        return fail(pipeWireError(*m_ended));
    if (!m_newest || m_newest->image.isNull())
        return fail(pipeWireError(QStringLiteral("the screen cast sent no picture")));
    return m_newest->image.size();
}

std::optional<PipeWireStream::Frame> PipeWireStream::newest() const {
    std::lock_guard lock(m_lock);
    return m_newest;
}

// Sequences start at 1, so 0 waits for the first frame. With 7 the newest, asking for newer than 5
// returns 7 at once, and newer than 7 waits. After a time-out or an end the result may be the old
// frame or none, so the caller has to compare the sequence.
std::optional<PipeWireStream::Frame> PipeWireStream::newerThan(std::uint64_t sequence, std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_lock);
    m_changed.wait_for(lock, limit, [&] { return (m_newest && m_newest->sequence != sequence) || m_ended; });
    return m_newest;
}

std::optional<QString> PipeWireStream::ended() const {
    std::lock_guard lock(m_lock);
    return m_ended;
}

} // namespace vesk
