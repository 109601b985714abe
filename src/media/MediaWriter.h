#pragma once

#include "foundation/Error.h"
#include "media/YuvPicture.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace vesk::media {

// The writer's life, with the integers the log lines print.
enum class MediaWriterStatus : int { unknown = 0, writing = 1, completed = 2, failed = 3, cancelled = 4 };

enum class VideoCodec { h264, hevc };

// Interleaved samples, one value per channel per frame.
enum class AudioSampleFormat { float32, int16 };

// A video input: frames of 32-bit BGRA pixels (QImage::Format_RGB32 or ARGB32), encoded
// to YUV 4:2:0 tagged BT.709 limited range.
struct VideoInputSettings {
    VideoCodec codec = VideoCodec::h264;
    // Both even and at least 2. Frames of another size are scaled to it.
    int width = 0;
    int height = 0;
    std::int64_t averageBitRate = 0; // bits per second
    int maxKeyFrameInterval = 60;    // frames
    // Movie time after which the next frame is a keyframe whatever the count: a source
    // that delivers fewer frames than expected still closes a fragment this often. Zero:
    // the frame count alone.
    std::chrono::nanoseconds maxKeyFrameDuration{0};
    // Constant quality for an offline encode (libx264's CRF, 0 to 51, lower is better);
    // averageBitRate is then ignored. None: the bit rate governs.
    std::optional<int> constantQuality;
    // Off: no B-frames, so frames leave the encoder in the order they came.
    bool allowFrameReordering = false;
    // Movie time a frame may wait inside the encoder before its packet comes out (its
    // look-ahead and the frames its threads hold): a process killed while recording
    // loses what the encoder holds, so a recording bounds it. Zero: the preset's own,
    // which with frame threads on a many-core machine is well over a second at 15 fps.
    std::chrono::nanoseconds maxEncoderDelay{0};
    // The rate the frames are expected at; the encoder's rate control budgets for it.
    int expectedFrameRate = 60;
    // libx264 / libx265 speed preset.
    QString encoderPreset = QStringLiteral("veryfast");
    // The track's title, for example an audio role; empty for none.
    QString title;
    // Frames waiting for the encoder; when it is full the input is not ready.
    int queueCapacity = 6;
    // Encoder threads; 0 lets the encoder choose for the machine's cores.
    int encoderThreads = 1;
    // With maxEncoderDelay: the threads encode whole frames each (each holds one, so
    // they take from the look-ahead within the delay) rather than slices of one frame at
    // a time, which on a big picture leaves most of them waiting for the slowest slice.
    // Several times the throughput at 4K; the delay bound holds either way.
    bool frameThreads = false;
};

// An audio input: encoded as AAC with FFmpeg's encoder, 48 kHz stereo 192 kb/s by default.
struct AudioInputSettings {
    int sampleRate = 48000;
    int channelCount = 2;
    int bitRate = 192000;
    // What appendAudioSamples receives; resampled and remixed as needed.
    int sourceSampleRate = 48000;
    int sourceChannelCount = 2;
    AudioSampleFormat sourceFormat = AudioSampleFormat::float32;
    QString title;
    // Buffers waiting for the encoder.
    int queueCapacity = 64;
    // How far a buffer's time may stray from the samples counted before it without a
    // correction; beyond it the track gets silence for a gap or loses the overlap.
    std::chrono::nanoseconds timingTolerance = std::chrono::milliseconds(40);
    // The track begins at the session's start whenever its first buffer comes: silence
    // fills the time before it, so a source that delivers late still starts with the
    // picture. Off: the track begins at its first sample.
    bool startsWithSession = false;
};

struct MediaWriterOptions {
    // Fragmented MP4 (a new fragment at every key frame and at least this often), so a
    // file whose writer never finishes still plays up to its last fragment. Off: one
    // index at the end, written when the movie finishes.
    bool fragmented = true;
    std::chrono::nanoseconds fragmentInterval = std::chrono::seconds(10);
};

// What an input's encoder has given so far: packets and their bytes, and the key frames
// among them.
struct EncodedStats {
    std::int64_t packets = 0;
    std::int64_t bytes = 0;
    std::int64_t keyPackets = 0;
    std::int64_t keyBytes = 0;
};

class WriterCore;

// An MP4 writer for real-time sources, in the manner of a platform asset writer: add the
// inputs, start writing, start the session at the first source time, append samples
// with their source times, then finish (or cancel). Each input encodes on its own
// thread from a bounded queue; one mux thread owns the container and interleaves. A
// producer asks isReadyForMoreMediaData and drops what the writer cannot take; append
// never blocks (an offline producer waits with waitUntilReady instead). A failure (an encoder error, a full disk) turns the status to failed
// and the error says why, with the errno beneath a write failure.
//
// Threads: setup (add inputs, startWriting) and finish/cancel from one owner thread;
// startSession, isReadyForMoreMediaData, waitUntilReady, the appends and markAsFinished from any thread
// (one producer per input); status, error and queuedBytes from any thread.
class MediaWriter {
public:
    using InputId = int;

    // Writes a new file at `path`, created here: never an existing file, never through
    // a symbolic link.
    static Result<std::unique_ptr<MediaWriter>> create(const QString& path, const MediaWriterOptions& options = {});
    // Writes into `fd`, which the writer takes over and closes; `path` names it in
    // errors (the file whose name the caller reserved by creating it).
    static Result<std::unique_ptr<MediaWriter>> createOnDescriptor(int fd, const QString& path,
                                                                  const MediaWriterOptions& options = {});
    // Cancels a writer that is still writing. Does not wait for a file system that
    // hangs: threads still stuck in a write are left to end on their own.
    ~MediaWriter();
    MediaWriter(const MediaWriter&) = delete;
    MediaWriter& operator=(const MediaWriter&) = delete;

    const QString& path() const;

    // Whether the encoder opens with `settings`, tried without any file: an export checks
    // its picture size before it creates anything.
    static Result<void> checkVideoSettings(const VideoInputSettings& settings);

    // Before startWriting only. Fails for settings the encoder cannot take.
    Result<InputId> addVideoInput(const VideoInputSettings& settings);
    Result<InputId> addAudioInput(const AudioInputSettings& settings);

    // Opens the encoders and writes the movie's header; the status becomes writing, or
    // failed with the error returned here as well.
    Result<void> startWriting();

    // Source time that becomes time zero of the movie. Samples before it are dropped
    // (audio is trimmed to it). Only the first call counts.
    void startSession(std::chrono::nanoseconds sourceTime);

    // Source time where the movie ends: audio is cut there, or filled with silence up
    // to it when its source delivered less; frames at or after it are refused. Only the
    // first call counts; before the inputs are marked finished.
    void endSession(std::chrono::nanoseconds sourceTime);

    // True while the input's queue has room and the writer is writing.
    bool isReadyForMoreMediaData(InputId input) const;
    // For a producer that is not bound to a clock (an offline encode): blocks until the
    // input's queue has room, and then answers true, so the encoder sets the pace rather
    // than frames being dropped. False, at once, once the writer is not writing (failed,
    // cancelled, completed), the input is finished, or `stop` asks to stop.
    bool waitUntilReady(InputId input, std::stop_token stop = {});

    // Queues a frame at its source time. False, and nothing queued, when the input is
    // not ready, the session has not started, the time is before the session or not
    // later than the previous frame's, or the frame is not a 32-bit image. The image is
    // shared, not copied: its pixels must not change afterwards.
    bool appendVideoFrame(InputId input, const QImage& frame, std::chrono::nanoseconds sourceTime);
    // The same for a picture in the encoder's own form, which goes to the encoder without
    // a conversion (scaled when its size is not the input's).
    bool appendVideoPicture(InputId input, const YuvPicture& picture, std::chrono::nanoseconds sourceTime);
    // Queues interleaved samples in the input's source format, the first at `sourceTime`.
    bool appendAudioSamples(InputId input, const QByteArray& samples, std::chrono::nanoseconds sourceTime);

    // No more samples for this input.
    void markAsFinished(InputId input);

    // Marks every input finished and completes the movie on the writer's threads; the
    // status becomes completed (or failed) and then `completion` runs, on a writer
    // thread. A writer that is not writing calls `completion` at once.
    void finishWriting(std::function<void()> completion = {});
    // Waits until finishWriting or cancelWriting has taken effect, at most `limit`.
    bool waitForCompletion(std::chrono::nanoseconds limit) const;

    // Stops at once: queued samples are dropped and the movie is not completed; what
    // was written stays in the file (every fragment written so far plays).
    void cancelWriting();

    MediaWriterStatus status() const;
    std::optional<Error> error() const;

    // Bytes of samples and packets not yet handed to the file.
    std::int64_t queuedBytes() const;
    // What the input's encoder gave (all of it once the writer completed); any thread.
    EncodedStats encodedStats(InputId input) const;

private:
    explicit MediaWriter(std::shared_ptr<WriterCore> core);
    bool appendVideoSample(InputId input, QImage image, YuvPicture picture, std::chrono::nanoseconds sourceTime);

    std::shared_ptr<WriterCore> m_core;
    std::vector<std::thread> m_threads;
};

// Integer printed for a status in log lines.
inline int toInt(MediaWriterStatus status) { return static_cast<int>(status); }

} // namespace vesk::media
