/*
 * Lists the audio streams of an opened container and decodes one stream into interleaved float
 * samples. Packets go in through send, then receive is called until it gives nothing; convert
 * brings each frame either to its own rate and layout or to stereo at kPlayerRate. Decoder, frame,
 * resampler and sample buffer are reused between calls, so a chunk points into memory that the
 * next conversion overwrites. After a seek, reset drops what decoder and resampler still hold.
 */
#include "media/AudioDecoding.h"

#include "media/MediaError.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <cmath>

namespace vesk::media {
namespace {

// Far beyond any real audio (DXD is 352.8 kHz; 22.2 sound has 24 channels).
constexpr int kMaxSampleRate = 768000;
constexpr int kMaxChannels = 64;

} // namespace

// The number stored is the stream's index in the container, not its place among the audio tracks:
// with video at 0 and sound at 1 and 2, the result holds 1 and 2. The name falls back from title
// to handler_name and is empty when neither is there.
std::vector<AudioTrackInfo> audioTracksOf(const AVFormatContext* format) {
    std::vector<AudioTrackInfo> tracks;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        const AVDictionaryEntry* title = av_dict_get(stream->metadata, "title", nullptr, 0);
        if (!title)
            title = av_dict_get(stream->metadata, "handler_name", nullptr, 0);
        tracks.push_back(AudioTrackInfo{static_cast<int>(i), title ? QString::fromUtf8(title->value) : QString(),
                                        stream->codecpar->sample_rate, stream->codecpar->ch_layout.nb_channels});
    }
    return tracks;
}

// Checked for the declared stream and again for each decoded frame, so the divisions and buffer
// sizes further on work with positive, bounded numbers. 48000 Hz with 2 channels passes; 0 Hz or
// 65 channels does not.
bool isUsableAudioFormat(int sampleRate, int channels) {
    return sampleRate > 0 && sampleRate <= kMaxSampleRate && channels > 0 && channels <= kMaxChannels;
}

// A channel layout can own heap memory and, being a C struct, does not release it by itself.
AudioStreamDecoder::~AudioStreamDecoder() { av_channel_layout_uninit(&m_inLayout); }

Result<std::unique_ptr<AudioStreamDecoder>> AudioStreamDecoder::open(const AVStream* stream, Conversion conversion) {
    const AVCodecParameters* parameters = stream->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec)
        return fail(avError(AVERROR_DECODER_NOT_FOUND, QStringLiteral("finding a decoder for '%1'")
                                                           .arg(QString::fromLatin1(avcodec_get_name(parameters->codec_id)))));
    const QString doing = QStringLiteral("opening decoder '%1'").arg(QString::fromLatin1(codec->name));
    if (!isUsableAudioFormat(parameters->sample_rate, parameters->ch_layout.nb_channels))
        return fail(mediaError(AVERROR_INVALIDDATA, doing + QStringLiteral(": the stream declares %1 Hz and %2 channels")
                                                                 .arg(parameters->sample_rate)
                                                                 .arg(parameters->ch_layout.nb_channels)));
    // Owned from here on, so each early return below frees whatever has been built so far.
    std::unique_ptr<AudioStreamDecoder> decoder(new AudioStreamDecoder);
    decoder->m_conversion = conversion;
    decoder->m_timeBase = stream->time_base;
    decoder->m_decoder.reset(avcodec_alloc_context3(codec));
    if (!decoder->m_decoder)
        return fail(avError(AVERROR(ENOMEM), doing));
    if (const int ret = avcodec_parameters_to_context(decoder->m_decoder.get(), parameters); ret < 0)
        return fail(avError(ret, doing));
    // Tells the codec the unit of the packet timestamps; FFmpeg needs it to move a frame's
    // timestamp when it trims leading samples.
    decoder->m_decoder->pkt_timebase = stream->time_base;
    if (const int ret = avcodec_open2(decoder->m_decoder.get(), codec, nullptr); ret < 0)
        return fail(avError(ret, doing));
    auto frame = allocFrame();
    if (!frame)
        return fail(frame.error());
    decoder->m_frame = std::move(*frame);
    return decoder;
}

// A null packet starts draining at the end of the stream. Sending after that gives AVERROR_EOF,
// which counts as success here, but a full decoder (EAGAIN) comes back as an error, so receive has
// to be emptied between packets.
Result<void> AudioStreamDecoder::send(const AVPacket* packet) {
    const int ret = avcodec_send_packet(m_decoder.get(), packet);
    if (ret < 0 && ret != AVERROR_EOF)
        return fail(avError(ret, QStringLiteral("decoding audio")));
    return {};
}

// An empty result means that the decoder wants another packet or has reached its end; the two are
// not told apart. Frames that convert to nothing are passed over by the loop, so they never look
// like that end.
Result<std::optional<AudioStreamDecoder::Chunk>> AudioStreamDecoder::receive() {
    for (;;) {
        const int ret = avcodec_receive_frame(m_decoder.get(), m_frame.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return std::optional<Chunk>();
        if (ret < 0)
            return fail(avError(ret, QStringLiteral("decoding audio")));
        auto converted = convert(m_frame.get());
        // The converted samples lie in m_samples, so the frame's buffers can go back before the
        // result is looked at.
        av_frame_unref(m_frame.get());
        if (!converted)
            return fail(converted.error());
        if (*converted)
            return std::optional<Chunk>(m_chunk);
    }
}

// Flushing also ends draining, so a decoder that has reached its end takes packets again.
void AudioStreamDecoder::reset() {
    avcodec_flush_buffers(m_decoder.get());
    // A new resampler on the next frame: no samples of before the seek linger in it.
    m_resampler.reset();
    m_inRate = 0;
}

// False means that this frame yields no samples and the caller should go on to the next; only a
// failed conversion is an error.
Result<bool> AudioStreamDecoder::convert(const AVFrame* frame) {
    const int inChannels = frame->ch_layout.nb_channels;
    if (!isUsableAudioFormat(frame->sample_rate, inChannels) || frame->nb_samples <= 0)
        return false;
    const bool own = m_conversion == Conversion::own;
    const int outRate = own ? frame->sample_rate : kPlayerRate;
    AVChannelLayout outLayout{};
    if (own)
        av_channel_layout_copy(&outLayout, &frame->ch_layout);
    else
        av_channel_layout_default(&outLayout, 2);
    const int outChannels = outLayout.nb_channels;

    // Rate, format or layout can change in mid-stream, and a resampler is set up for one
    // combination only. Samples still held by the old one are dropped with it.
    if (!m_resampler || m_inRate != frame->sample_rate || m_inFormat != frame->format ||
        av_channel_layout_compare(&m_inLayout, &frame->ch_layout) != 0) {
        m_resampler.reset();
        SwrContext* context = nullptr;
        const int ret = swr_alloc_set_opts2(&context, &outLayout, AV_SAMPLE_FMT_FLT, outRate, const_cast<AVChannelLayout*>(&frame->ch_layout),
                                            static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
        // Ownership is taken before the result is checked, so the reset in the failure branch
        // frees the context whichever call failed.
        m_resampler.reset(context);
        if (ret < 0 || swr_init(m_resampler.get()) < 0) {
            av_channel_layout_uninit(&outLayout);
            m_resampler.reset();
            // A layout the resampler cannot take: this frame is passed over like any
            // other without a usable format.
            return false;
        }
        // Noted only once the resampler is ready. After a failure m_resampler stays null, so the
        // next frame tries the setup again.
        m_inRate = frame->sample_rate;
        m_inFormat = frame->format;
        av_channel_layout_uninit(&m_inLayout);
        av_channel_layout_copy(&m_inLayout, &frame->ch_layout);
    }
    // Only the setup needs this layout; outChannels was read from it before.
    av_channel_layout_uninit(&outLayout);

    // What the resampler still holds from earlier frames comes out first, so the output
    // starts that much before this frame.
    const std::int64_t delay = swr_get_delay(m_resampler.get(), outRate);
    // An upper bound for each channel that includes the samples still held back, so swr_convert
    // has room for all it can give.
    const int capacity = swr_get_out_samples(m_resampler.get(), frame->nb_samples);
    if (capacity <= 0)
        return false;
    // The output is interleaved: 1200 samples per channel in stereo need 2400 floats. Resizing may
    // move the buffer, which ends the life of the pointer in an earlier chunk.
    m_samples.resize(static_cast<std::size_t>(capacity) * outChannels);
    auto* out = reinterpret_cast<std::uint8_t*>(m_samples.data());
    const int converted = swr_convert(m_resampler.get(), &out, capacity, const_cast<const std::uint8_t**>(frame->extended_data),
                                      frame->nb_samples);
    if (converted < 0)
        return fail(avError(converted, QStringLiteral("converting audio")));
    // The resampler may keep a short frame entirely to itself; its samples come out with a later
    // one.
    if (converted == 0)
        return false;
    const std::int64_t pts = frame->best_effort_timestamp;
    // Multiplied before divided: 76800 / 48000 must come out as 1.6, not a hair below.
    double time = pts == AV_NOPTS_VALUE ? NAN : static_cast<double>(pts) * m_timeBase.num / m_timeBase.den;
    // A timestamp of 96000 in units of 1/48000 is 2.0 s; with 24 samples held back at 48000 Hz the
    // chunk starts at 1.9995 s. Without a timestamp the time stays NaN, which callers have to
    // expect.
    if (!std::isnan(time))
        time -= static_cast<double>(delay) / outRate;
    // The count is per channel, and the pointer is borrowed from m_samples.
    m_chunk = Chunk{m_samples.data(), converted, outChannels, outRate, time};
    return true;
}

} // namespace vesk::media
