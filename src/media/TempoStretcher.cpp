/*
 * Runs sound through a libavfilter chain of abuffer, one or more atempo filters and abuffersink.
 * make() builds and configures the chain; after that each push() wraps samples in a frame, feeds
 * it in and drains whatever is ready. finish() signals the end of input, which releases the
 * samples the filters still hold, so it comes last and no push() may follow. A single AVFrame is
 * shared by feeding and draining, and each use leaves it empty for the next.
 */
#include "media/TempoStretcher.h"

#include "media/MediaError.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>

namespace vesk::media {

namespace {

const QString kDoing = QStringLiteral("changing the sound's tempo");

} // namespace

// The product of the steps equals `speed`. A speed of 5 gives 2, 2 and 1.25; a speed of 0.2 gives
// 0.5, 0.5 and 0.8. The remainder is pushed even when it is 1, so the list is never empty.
std::vector<double> TempoStretcher::steps(double speed) {
    std::vector<double> result;
    double rest = speed;
    while (rest > 2.0) {
        result.push_back(2.0);
        rest /= 2.0;
    }
    while (rest < 0.5) {
        result.push_back(0.5);
        rest /= 0.5;
    }
    result.push_back(rest);
    return result;
}

// The graph owns every filter context created in it; m_in and m_out only point into it and stay
// valid as long as m_graph lives. An early return frees the partly built graph with `made`.
Result<TempoStretcher> TempoStretcher::make(double speed) {
    TempoStretcher made;
    made.m_graph.reset(avfilter_graph_alloc());
    if (!made.m_graph)
        return fail(avError(AVERROR(ENOMEM), kDoing));
    AVFilterGraph* graph = made.m_graph.get();
    // The time base of 1/48000 makes a pts a count of sample frames. The rate, format and layout
    // must agree with what push() sets on its frames.
    const QByteArray args = QByteArrayLiteral("time_base=1/48000:sample_rate=48000:sample_fmt=flt:channel_layout=stereo");
    if (const int ret = avfilter_graph_create_filter(&made.m_in, avfilter_get_by_name("abuffer"), "in", args.constData(), nullptr, graph);
        ret < 0)
        return fail(avError(ret, kDoing));
    if (const int ret = avfilter_graph_create_filter(&made.m_out, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr, graph);
        ret < 0)
        return fail(avError(ret, kDoing));
    // Always the last filter linked so far; each tempo step is attached to it, and the sink goes
    // on after the loop.
    AVFilterContext* previous = made.m_in;
    for (const double step : steps(speed)) {
        AVFilterContext* tempo = nullptr;
        const QByteArray tempoArgs = QByteArray::number(step, 'f', 6);
        if (const int ret = avfilter_graph_create_filter(&tempo, avfilter_get_by_name("atempo"), nullptr, tempoArgs.constData(), nullptr, graph);
            ret < 0)
            return fail(avError(ret, kDoing));
        if (const int ret = avfilter_link(previous, 0, tempo, 0); ret < 0)
            return fail(avError(ret, kDoing));
        previous = tempo;
    }
    if (const int ret = avfilter_link(previous, 0, made.m_out, 0); ret < 0)
        return fail(avError(ret, kDoing));
    // Formats are negotiated here across the finished chain, so all links must exist by now.
    if (const int ret = avfilter_graph_config(graph, nullptr); ret < 0)
        return fail(avError(ret, kDoing));
    auto frame = allocFrame();
    if (!frame)
        return fail(frame.error());
    made.m_frame = std::move(*frame);
    return made;
}

// `samples` is interleaved, so 960 floats make 480 frames. The data is copied, and the caller's
// buffer is free again on return.
Result<void> TempoStretcher::push(std::span<const float> samples, std::int64_t pts, std::vector<float>& out) {
    AVFrame* frame = m_frame.get();
    av_frame_unref(frame);
    // The sample count, format and layout must be set before av_frame_get_buffer, which sizes the
    // allocation from them.
    frame->nb_samples = static_cast<int>(samples.size() / kChannels);
    frame->format = AV_SAMPLE_FMT_FLT;
    frame->sample_rate = kRate;
    av_channel_layout_default(&frame->ch_layout, kChannels);
    frame->pts = pts;
    if (const int ret = av_frame_get_buffer(frame, 0); ret < 0)
        return fail(avError(ret, kDoing));
    std::copy_n(samples.begin(), static_cast<std::size_t>(frame->nb_samples) * kChannels, reinterpret_cast<float*>(frame->data[0]));
    // On success the source takes over the frame's reference and resets the frame, which lets
    // drain() receive output into the same one.
    if (const int ret = av_buffersrc_add_frame(m_in, frame); ret < 0)
        return fail(avError(ret, kDoing));
    drain(out);
    return {};
}

Result<void> TempoStretcher::finish(std::vector<float>& out) {
    // A null frame marks the end of the stream.
    if (const int ret = av_buffersrc_add_frame(m_in, nullptr); ret < 0)
        return fail(avError(ret, kDoing));
    drain(out);
    return {};
}

// Appends to `out` without clearing it. Having no output yet is normal: the sink returns
// AVERROR(EAGAIN) until the filters have enough input, and AVERROR_EOF once finish() has emptied
// them, and either ends the loop.
void TempoStretcher::drain(std::vector<float>& out) {
    AVFrame* frame = m_frame.get();
    while (av_buffersink_get_frame(m_out, frame) >= 0) {
        const auto* samples = reinterpret_cast<const float*>(frame->data[0]);
        out.insert(out.end(), samples, samples + static_cast<std::size_t>(frame->nb_samples) * kChannels);
        av_frame_unref(frame);
    }
}

} // namespace vesk::media
