#pragma once

// Internal to the media layer (includes FFmpeg): the state MediaWriter's threads share.

#include "media/MediaError.h"
#include "media/MediaHandles.h"
#include "media/MediaSink.h"
#include "media/MediaWriter.h"
#include "media/YuvPicture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace vesk::media {

// One sample waiting for its encoder: a video frame (a BGRA image, or a picture already
// in the encoder's form) or a buffer of audio samples.
struct QueuedSample {
    QImage image;
    YuvPicture picture;
    QByteArray samples;
    std::int64_t sourceTimeNs = 0;
    std::int64_t bytes() const { return image.sizeInBytes() + picture.sizeInBytes() + samples.size(); }
};

// One encoded packet on its way to the muxer; no packet marks the end of a stream.
struct EncodedPacket {
    PacketPtr packet;
    AVRational timeBase{1, 1};
    int streamIndex = 0;
};

class WriterCore;

// One encoder input with its queue and its thread.
class WriterInput {
public:
    WriterInput(WriterCore& core, int streamIndex) : m_core(core), m_streamIndex(streamIndex) {}
    virtual ~WriterInput() = default;

    // Opens the encoder, once the stream exists (before the header is written).
    virtual Result<void> open(AVFormatContext* format) = 0;
    // The thread body: encodes until the input is finished or the writer stops.
    void run();

    // Guarded by WriterCore::mutex.
    std::deque<QueuedSample> queue;
    std::int64_t queuedBytes = 0;
    int capacity = 1;
    bool finished = false;
    std::optional<std::int64_t> lastSourceTimeNs;

    int streamIndex() const { return m_streamIndex; }
    EncodedStats encodedStats() const {
        return {m_packets.load(), m_bytes.load(), m_keyPackets.load(), m_keyBytes.load()};
    }
    void attachToStream(int index) { m_streamIndex = index; }
    AVCodecContext* codec() const { return m_codec.get(); }

protected:
    virtual Result<void> encode(QueuedSample& sample) = 0;
    virtual Result<void> flush() = 0;
    // Sends a frame (null: end of stream) and hands every packet that comes out to the muxer.
    Result<void> sendAndDrain(const AVFrame* frame);

    WriterCore& m_core;
    int m_streamIndex;
    CodecContextPtr m_codec;
    // Duration given to packets the encoder leaves without one (its time base), so the
    // last frame of a track, and of each fragment, is shown for a frame's time.
    std::int64_t m_packetDuration = 0;
    // Counted as the encoder gives them, read from any thread.
    std::atomic<std::int64_t> m_packets{0}, m_bytes{0}, m_keyPackets{0}, m_keyBytes{0};
};

class VideoWriterInput;
class AudioWriterInput;

// Gives a track its title. The MP4 muxer stores it as the track's name (udta/name),
// which FFmpeg 5.1's demuxer does not read back; the handler name (hdlr) is read by
// every MP4 reader, so it carries the same text.
void setTrackTitle(AVStream* stream, const QString& title);

// Shared by MediaWriter (the owner's and producers' threads), the input threads and the
// mux thread; kept alive by each of them, so a thread stuck in a write can outlive the
// writer object. Everything but the FFmpeg contexts is guarded by `mutex`; each encoder
// belongs to its input's thread and the format context to the mux thread once writing.
class WriterCore {
public:
    ~WriterCore();

    QString path;
    MediaWriterOptions options;
    std::unique_ptr<MediaSink> sink;
    OutputFormatPtr format;
    std::vector<std::unique_ptr<WriterInput>> inputs;

    mutable std::mutex mutex;
    std::condition_variable inputWake;   // samples queued, inputs finished, writer stopped
    // An input's queue gave up a sample, an input was finished, the writer stopped or
    // completed: what a producer in MediaWriter::waitUntilReady waits for. The _any
    // kind, so that a stop request wakes the wait as well.
    std::condition_variable_any inputSpace;
    std::condition_variable muxWake;     // packets queued, a stream ended, writer stopped
    std::condition_variable muxSpace;    // the mux queue drained, writer stopped
    mutable std::condition_variable doneWake;
    std::atomic<int> status{static_cast<int>(MediaWriterStatus::unknown)};
    std::optional<Error> error;
    std::atomic<std::int64_t> sessionStartNs{INT64_MIN};
    std::atomic<std::int64_t> sessionEndNs{INT64_MAX}; // none until endSession
    std::deque<EncodedPacket> muxQueue;
    std::int64_t muxQueueBytes = 0;
    int streamsEnded = 0;
    bool finishing = false;
    bool done = false;
    std::function<void()> completion;
    int liveThreads = 0;

    MediaWriterStatus currentStatus() const { return static_cast<MediaWriterStatus>(status.load()); }
    // True once the writer has failed or been cancelled: threads stop.
    bool stopped() const {
        const auto s = currentStatus();
        return s == MediaWriterStatus::failed || s == MediaWriterStatus::cancelled;
    }
    bool sessionStarted() const { return sessionStartNs.load() != INT64_MIN; }

    // The MP4 muxer wants the codec headers up front, in the track's description.
    bool needsGlobalHeaders() const { return format->oformat->flags & AVFMT_GLOBALHEADER; }
    // A new track for an input whose encoder opened; its index among the inputs.
    template <typename Input>
    Result<int> addInput(Result<std::unique_ptr<Input>> made) {
        if (!made)
            return fail(made.error());
        AVStream* stream = avformat_new_stream(format.get(), nullptr);
        if (!stream)
            return fail(avError(AVERROR(ENOMEM), QStringLiteral("adding a track")));
        (*made)->attachToStream(stream->index);
        if (auto opened = (*made)->open(format.get()); !opened)
            return fail(opened.error());
        inputs.push_back(std::move(*made));
        return static_cast<int>(inputs.size() - 1);
    }

    // The first failure wins; later ones are the consequences of it.
    void failWith(Error failure);
    void cancel();
    // An encoder's packet (or, with a null packet, the end of its stream), waiting while
    // the mux queue holds too much. False when the writer stopped meanwhile.
    bool pushPacket(EncodedPacket packet);
    // Called by every thread as it ends.
    void threadEnded();
    // The mux thread's body.
    void runMux();

private:
    void complete(MediaWriterStatus finalStatus);
    Result<void> writeBatch(std::deque<EncodedPacket>& batch);
    Result<void> finishContainer();
    Error writeError(int ret, const QString& doing) const;
};

} // namespace vesk::media
