#include "media/MediaReader.h"

#include "media/AudioDecoding.h"
#include "media/BgraToYuv420.h"
#include "media/FrameConverter.h"
#include "media/MediaError.h"
#include "media/MediaInput.h"
#include "media/VideoDecoding.h"

#include <cmath>
#include <optional>
#include <set>

namespace vesk::media {

std::optional<AudioTrackRole> audioTrackRole(const AudioTrackInfo& track) { return audioTrackRole(track.title); }

namespace {
// Frame times come from integer ticks times a rounded time base, asked times from
// divisions: 30000 × (1/90000) lands a hair above 200/600. A frame counts as not after
// the asked time within this margin, far below any frame interval.
constexpr double kTimeMargin = 1e-6;
} // namespace

// A frame out of the decoder, not yet converted.
struct DecodedFrame {
    FramePtr frame;
    double time = 0;
    // The decoder reported damage in this picture.
    bool damaged = false;
};

class MediaReaderState {
public:
    std::unique_ptr<MediaInput> input;
    AVStream* stream = nullptr;
    int streamIndex = -1;
    CodecContextPtr decoder;
    PacketPtr packet;
    DisplayOrientation orientation;
    QSize naturalSize;
    QSize frameSize;
    std::vector<AudioTrackInfo> audioTracks;
    FrameConverter converter;

    // The last frame at or before the last asked time, and the first one after it.
    std::optional<DecodedFrame> current;
    std::optional<DecodedFrame> lookahead;
    // Time of the newest frame taken from the decoder since the last seek.
    std::optional<double> decodedUpTo;
    bool drained = false;
    bool flushSent = false;
    // Presentation times of packets the decoder refused.
    std::set<double> failedTimes;
    // The converted picture of `current`, kept for repeated asks of the same frame.
    std::optional<VideoFrame> currentImage;
    std::optional<MediaReader::Picture> currentPicture;
    std::optional<YuvPicturePool> picturePool;
    const std::atomic<bool>* abandon = nullptr;

    double secondsOf(std::int64_t timestamp) const {
        return timestamp == AV_NOPTS_VALUE ? NAN : static_cast<double>(timestamp) * av_q2d(stream->time_base);
    }

    Result<void> seekBefore(double seconds);
    // The next frame out of the decoder; none at the end of the stream.
    Result<std::optional<DecodedFrame>> decodeNext();
    // Decodes (seeking where that is shorter) until `current` is the frame at `seconds`.
    Result<void> advanceTo(double seconds);
    // The frame to show for `seconds` once advanced there, or why there is none.
    Result<const DecodedFrame*> shownFrame(double seconds);
    Result<VideoFrame> answer(double seconds);
    Result<MediaReader::Picture> answerPicture(double seconds);
    // Whether the decoder's frame already is what the encoder takes, at frameSize.
    bool isEncoderReady(const AVFrame* frame) const;
    void forgetConverted() {
        currentImage.reset();
        currentPicture.reset();
    }
};

Result<void> MediaReaderState::seekBefore(double seconds) {
    const std::int64_t target = static_cast<std::int64_t>(std::floor(seconds / av_q2d(stream->time_base)));
    if (const int ret = av_seek_frame(input->format(), streamIndex, target, AVSEEK_FLAG_BACKWARD); ret < 0) {
        // Some files cannot seek backwards past their first key frame: start over.
        if (const int again = av_seek_frame(input->format(), streamIndex, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY); again < 0)
            return fail(avError(ret, QStringLiteral("seeking in '%1'").arg(input->fileName())));
    }
    avcodec_flush_buffers(decoder.get());
    current.reset();
    lookahead.reset();
    forgetConverted();
    decodedUpTo.reset();
    drained = false;
    flushSent = false;
    return {};
}

Result<std::optional<DecodedFrame>> MediaReaderState::decodeNext() {
    const QString doing = QStringLiteral("decoding '%1'").arg(input->fileName());
    auto frame = allocFrame();
    if (!frame)
        return fail(frame.error());
    for (;;) {
        const int received = avcodec_receive_frame(decoder.get(), frame->get());
        if (received == 0) {
            DecodedFrame decoded;
            decoded.time = secondsOf((*frame)->best_effort_timestamp);
            if (std::isnan(decoded.time))
                decoded.time = decodedUpTo ? *decodedUpTo + 1e-6 : 0.0;
            decoded.damaged = (*frame)->decode_error_flags != 0 || ((*frame)->flags & AV_FRAME_FLAG_CORRUPT);
            decoded.frame = std::move(*frame);
            decodedUpTo = decoded.time;
            return std::optional<DecodedFrame>(std::move(decoded));
        }
        if (received == AVERROR_EOF) {
            drained = true;
            return std::optional<DecodedFrame>();
        }
        if (received != AVERROR(EAGAIN))
            return fail(avError(received, doing));
        if (flushSent) {
            drained = true;
            return std::optional<DecodedFrame>();
        }
        if (input->interrupt().isDue() || (abandon && abandon->load(std::memory_order_relaxed)))
            return fail(avError(AVERROR_EXIT, doing));
        const int read = av_read_frame(input->format(), packet.get());
        if (read == AVERROR_EOF) {
            avcodec_send_packet(decoder.get(), nullptr);
            flushSent = true;
            continue;
        }
        if (read < 0)
            return fail(avError(read, doing));
        if (packet->stream_index == streamIndex) {
            const double time = secondsOf(packet->pts);
            const int sent = avcodec_send_packet(decoder.get(), packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN)) {
                // The picture of this packet is lost; the ones after it may still decode.
                if (!std::isnan(time))
                    failedTimes.insert(time);
                else if (sent != AVERROR_INVALIDDATA)
                    return fail(avError(sent, doing));
            }
        }
        av_packet_unref(packet.get());
    }
}

Result<const DecodedFrame*> MediaReaderState::shownFrame(double seconds) {
    const QString doing = QStringLiteral("reading the frame at %1 s of '%2'").arg(seconds).arg(input->fileName());
    const DecodedFrame* shown = current ? &*current : (lookahead ? &*lookahead : nullptr);
    if (!shown)
        return fail(mediaError(AVERROR_INVALIDDATA, doing + QStringLiteral(": the movie holds no decodable frame")));
    // A picture that failed between the shown frame and the asked time is the one
    // that should be on screen.
    const auto failed = failedTimes.upper_bound(shown->time);
    if (shown->damaged || (current && failed != failedTimes.end() && *failed <= seconds + kTimeMargin))
        return fail(mediaError(AVERROR_INVALIDDATA, doing + QStringLiteral(": the frame is damaged")));
    return shown;
}

bool MediaReaderState::isEncoderReady(const AVFrame* frame) const {
    // The matrix and range the converter would read the frame with are the encoder's.
    const bool bt709 = frame->colorspace == AVCOL_SPC_BT709 ||
                       (frame->colorspace == AVCOL_SPC_UNSPECIFIED && frame->height >= 720);
    return frame->format == AV_PIX_FMT_YUV420P && bt709 && frame->color_range != AVCOL_RANGE_JPEG &&
           orientation.isIdentity() && QSize(frame->width, frame->height) == frameSize && frame->width % 2 == 0 &&
           frame->height % 2 == 0;
}

Result<MediaReader::Picture> MediaReaderState::answerPicture(double seconds) {
    auto shown = shownFrame(seconds);
    if (!shown)
        return fail(shown.error());
    const DecodedFrame& decoded = **shown;
    if (isEncoderReady(decoded.frame.get())) {
        YuvPicture picture = YuvPicture::referencing(decoded.frame.get());
        if (picture.isNull())
            return fail(avError(AVERROR(ENOMEM), QStringLiteral("holding a decoded frame")));
        return MediaReader::Picture{std::move(picture), decoded.time};
    }
    const bool isCurrent = current && *shown == &*current;
    if (isCurrent && currentPicture && currentPicture->time == decoded.time)
        return *currentPicture;
    auto image = answer(seconds);
    if (!image)
        return fail(image.error());
    const QSize size(image->image.width() & ~1, image->image.height() & ~1);
    if (!picturePool || picturePool->size() != size)
        picturePool.emplace(size);
    YuvPicture picture = picturePool->take();
    if (picture.isNull())
        return fail(avError(AVERROR(ENOMEM), QStringLiteral("allocating a %1x%2 picture").arg(size.width()).arg(size.height())));
    convertBgraToYuv420Bt709(image->image.constBits(), int(image->image.bytesPerLine()), size.width(), size.height(),
                             picture.writablePlane(0), picture.stride(0), picture.writablePlane(1), picture.stride(1),
                             picture.writablePlane(2), picture.stride(2));
    MediaReader::Picture result{std::move(picture), image->time};
    if (isCurrent)
        currentPicture = result;
    return result;
}

Result<VideoFrame> MediaReaderState::answer(double seconds) {
    auto found = shownFrame(seconds);
    if (!found)
        return fail(found.error());
    const DecodedFrame* shown = *found;
    if (shown == &*current && currentImage && currentImage->time == shown->time)
        return *currentImage;
    const QSize decodedTarget = orientation.decodedSize(frameSize);
    auto image = converter.convert(shown->frame.get(), decodedTarget);
    if (!image)
        return fail(image.error());
    VideoFrame result{orientation.apply(*image), shown->time};
    if (current && shown == &*current)
        currentImage = result;
    return result;
}

MediaReader::MediaReader(std::unique_ptr<MediaReaderState> state) : m_state(std::move(state)) {}
MediaReader::~MediaReader() = default;

Result<std::unique_ptr<MediaReader>> MediaReader::open(const QString& path, const Options& options) {
    auto state = std::make_unique<MediaReaderState>();
    auto input = MediaInput::open(path, options.interrupt);
    if (!input)
        return fail(input.error());
    state->input = std::move(*input);
    auto index = state->input->bestVideoStream();
    if (!index)
        return fail(index.error());
    state->streamIndex = *index;
    AVFormatContext* format = state->input->format();
    state->stream = format->streams[*index];
    state->audioTracks = audioTracksOf(format);
    // Only the chosen video stream is demuxed into packets we look at; the rest are
    // skipped by the demuxer.
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (static_cast<int>(i) != *index)
            format->streams[i]->discard = AVDISCARD_ALL;
    auto decoder = openDecoder(state->stream, DecoderThreads::throughput);
    if (!decoder)
        return fail(decoder.error());
    state->decoder = std::move(*decoder);
    auto packet = allocPacket();
    if (!packet)
        return fail(packet.error());
    state->packet = std::move(*packet);
    state->orientation = streamOrientation(state->stream);
    const QSize coded(state->stream->codecpar->width, state->stream->codecpar->height);
    if (coded.isEmpty())
        return fail(mediaError(AVERROR_INVALIDDATA, QStringLiteral("'%1' has a video stream without a picture size")
                                                        .arg(state->input->fileName())));
    state->naturalSize = uprightDisplaySize(state->stream, coded, state->orientation);
    state->frameSize = fitWithin(state->naturalSize, QSize(std::max(0, options.maxWidth), 0));
    state->converter.setFast(options.fastConversion);
    return std::unique_ptr<MediaReader>(new MediaReader(std::move(state)));
}

std::optional<double> MediaReader::durationSeconds() const { return m_state->input->durationSeconds(); }
QSize MediaReader::naturalSize() const { return m_state->naturalSize; }
QSize MediaReader::frameSize() const { return m_state->frameSize; }
void MediaReader::setFrameBound(QSize bound) {
    const QSize size = bound.isEmpty() ? m_state->naturalSize.expandedTo(QSize(1, 1)) : fitWithin(m_state->naturalSize, bound);
    if (size == m_state->frameSize)
        return;
    m_state->frameSize = size;
    // The kept picture of the current frame has the old size.
    m_state->forgetConverted();
}
DisplayOrientation MediaReader::orientation() const { return m_state->orientation; }
const std::vector<AudioTrackInfo>& MediaReader::audioTracks() const { return m_state->audioTracks; }
void MediaReader::setInterrupt(const MediaInterrupt& interrupt) { m_state->input->setInterrupt(interrupt); }
void MediaReader::setAbandonFlag(const std::atomic<bool>* flag) { m_state->abandon = flag; }

MediaReader::TimeBase MediaReader::videoTimeBase() const {
    return TimeBase{m_state->stream->time_base.num, m_state->stream->time_base.den};
}

double MediaReader::nominalFrameRate() const {
    const AVRational rate = m_state->stream->avg_frame_rate;
    return rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
}

Result<VideoFrame> MediaReader::frameAt(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    if (auto advanced = m_state->advanceTo(seconds); !advanced)
        return fail(advanced.error());
    return m_state->answer(seconds);
}

Result<MediaReader::Picture> MediaReader::pictureAt(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    if (auto advanced = m_state->advanceTo(seconds); !advanced)
        return fail(advanced.error());
    return m_state->answerPicture(seconds);
}

Result<void> MediaReaderState::advanceTo(double seconds) {
    MediaReaderState& s = *this;

    // Seek when going back, or when a key frame lies between what was decoded and the
    // asked time (decoding up to it would be wasted).
    const double limit = seconds + kTimeMargin;
    bool seek = s.current && limit < s.current->time;
    if (!seek && (!s.lookahead || s.lookahead->time <= limit)) {
        const std::int64_t target = static_cast<std::int64_t>(std::floor(limit / av_q2d(s.stream->time_base)));
        const AVIndexEntry* key = avformat_index_get_entry_from_timestamp(s.stream, target, AVSEEK_FLAG_BACKWARD);
        if (key) {
            const double keyTime = s.secondsOf(key->timestamp);
            seek = s.decodedUpTo ? keyTime > *s.decodedUpTo : keyTime > 0;
        }
    }
    if (seek)
        if (auto sought = s.seekBefore(limit); !sought)
            return fail(sought.error());

    for (;;) {
        if (s.lookahead && s.lookahead->time <= limit) {
            s.current = std::move(s.lookahead);
            s.lookahead.reset();
            s.forgetConverted();
            continue;
        }
        if (s.lookahead || s.drained)
            break;
        auto next = s.decodeNext();
        if (!next)
            return fail(next.error());
        if (*next)
            s.lookahead = std::move(**next);
    }
    return {};
}

Result<std::optional<VideoFrame>> MediaReader::nextFrame() {
    MediaReaderState& s = *m_state;
    if (!s.lookahead && !s.drained) {
        auto next = s.decodeNext();
        if (!next)
            return fail(next.error());
        if (*next)
            s.lookahead = std::move(**next);
    }
    if (!s.lookahead)
        return std::optional<VideoFrame>();
    s.current = std::move(s.lookahead);
    s.lookahead.reset();
    s.forgetConverted();
    auto frame = s.answer(s.current->time);
    if (!frame)
        return fail(frame.error());
    return std::optional<VideoFrame>(std::move(*frame));
}

} // namespace vesk::media
