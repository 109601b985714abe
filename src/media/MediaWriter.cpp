/*
 * Runs an MP4 writer whose state lives in a shared WriterCore: makeCore joins the sink to the
 * muxer, the add calls register inputs, and startWriting writes the header and starts one thread
 * per input plus one for the mux. Producers then put samples into an input's queue under the
 * core's mutex and wake the input threads through inputWake. Finishing or cancelling is signalled
 * through the same core, and doneWake tells waiters about the end. Inputs must be added before
 * startWriting, and the appends are refused until startSession has set the time origin.
 */
#include "media/MediaWriter.h"

#include "media/AudioWriterInput.h"
#include "media/MediaError.h"
#include "media/MediaLog.h"
#include "media/VideoWriterInput.h"

#include <QFileInfo>

namespace vesk::media {
namespace {

// How long the destructor waits for the threads of a cancelled writer before leaving
// them to end by themselves (a write into a hung file system never returns).
constexpr auto kThreadExitWait = std::chrono::seconds(2);

// Takes the sink as a Result so that both create functions share one error path. From the move on,
// the core owns the sink, so a failure to create the muxer also closes the descriptor.
Result<std::shared_ptr<WriterCore>> makeCore(Result<std::unique_ptr<MediaSink>> sink, const QString& path,
                                             const MediaWriterOptions& options) {
    if (!sink)
        return fail(sink.error());
    auto core = std::make_shared<WriterCore>();
    core->path = path;
    core->options = options;
    core->sink = std::move(*sink);
    AVFormatContext* format = nullptr;
    if (const int ret = avformat_alloc_output_context2(&format, nullptr, "mp4", nullptr); ret < 0)
        return fail(avError(ret, QStringLiteral("creating the MP4 muxer")));
    core->format.reset(format);
    // The muxer writes through the sink's context, which stays the sink's property;
    // AVFMT_FLAG_CUSTOM_IO tells FFmpeg that the caller supplied it and will release it.
    format->pb = core->sink->io();
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    return core;
}

} // namespace

MediaWriter::MediaWriter(std::shared_ptr<WriterCore> core) : m_core(std::move(core)) {}

Result<std::unique_ptr<MediaWriter>> MediaWriter::create(const QString& path, const MediaWriterOptions& options) {
    initMediaLog();
    auto core = makeCore(MediaSink::createFile(path), path, options);
    if (!core)
        return fail(core.error());
    return std::unique_ptr<MediaWriter>(new MediaWriter(std::move(*core)));
}

Result<std::unique_ptr<MediaWriter>> MediaWriter::createOnDescriptor(int fd, const QString& path,
                                                                    const MediaWriterOptions& options) {
    initMediaLog();
    // The descriptor belongs to the sink from this call on, even if a later step fails, so the
    // caller must not close it again. Errors show only the file name, while path() returns the
    // full path.
    auto core = makeCore(MediaSink::adoptDescriptor(fd, QFileInfo(path).fileName()), path, options);
    if (!core)
        return fail(core.error());
    return std::unique_ptr<MediaWriter>(new MediaWriter(std::move(*core)));
}

// Cancels first so that threads waiting for work can end, then waits for all of them together
// within one limit. Each thread must be joined or detached, because destroying a joinable
// std::thread terminates the process.
MediaWriter::~MediaWriter() {
    m_core->cancel();
    bool exited = false;
    {
        std::unique_lock lock(m_core->mutex);
        exited = m_core->doneWake.wait_for(lock, kThreadExitWait, [&] { return m_core->liveThreads == 0; });
    }
    for (std::thread& thread : m_threads) {
        if (exited)
            thread.join();
        else
            thread.detach(); // it keeps the core alive and releases it when the write returns
    }
}

const QString& MediaWriter::path() const { return m_core->path; }

Result<void> MediaWriter::checkVideoSettings(const VideoInputSettings& settings) {
    WriterCore scratch; // no file, no threads: only the encoder is opened and closed
    // The scratch core has no muxer to ask about global headers, so true is passed directly. The
    // input is declared after the core it refers to and is therefore destroyed before it.
    auto input = VideoWriterInput::make(scratch, settings, true);
    if (!input)
        return fail(input.error());
    return {};
}

Result<MediaWriter::InputId> MediaWriter::addVideoInput(const VideoInputSettings& settings) {
    // The header fixes the set of tracks, and startWriting creates threads only for the inputs
    // present at that moment, so a later input would be neither described nor served.
    if (m_core->currentStatus() != MediaWriterStatus::unknown)
        return fail(mediaError(AVERROR(EINVAL), QStringLiteral("adding a video input after writing started")));
    return m_core->addInput(VideoWriterInput::make(*m_core, settings, m_core->needsGlobalHeaders()));
}

Result<MediaWriter::InputId> MediaWriter::addAudioInput(const AudioInputSettings& settings) {
    if (m_core->currentStatus() != MediaWriterStatus::unknown)
        return fail(mediaError(AVERROR(EINVAL), QStringLiteral("adding an audio input after writing started")));
    return m_core->addInput(AudioWriterInput::make(*m_core, settings, m_core->needsGlobalHeaders()));
}

Result<void> MediaWriter::startWriting() {
    WriterCore& core = *m_core;
    if (core.currentStatus() != MediaWriterStatus::unknown)
        return fail(mediaError(AVERROR(EINVAL), QStringLiteral("starting a writer twice")));
    // No mux thread will run to end this writer, so done is set here; otherwise waitForCompletion
    // would sit out its whole limit.
    const auto failStart = [&](Error error) -> Result<void> {
        core.failWith(error);
        core.done = true;
        return fail(std::move(error));
    };
    if (core.inputs.empty())
        return failStart(mediaError(AVERROR(EINVAL), QStringLiteral("starting a writer without inputs")));

    AVDictionary* raw = nullptr;
    if (core.options.fragmented) {
        // delay_moov writes the (empty) index with the first fragment rather than at
        // once, so it can hold the edit list that hides the AAC encoder's priming;
        // without it every track is shifted and the first video frame stretched.
        av_dict_set(&raw, "movflags", "frag_keyframe+empty_moov+default_base_moof+delay_moov+write_colr", 0);
        // FFmpeg takes this option in microseconds, so the default of 10 s becomes 10000000. An
        // interval below one microsecond rounds to 0 and leaves the option out; fragments then
        // begin at key frames only.
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(core.options.fragmentInterval).count();
        if (micros > 0)
            av_dict_set_int(&raw, "frag_duration", micros, 0);
    } else {
        av_dict_set(&raw, "movflags", "write_colr", 0);
    }
    // The status must say writing before any thread looks at it.
    core.status.store(static_cast<int>(MediaWriterStatus::writing));
    const int written = avformat_write_header(core.format.get(), &raw);
    // avformat_write_header replaces the dictionary with one holding the options it did not use,
    // so ownership is taken only after the call, and on failure as well.
    const DictionaryPtr unused(raw);
    if (written < 0) {
        core.status.store(static_cast<int>(MediaWriterStatus::unknown));
        // The sink's errno is preferred because it names the cause, such as a full disk, where the
        // muxer's code may be generic.
        return failStart(core.sink->writeErrno() ? avError(AVERROR(core.sink->writeErrno()), QStringLiteral("writing '%1'").arg(core.sink->name()))
                                                 : avError(written, QStringLiteral("writing the header of '%1'").arg(core.sink->name())));
    }

    // Counted before the first thread starts, since a thread may end at once and report it through
    // threadEnded. Two inputs give 3: two encoders and the mux.
    core.liveThreads = static_cast<int>(core.inputs.size()) + 1;
    for (auto& input : core.inputs) {
        WriterInput* raw_input = input.get();
        // The raw pointer stays valid because the lambda also holds the core, which owns the
        // input. That holds for a detached thread that outlives this writer too.
        m_threads.emplace_back([core = m_core, raw_input] {
            raw_input->run();
            core->threadEnded();
        });
    }
    m_threads.emplace_back([core = m_core] {
        core->runMux();
        core->threadEnded();
    });
    return {};
}

void MediaWriter::startSession(std::chrono::nanoseconds sourceTime) {
    std::int64_t unset = INT64_MIN;
    // The exchange succeeds only while the value is still INT64_MIN, so concurrent first calls
    // settle on one start without the mutex.
    m_core->sessionStartNs.compare_exchange_strong(unset, sourceTime.count());
}

void MediaWriter::endSession(std::chrono::nanoseconds sourceTime) {
    // INT64_MAX means no end has been set, and it also lets the end check in appendVideoSample
    // pass until there is one.
    std::int64_t unset = INT64_MAX;
    m_core->sessionEndNs.compare_exchange_strong(unset, sourceTime.count());
}

// A true answer is a hint, not a reservation: the session is not looked at here, and the writer
// can fail before the append, which checks everything again under its own lock.
bool MediaWriter::isReadyForMoreMediaData(InputId input) const {
    std::lock_guard lock(m_core->mutex);
    if (input < 0 || input >= static_cast<InputId>(m_core->inputs.size()))
        return false;
    const WriterInput& in = *m_core->inputs[input];
    return m_core->currentStatus() == MediaWriterStatus::writing && !in.finished &&
           static_cast<int>(in.queue.size()) < in.capacity;
}

bool MediaWriter::waitUntilReady(InputId input, std::stop_token stop) {
    std::unique_lock lock(m_core->mutex);
    if (input < 0 || input >= static_cast<InputId>(m_core->inputs.size()))
        return false;
    const WriterInput& in = *m_core->inputs[input];
    const auto hasRoom = [&] { return static_cast<int>(in.queue.size()) < in.capacity; };
    // Wakes for room, but also for a finished input or a writer that stopped, since no room might
    // ever come then. A stop request ends the wait as well, so the return below must work out
    // which of these happened.
    m_core->inputSpace.wait(lock, stop, [&] {
        return m_core->currentStatus() != MediaWriterStatus::writing || in.finished || hasRoom();
    });
    return !stop.stop_requested() && m_core->currentStatus() == MediaWriterStatus::writing && !in.finished && hasRoom();
}

bool MediaWriter::appendVideoFrame(InputId input, const QImage& frame, std::chrono::nanoseconds sourceTime) {
    if (frame.isNull() || frame.depth() != 32)
        return false;
    return appendVideoSample(input, frame, {}, sourceTime);
}

bool MediaWriter::appendVideoPicture(InputId input, const YuvPicture& picture, std::chrono::nanoseconds sourceTime) {
    if (picture.isNull())
        return false;
    return appendVideoSample(input, {}, picture, sourceTime);
}

// Shared end of both video appends; one of image and picture is empty. All checks and the push
// happen under one lock, so the queue cannot exceed its capacity and a refused frame changes
// nothing.
bool MediaWriter::appendVideoSample(InputId input, QImage image, YuvPicture picture, std::chrono::nanoseconds sourceTime) {
    {
        std::lock_guard lock(m_core->mutex);
        if (input < 0 || input >= static_cast<InputId>(m_core->inputs.size()))
            return false;
        auto* in = dynamic_cast<VideoWriterInput*>(m_core->inputs[input].get());
        if (!in || m_core->currentStatus() != MediaWriterStatus::writing || !m_core->sessionStarted() || in->finished ||
            static_cast<int>(in->queue.size()) >= in->capacity)
            return false;
        const std::int64_t start = m_core->sessionStartNs.load();
        const std::int64_t at = sourceTime.count();
        // The session is half open: with a start of 5 s and an end of 8 s, a frame at 5 s is taken
        // and one at 8 s is refused.
        if (at < start || at >= m_core->sessionEndNs.load())
            return false;
        // Two frames on the same tick would give the muxer equal times.
        if (in->lastSourceTimeNs && VideoWriterInput::ticks(at - start) <= VideoWriterInput::ticks(*in->lastSourceTimeNs - start))
            return false;
        // Set only for accepted frames, so a frame dropped for lack of room does not hold back the
        // next one.
        in->lastSourceTimeNs = at;
        QueuedSample sample{std::move(image), std::move(picture), {}, at};
        // The size must be read before the sample is moved into the queue. queuedBytes() adds up
        // these counts.
        in->queuedBytes += sample.bytes();
        in->queue.push_back(std::move(sample));
    }
    // Notified after the lock is released, so a woken thread does not run straight into the mutex.
    m_core->inputWake.notify_all();
    return true;
}

bool MediaWriter::appendAudioSamples(InputId input, const QByteArray& samples, std::chrono::nanoseconds sourceTime) {
    {
        std::lock_guard lock(m_core->mutex);
        if (input < 0 || input >= static_cast<InputId>(m_core->inputs.size()))
            return false;
        auto* in = dynamic_cast<AudioWriterInput*>(m_core->inputs[input].get());
        // Only whole frames are taken: with two float32 channels a frame is 8 bytes, so 4096 bytes
        // pass and 4100 do not. Unlike video, the buffer's time is not compared with the session
        // here, because a buffer may straddle the start or the end.
        if (!in || samples.isEmpty() || samples.size() % in->sourceFrameBytes() != 0 ||
            m_core->currentStatus() != MediaWriterStatus::writing || !m_core->sessionStarted() || in->finished ||
            static_cast<int>(in->queue.size()) >= in->capacity)
            return false;
        QueuedSample sample{{}, {}, samples, sourceTime.count()};
        in->queuedBytes += sample.bytes();
        in->queue.push_back(std::move(sample));
    }
    m_core->inputWake.notify_all();
    return true;
}

EncodedStats MediaWriter::encodedStats(InputId input) const {
    std::lock_guard lock(m_core->mutex);
    // An unknown id gives zero counts, the same as an input that has encoded nothing yet.
    if (input < 0 || input >= static_cast<InputId>(m_core->inputs.size()))
        return {};
    return m_core->inputs[input]->encodedStats();
}

void MediaWriter::markAsFinished(InputId input) {
    {
        std::lock_guard lock(m_core->mutex);
        if (input < 0 || input >= static_cast<InputId>(m_core->inputs.size()))
            return;
        m_core->inputs[input]->finished = true;
    }
    // Both sides may be asleep: the encoder thread on an empty queue, and a producer in
    // waitUntilReady on a full one, which now gets false.
    m_core->inputWake.notify_all();
    m_core->inputSpace.notify_all();
}

void MediaWriter::finishWriting(std::function<void()> completion) {
    {
        std::lock_guard lock(m_core->mutex);
        // While the movie is still being written, the completion is stored for the writer's
        // threads. Otherwise it stays in the local variable and runs at the bottom, on the
        // caller's thread.
        if (m_core->currentStatus() == MediaWriterStatus::writing && !m_core->done) {
            m_core->finishing = true;
            for (auto& input : m_core->inputs)
                input->finished = true;
            if (completion) {
                // A second call waits for the same end as the first.
                auto earlier = std::move(m_core->completion);
                // Calls are chained in order: finishing with A and then with B runs A, then B. On
                // the first call earlier is empty and is skipped.
                m_core->completion = [earlier = std::move(earlier), later = std::move(completion)] {
                    if (earlier)
                        earlier();
                    later();
                };
            }
            // A moved-from std::function may still hold something, so it is cleared explicitly;
            // otherwise the completion could also run below.
            completion = nullptr;
        }
    }
    m_core->inputWake.notify_all();
    m_core->inputSpace.notify_all();
    m_core->muxWake.notify_all();
    // Runs outside the lock, so the completion may call methods of the writer that take the mutex.
    if (completion)
        completion();
}

bool MediaWriter::waitForCompletion(std::chrono::nanoseconds limit) const {
    std::unique_lock lock(m_core->mutex);
    // True means only that the writer has ended, which includes a failed start; status() tells
    // how. False means the limit passed first.
    return m_core->doneWake.wait_for(lock, limit, [&] { return m_core->done; });
}

void MediaWriter::cancelWriting() { m_core->cancel(); }

MediaWriterStatus MediaWriter::status() const { return m_core->currentStatus(); }

std::optional<Error> MediaWriter::error() const {
    std::lock_guard lock(m_core->mutex);
    return m_core->error;
}

std::int64_t MediaWriter::queuedBytes() const {
    std::lock_guard lock(m_core->mutex);
    // Summed under one lock, so the queues of the inputs and of the mux are seen at the same
    // moment.
    std::int64_t bytes = m_core->muxQueueBytes;
    for (const auto& input : m_core->inputs)
        bytes += input->queuedBytes;
    return bytes;
}

} // namespace vesk::media
