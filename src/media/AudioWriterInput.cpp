/*
 * Turns interleaved source audio into AAC on the session's timeline. make builds the encoder, the
 * resampler, the FIFO and one reusable frame; open later copies the encoder's parameters to the
 * container's stream. encode pads or trims each buffer to fit the timeline, writeToFifo resamples
 * it into the FIFO, and encodeFifo cuts the FIFO into encoder frames. flush empties the resampler,
 * the FIFO and the encoder in that order. The write position is m_nextPts plus the FIFO's fill, in
 * output samples; gaps, overlaps and the room before the session's end are measured against it.
 */
#include "media/AudioWriterInput.h"

#include "media/MediaError.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>

namespace vesk::media {
namespace {

// Both results are the packed (interleaved) formats; whatever is not float32 is read as signed
// 16-bit.
AVSampleFormat sampleFormat(AudioSampleFormat format) {
    return format == AudioSampleFormat::float32 ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16;
}

} // namespace

// Stereo 16-bit gives 2 * 2 = 4 bytes. encode divides by this, and the channel check in make keeps
// it above zero.
int AudioWriterInput::sourceFrameBytes() const {
    return m_settings.sourceChannelCount * av_get_bytes_per_sample(sampleFormat(m_settings.sourceFormat));
}

Result<std::unique_ptr<AudioWriterInput>> AudioWriterInput::make(WriterCore& core, const AudioInputSettings& settings,
                                                                 bool globalHeader) {
    const QString doing = QStringLiteral("opening encoder 'aac'");
    if (settings.sampleRate < 8000 || settings.channelCount < 1 || settings.channelCount > 8 || settings.bitRate <= 0 ||
        settings.sourceSampleRate < 8000 || settings.sourceChannelCount < 1 || settings.sourceChannelCount > 8 ||
        settings.queueCapacity < 1)
        return fail(avError(AVERROR(EINVAL), doing));
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!codec)
        return fail(avError(AVERROR_ENCODER_NOT_FOUND, doing));

    std::unique_ptr<AudioWriterInput> input(new AudioWriterInput(core, settings));
    input->capacity = settings.queueCapacity;
    input->m_codec.reset(avcodec_alloc_context3(codec));
    AVCodecContext* context = input->m_codec.get();
    if (!context)
        return fail(avError(AVERROR(ENOMEM), doing));
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context->sample_rate = settings.sampleRate;
    av_channel_layout_default(&context->ch_layout, settings.channelCount);
    context->bit_rate = settings.bitRate;
    // One tick is one output sample, so m_nextPts serves as a frame's pts without conversion.
    context->time_base = AVRational{1, settings.sampleRate};
    // Puts the codec header into the context's extradata, for containers that store it once in
    // their own header.
    if (globalHeader)
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int ret = avcodec_open2(context, codec, nullptr); ret < 0)
        return fail(avError(ret, doing));

    AVChannelLayout sourceLayout;
    av_channel_layout_default(&sourceLayout, settings.sourceChannelCount);
    SwrContext* resampler = nullptr;
    const int made = swr_alloc_set_opts2(&resampler, &context->ch_layout, AV_SAMPLE_FMT_FLTP, settings.sampleRate,
                                         &sourceLayout, sampleFormat(settings.sourceFormat), settings.sourceSampleRate, 0,
                                         nullptr);
    // Ownership is taken and the layout released before the result is checked, so the error return
    // below leaks neither.
    input->m_resampler.reset(resampler);
    av_channel_layout_uninit(&sourceLayout);
    if (made < 0)
        return fail(avError(made, QStringLiteral("setting up the audio resampler")));
    if (const int ret = swr_init(resampler); ret < 0)
        return fail(avError(ret, QStringLiteral("setting up the audio resampler")));

    // frame_size is known only once the encoder is open. Four frames is just the starting room:
    // av_audio_fifo_write enlarges the FIFO when needed.
    input->m_fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, settings.channelCount, context->frame_size * 4));
    input->m_frame.reset(av_frame_alloc());
    if (!input->m_fifo || !input->m_frame)
        return fail(avError(AVERROR(ENOMEM), doing));
    // av_frame_get_buffer sizes the planes from format, sample count and layout, so these must be
    // set first.
    input->m_frame->format = AV_SAMPLE_FMT_FLTP;
    input->m_frame->sample_rate = settings.sampleRate;
    input->m_frame->nb_samples = context->frame_size;
    if (const int ret = av_channel_layout_copy(&input->m_frame->ch_layout, &context->ch_layout); ret < 0)
        return fail(avError(ret, doing));
    if (const int ret = av_frame_get_buffer(input->m_frame.get(), 0); ret < 0)
        return fail(avError(ret, doing));
    return input;
}

// Needs m_streamIndex to name a stream of `format` already; the constructor leaves it at -1.
Result<void> AudioWriterInput::open(AVFormatContext* format) {
    AVStream* stream = format->streams[m_streamIndex];
    if (const int ret = avcodec_parameters_from_context(stream->codecpar, m_codec.get()); ret < 0)
        return fail(avError(ret, QStringLiteral("adding an audio track")));
    stream->time_base = m_codec->time_base;
    setTrackTitle(stream, m_settings.title);
    return {};
}

// Null with 0 frames drains the samples the resampler still holds; flush uses this at the end.
Result<void> AudioWriterInput::writeToFifo(const std::uint8_t* interleaved, int frames) {
    // An upper bound that includes samples held back from earlier calls; swr_convert returns the
    // real count.
    const int capacity = swr_get_out_samples(m_resampler.get(), frames);
    if (capacity < 0)
        return fail(avError(capacity, QStringLiteral("resampling audio")));
    const int channels = m_settings.channelCount;
    // One block holds all planes, one after another, each `capacity` floats long. The extra 64
    // bytes keep it non-empty when capacity is 0.
    m_planeBuffer.resize(static_cast<size_t>(capacity) * sizeof(float) * channels + 64);
    m_planes.resize(channels);
    for (int c = 0; c < channels; ++c)
        m_planes[c] = m_planeBuffer.data() + static_cast<size_t>(c) * capacity * sizeof(float);
    const std::uint8_t* in[1] = {interleaved};
    const int converted = swr_convert(m_resampler.get(), m_planes.data(), capacity, interleaved ? in : nullptr, frames);
    if (converted < 0)
        return fail(avError(converted, QStringLiteral("resampling audio")));
    if (converted > 0 && av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(m_planes.data()), converted) < converted)
        return fail(avError(AVERROR(ENOMEM), QStringLiteral("queueing audio")));
    return {};
}

// Silence goes straight into the FIFO in the encoder's format, past the resampler. A count of zero
// or less writes nothing.
Result<void> AudioWriterInput::writeSilence(std::int64_t samples) {
    const int channels = m_settings.channelCount;
    constexpr int kChunk = 4096;
    std::vector<float> zeros(static_cast<size_t>(kChunk) * channels, 0.0f);
    std::vector<void*> planes(channels);
    for (int c = 0; c < channels; ++c)
        planes[c] = zeros.data() + static_cast<size_t>(c) * kChunk;
    while (samples > 0) {
        const int n = static_cast<int>(std::min<std::int64_t>(samples, kChunk));
        if (av_audio_fifo_write(m_fifo.get(), planes.data(), n) < n)
            return fail(avError(AVERROR(ENOMEM), QStringLiteral("queueing audio")));
        samples -= n;
        // Encoding after each chunk keeps a long gap from piling up in the FIFO.
        if (auto encoded = encodeFifo(false); !encoded)
            return encoded;
    }
    return {};
}

// With 2500 samples queued and a frame size of 1024, two frames go out and 452 samples stay for
// the next call; includePartial sends those too. Only flush asks for that, as a short frame must
// be the last one.
Result<void> AudioWriterInput::encodeFifo(bool includePartial) {
    const int frameSize = m_codec->frame_size;
    for (;;) {
        const int available = av_audio_fifo_size(m_fifo.get());
        if (available <= 0 || (available < frameSize && !includePartial))
            return {};
        const int n = std::min(available, frameSize);
        // The encoder may still hold a reference to the previous frame's data; this gives the
        // frame fresh buffers in that case instead of overwriting them.
        if (const int ret = av_frame_make_writable(m_frame.get()); ret < 0)
            return fail(avError(ret, QStringLiteral("preparing an audio frame")));
        m_frame->nb_samples = n;
        if (av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(m_frame->data), n) < n)
            return fail(avError(AVERROR(EIO), QStringLiteral("reading queued audio")));
        m_frame->pts = m_nextPts;
        m_nextPts += n;
        if (auto sent = sendAndDrain(m_frame.get()); !sent)
            return sent;
    }
}

std::int64_t AudioWriterInput::roomBeforeEnd() const {
    const std::int64_t end = m_core.sessionEndNs.load();
    if (end == INT64_MAX)
        return INT64_MAX;
    // At 48000 Hz, an end 2 s after the start is sample 96000; with m_nextPts at 94208 and 512
    // samples queued, 1280 still fit.
    const std::int64_t endPts = av_rescale(end - m_core.sessionStartNs.load(), m_settings.sampleRate, 1000000000);
    return std::max<std::int64_t>(0, endPts - (m_nextPts + av_audio_fifo_size(m_fifo.get())));
}

Result<void> AudioWriterInput::encode(QueuedSample& sample) {
    const int frameBytes = sourceFrameBytes();
    const auto* data = reinterpret_cast<const std::uint8_t*>(sample.samples.constData());
    std::int64_t frames = sample.samples.size() / frameBytes;
    std::int64_t sinceSession = sample.sourceTimeNs - m_core.sessionStartNs.load();
    const int sourceRate = m_settings.sourceSampleRate;
    const int rate = m_settings.sampleRate;

    // Source frames to skip at the start of this buffer.
    std::int64_t skip = 0;
    if (!m_started) {
        // Samples before the session's start are not part of the movie.
        if (sinceSession < 0) {
            skip = av_rescale(-sinceSession, sourceRate, 1000000000);
            sinceSession = 0;
        }
        // The whole buffer lies before the session. m_started stays false, so the next buffer is
        // tried as the first one.
        if (skip >= frames)
            return {};
        m_started = true;
        if (m_settings.startsWithSession) {
            // Set before roomBeforeEnd is called, which reads it. The track starts at 0 and
            // silence fills the time up to the first sound; in the other branch the track itself
            // starts late.
            m_nextPts = 0;
            const std::int64_t lead = std::min(av_rescale(sinceSession, rate, 1000000000), roomBeforeEnd());
            if (auto padded = writeSilence(lead); !padded)
                return padded;
        } else {
            m_nextPts = av_rescale(sinceSession, rate, 1000000000);
        }
    } else {
        // Where the next sample would land if the source ran without a break: m_nextPts 47104 plus
        // 896 queued is 48000, or 1 s at 48000 Hz. A buffer stamped 1.05 s then gets 2400 samples
        // of silence if the tolerance is below 50 ms.
        const std::int64_t expectedNs = av_rescale(m_nextPts + av_audio_fifo_size(m_fifo.get()), 1000000000, rate);
        const std::int64_t differenceNs = sinceSession - expectedNs;
        const std::int64_t toleranceNs = m_settings.timingTolerance.count();
        if (differenceNs > toleranceNs) {
            const std::int64_t gap = std::min(av_rescale(differenceNs, rate, 1000000000), roomBeforeEnd());
            if (auto padded = writeSilence(gap); !padded)
                return padded;
        } else if (differenceNs < -toleranceNs) {
            // Counted in source frames, since the cut is made before resampling: 50 ms of overlap
            // is 2205 frames at 44100 Hz.
            skip = av_rescale(-differenceNs, sourceRate, 1000000000);
            if (skip >= frames)
                return {};
        }
    }
    // Nothing past the session's end.
    if (const std::int64_t room = roomBeforeEnd(); room != INT64_MAX) {
        // `frames` is the end index within the buffer, hence the added skip. Room for 480 samples
        // at 48000 Hz is 441 source frames at 44100 Hz.
        frames = std::min(frames, skip + av_rescale(room, sourceRate, rate));
        if (skip >= frames)
            return {};
    }
    if (auto written = writeToFifo(data + skip * frameBytes, static_cast<int>(frames - skip)); !written)
        return written;
    return encodeFifo(false);
}

Result<void> AudioWriterInput::flush() {
    // A source that delivered nothing at all still gives a track as long as the movie.
    if (!m_started && m_settings.startsWithSession && m_core.sessionStarted() && m_core.sessionEndNs.load() != INT64_MAX) {
        m_started = true;
        m_nextPts = 0;
    }
    // The resampler's tail must enter the FIFO before the room is measured; padding first would
    // put silence ahead of the last sound.
    if (m_started) {
        // What the resampler still holds, then silence up to the session's end, then
        // the last, shorter frame.
        if (auto drained = writeToFifo(nullptr, 0); !drained)
            return drained;
        if (const std::int64_t room = roomBeforeEnd(); room != INT64_MAX) {
            if (auto padded = writeSilence(room); !padded)
                return padded;
        }
        if (auto encoded = encodeFifo(true); !encoded)
            return encoded;
    }
    // Runs even for a track that never started; the null frame tells the encoder that no more
    // input follows.
    return sendAndDrain(nullptr);
}

} // namespace vesk::media
