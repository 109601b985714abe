/*
 * Pairs FFmpeg's allocation functions with the calls that release them, so that ownership can sit
 * in the unique_ptr types of the header. Release functions that take a pointer's address clear
 * only the deleter's own parameter, not the caller's copy. allocFrame and allocPacket turn a null
 * result into an ENOMEM error, and referenceFrame starts from allocFrame.
 */
#include "media/MediaHandles.h"

#include "media/MediaError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace vesk::media {

void InputFormatDeleter::operator()(AVFormatContext* context) const { avformat_close_input(&context); }
void OutputFormatDeleter::operator()(AVFormatContext* context) const { avformat_free_context(context); }
void CodecContextDeleter::operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
void FrameDeleter::operator()(AVFrame* frame) const { av_frame_free(&frame); }
void PacketDeleter::operator()(AVPacket* packet) const { av_packet_free(&packet); }
void SwsContextDeleter::operator()(SwsContext* context) const { sws_freeContext(context); }
void SwrContextDeleter::operator()(SwrContext* context) const { swr_free(&context); }
void AudioFifoDeleter::operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
void FilterGraphDeleter::operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
void DictionaryDeleter::operator()(AVDictionary* dictionary) const { av_dict_free(&dictionary); }

void IoContextDeleter::operator()(AVIOContext* context) const {
    if (!context)
        return;
    // avio_context_free does not release the buffer, so it has to go first, while its address can
    // still be read from the context.
    av_freep(&context->buffer);
    avio_context_free(&context);
}

Result<FramePtr> allocFrame() {
    FramePtr frame(av_frame_alloc());
    if (!frame)
        return fail(avError(AVERROR(ENOMEM), QStringLiteral("allocating a frame")));
    return frame;
}

Result<PacketPtr> allocPacket() {
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return fail(avError(AVERROR(ENOMEM), QStringLiteral("allocating a packet")));
    return packet;
}

Result<FramePtr> referenceFrame(const AVFrame* frame) {
    auto copy = allocFrame();
    if (!copy)
        return copy;
    // The newly allocated frame is blank, as av_frame_ref requires of its destination. If
    // referencing fails, the handle in `copy` frees that frame on return.
    if (const int ret = av_frame_ref(copy->get(), frame); ret < 0)
        return fail(avError(ret, QStringLiteral("referencing a frame")));
    return copy;
}

} // namespace vesk::media
