/*
 * Carries samples from each input's queue through its encoder into one shared packet queue, and
 * from there into the container. Input threads loop in WriterInput::run, whose packets pass
 * through sendAndDrain to pushPacket; the mux thread in runMux takes the queue in whole batches
 * and writes them. The queues are shared under WriterCore::mutex, while encoding and file writing
 * happen outside it. The trailer waits until finishing is set and every input has sent its null
 * packet; a failure or cancel changes the status and wakes the waiting threads instead.
 */
#include "media/WriterCore.h"

#include "media/MediaError.h"

namespace vesk::media {
namespace {
// Encoded packets may pile up this far when the file cannot keep up; then the encoders
// wait, their queues fill and the producers are told the inputs are not ready.
constexpr std::int64_t kMaxMuxQueueBytes = 64 * 1024 * 1024;
} // namespace

WriterCore::~WriterCore() = default;

void setTrackTitle(AVStream* stream, const QString& title) {
    if (title.isEmpty())
        return;
    const QByteArray text = title.toUtf8();
    av_dict_set(&stream->metadata, "title", text.constData(), 0);
    av_dict_set(&stream->metadata, "handler_name", text.constData(), 0);
}

// The status changes under the mutex, so a thread that has just tested its wait condition cannot
// miss the wake that follows. The end is not reported here: runMux sees the stop, leaves its loop
// and calls complete.
void WriterCore::failWith(Error failure) {
    {
        std::lock_guard lock(mutex);
        const auto s = currentStatus();
        if (s == MediaWriterStatus::failed || s == MediaWriterStatus::cancelled || s == MediaWriterStatus::completed)
            return;
        error = std::move(failure);
        status.store(static_cast<int>(MediaWriterStatus::failed));
    }
    inputWake.notify_all();
    inputSpace.notify_all();
    muxWake.notify_all();
    muxSpace.notify_all();
}

void WriterCore::cancel() {
    bool threadsRunning = false;
    {
        std::lock_guard lock(mutex);
        const auto s = currentStatus();
        if (s != MediaWriterStatus::unknown && s != MediaWriterStatus::writing)
            return;
        threadsRunning = s == MediaWriterStatus::writing;
        status.store(static_cast<int>(MediaWriterStatus::cancelled));
    }
    inputWake.notify_all();
    inputSpace.notify_all();
    muxWake.notify_all();
    muxSpace.notify_all();
    // Without threads nobody else would report the end.
    if (!threadsRunning)
        complete(MediaWriterStatus::cancelled);
}

bool WriterCore::pushPacket(EncodedPacket packet) {
    {
        std::unique_lock lock(mutex);
        // The limit is tested before the packet is added, so the queue may pass it by one packet:
        // at 67,108,863 bytes a packet of 1,000,000 still goes in, and the next one waits until
        // runMux empties the queue.
        muxSpace.wait(lock, [&] { return stopped() || muxQueueBytes < kMaxMuxQueueBytes; });
        if (stopped())
            return false;
        if (packet.packet) {
            muxQueueBytes += packet.packet->size;
            muxQueue.push_back(std::move(packet));
        } else {
            // The end marker is counted, not queued; runMux compares the count with the number of
            // inputs, so each input must send exactly one.
            ++streamsEnded;
        }
    }
    muxWake.notify_all();
    return true;
}

void WriterCore::threadEnded() {
    {
        std::lock_guard lock(mutex);
        --liveThreads;
    }
    doneWake.notify_all();
}

// Runs its body once, guarded by done, so runMux may call it again on its way out. A failed or
// cancelled status is never overwritten with completed. The callback is moved out and called
// without the mutex, since one that used the writer would otherwise lock it twice.
void WriterCore::complete(MediaWriterStatus finalStatus) {
    std::function<void()> callback;
    {
        std::lock_guard lock(mutex);
        if (done)
            return;
        done = true;
        if (finalStatus == MediaWriterStatus::completed && currentStatus() == MediaWriterStatus::writing)
            status.store(static_cast<int>(MediaWriterStatus::completed));
        callback = std::move(completion);
        completion = nullptr;
    }
    doneWake.notify_all();
    inputSpace.notify_all();
    if (callback)
        callback();
}

Error WriterCore::writeError(int ret, const QString& doing) const {
    if (const int err = sink->writeErrno())
        return avError(AVERROR(err), QStringLiteral("writing '%1'").arg(sink->name()));
    return avError(ret, doing);
}

Result<void> WriterCore::writeBatch(std::deque<EncodedPacket>& batch) {
    // Packet times count from the session start, so the end is made relative too. With an end 2 s
    // after the start and a 1/48000 time base the limit is 96000: a 1024-frame packet at 95232
    // stays, the next at 96256 is dropped.
    const std::int64_t end = sessionEndNs.load();
    for (EncodedPacket& item : batch) {
        AVStream* stream = format->streams[item.streamIndex];
        // Sound its encoder had already taken when the end was set: whole frames past
        // the end go; the one across it stays.
        if (end != INT64_MAX && stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && item.packet->pts != AV_NOPTS_VALUE &&
            item.packet->pts >= av_rescale_q(end - sessionStartNs.load(), AVRational{1, 1000000000}, item.timeBase))
            continue;
        // The muxer may have chosen its own time base when the header was written, so the
        // encoder's times are converted here.
        av_packet_rescale_ts(item.packet.get(), item.timeBase, stream->time_base);
        item.packet->stream_index = item.streamIndex;
        // Takes the packet's data over, also when it fails.
        if (const int ret = av_interleaved_write_frame(format.get(), item.packet.get()); ret < 0)
            return fail(writeError(ret, QStringLiteral("writing a packet to '%1'").arg(sink->name())));
    }
    // Whole fragments reach the file as soon as the muxer closes them.
    sink->flush();
    if (sink->writeErrno())
        return fail(writeError(0, {}));
    return {};
}

Result<void> WriterCore::finishContainer() {
    if (const int ret = av_write_trailer(format.get()); ret < 0)
        return fail(writeError(ret, QStringLiteral("finishing '%1'").arg(sink->name())));
    return sink->sync();
}

void WriterCore::runMux() {
    for (;;) {
        std::deque<EncodedPacket> batch;
        bool finalize = false;
        {
            std::unique_lock lock(mutex);
            muxWake.wait(lock, [&] {
                return stopped() || !muxQueue.empty() ||
                       (finishing && streamsEnded == static_cast<int>(inputs.size()));
            });
            if (stopped())
                break;
            // Not stopped and nothing queued means the finishing condition woke the wait. Testing
            // the queue first keeps the trailer behind the last packet.
            if (muxQueue.empty()) {
                finalize = true;
            } else {
                batch.swap(muxQueue);
                muxQueueBytes = 0;
            }
        }
        muxSpace.notify_all();
        if (finalize) {
            if (auto finished = finishContainer(); !finished)
                failWith(finished.error());
            else
                complete(MediaWriterStatus::completed);
            break;
        }
        if (auto written = writeBatch(batch); !written) {
            failWith(written.error());
            break;
        }
    }
    // Reports the end after a failure or cancel; after a successful finish done is already set and
    // this does nothing.
    complete(currentStatus());
}

void WriterInput::run() {
    for (;;) {
        QueuedSample sample;
        {
            std::unique_lock lock(m_core.mutex);
            m_core.inputWake.wait(lock, [&] { return m_core.stopped() || !queue.empty() || finished; });
            if (m_core.stopped())
                return;
            if (queue.empty())
                break;
            sample = std::move(queue.front());
            queue.pop_front();
            queuedBytes -= sample.bytes();
        }
        m_core.inputSpace.notify_all();
        if (auto encoded = encode(sample); !encoded) {
            m_core.failWith(encoded.error());
            return;
        }
        // sendAndDrain returns success when the writer stops while a packet waits, so a stop is
        // noticed here.
        if (m_core.stopped())
            return;
    }
    if (auto flushed = flush(); !flushed) {
        m_core.failWith(flushed.error());
        return;
    }
    // Sent only after the flush, or the trailer could be written before the encoder's last
    // packets.
    m_core.pushPacket(EncodedPacket{nullptr, {1, 1}, m_streamIndex});
}

Result<void> WriterInput::sendAndDrain(const AVFrame* frame) {
    const QString doing = QStringLiteral("encoding with '%1'").arg(QString::fromLatin1(m_codec->codec->name));
    const int sent = avcodec_send_frame(m_codec.get(), frame);
    // Flushing an encoder that was already flushed gives AVERROR_EOF, which is no failure. The
    // loop below empties the encoder on each call, so the next frame is not refused with EAGAIN
    // for want of draining.
    if (sent < 0 && !(frame == nullptr && sent == AVERROR_EOF))
        return fail(avError(sent, doing));
    for (;;) {
        auto packet = allocPacket();
        if (!packet)
            return fail(packet.error());
        const int ret = avcodec_receive_packet(m_codec.get(), packet->get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return {};
        if (ret < 0)
            return fail(avError(ret, doing));
        if ((*packet)->duration <= 0 && m_packetDuration > 0)
            (*packet)->duration = m_packetDuration;
        ++m_packets;
        m_bytes += (*packet)->size;
        if ((*packet)->flags & AV_PKT_FLAG_KEY) {
            ++m_keyPackets;
            m_keyBytes += (*packet)->size;
        }
        if (!m_core.pushPacket(EncodedPacket{std::move(*packet), m_codec->time_base, m_streamIndex}))
            return {};
    }
}

} // namespace vesk::media
