/*
 * Answers single questions about a movie, opening a fresh MediaInput for each call and closing it
 * on return. Duration and track facts come from what opening has already collected in the format
 * context. The first frame also needs a decoder, which is fed packets until a picture comes out;
 * that picture is then scaled and turned upright. Failures of opening are passed on unchanged.
 */
#include "media/MediaProbe.h"

#include "media/AudioDecoding.h"
#include "media/FrameConverter.h"
#include "media/MediaError.h"
#include "media/MediaInput.h"
#include "media/VideoDecoding.h"

namespace vesk::media {

Result<double> probeMovieDuration(const QString& path, const MediaInterrupt& interrupt) {
    auto input = MediaInput::open(path, interrupt);
    if (!input)
        return fail(input.error());
    if (auto seconds = (*input)->durationSeconds())
        return *seconds;
    return fail(mediaError(AVERROR_INVALIDDATA, QStringLiteral("'%1' records no duration").arg((*input)->fileName())));
}

Result<QImage> probeFirstFrame(const QString& path, int maxSide, const MediaInterrupt& interrupt) {
    auto opened = MediaInput::open(path, interrupt);
    if (!opened)
        return fail(opened.error());
    MediaInput& input = **opened;
    auto streamIndex = input.bestVideoStream();
    if (!streamIndex)
        return fail(streamIndex.error());
    const AVStream* stream = input.format()->streams[*streamIndex];
    auto decoder = openDecoder(stream, DecoderThreads::lowLatency);
    if (!decoder)
        return fail(decoder.error());
    auto packet = allocPacket();
    auto frame = allocFrame();
    if (!packet || !frame)
        return fail(!packet ? packet.error() : frame.error());

    const QString doing = QStringLiteral("decoding the first frame of '%1'").arg(input.fileName());
    bool flushed = false;
    for (;;) {
        // Asks for a picture before feeding more data, since a decoder may need several packets
        // before its first output. EAGAIN means it wants another packet, so the loop goes on to
        // read one.
        const int received = avcodec_receive_frame(decoder->get(), frame->get());
        if (received == 0)
            break;
        if (received == AVERROR_EOF)
            return fail(mediaError(AVERROR_INVALIDDATA, doing + QStringLiteral(": the stream holds no frame")));
        if (received != AVERROR(EAGAIN))
            return fail(avError(received, doing));
        if (interrupt.isDue())
            return fail(avError(AVERROR_EXIT, doing));
        if (flushed)
            return fail(mediaError(AVERROR_INVALIDDATA, doing + QStringLiteral(": the stream holds no frame")));
        const int read = av_read_frame(input.format(), packet->get());
        if (read == AVERROR_EOF) {
            // A null packet starts draining: the decoder hands out the pictures it still holds,
            // then reports AVERROR_EOF.
            avcodec_send_packet(decoder->get(), nullptr);
            flushed = true;
            continue;
        }
        if (read < 0)
            return fail(avError(read, doing));
        if ((*packet)->stream_index == *streamIndex) {
            const int sent = avcodec_send_packet(decoder->get(), packet->get());
            // A damaged packet before the first good picture is skipped, as players do.
            if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR(EAGAIN))
                return fail(avError(sent, doing));
        }
        // Packets of other streams are dropped here too; without this, the next read would
        // overwrite a reference still held.
        av_packet_unref(packet->get());
    }

    const DisplayOrientation orientation = streamOrientation(stream);
    const QSize coded((*frame)->width, (*frame)->height);
    // The bound applies to the upright picture, but conversion runs before turning, so the size is
    // mapped back to the decoder's axes. With square pixels, a 1920x1080 frame shown turned by 90
    // degrees and a maxSide of 320 gives 180x320 upright, hence a conversion to 320x180.
    const QSize upright = fitWithin(uprightDisplaySize(stream, coded, orientation), QSize(maxSide, maxSide));
    FrameConverter converter;
    auto image = converter.convert(frame->get(), orientation.decodedSize(upright));
    if (!image)
        return fail(image.error());
    return orientation.apply(*image);
}

Result<TrackFacts> probeTrackFacts(const QString& path, const MediaInterrupt& interrupt) {
    auto opened = MediaInput::open(path, interrupt);
    if (!opened)
        return fail(opened.error());
    const AVFormatContext* format = (*opened)->format();
    TrackFacts facts;
    facts.audioTracks = audioTracksOf(format);
    // A missing video stream is no error here: `video` stays empty and the audio tracks are still
    // returned.
    if (auto index = (*opened)->bestVideoStream()) {
        const AVStream* stream = format->streams[*index];
        // Unknown rates such as 0/0 become 0 instead of being divided; 30000/1001 gives about
        // 29.97.
        const auto rate = [](AVRational r) { return r.num > 0 && r.den > 0 ? av_q2d(r) : 0.0; };
        TrackFacts::Video video;
        video.nominalFrameRate = rate(stream->avg_frame_rate);
        if (video.nominalFrameRate <= 0)
            video.nominalFrameRate = rate(stream->r_frame_rate);
        video.codedSize = QSize(stream->codecpar->width, stream->codecpar->height);
        video.orientation = streamOrientation(stream);
        facts.video = video;
    }
    return facts;
}

} // namespace vesk::media
