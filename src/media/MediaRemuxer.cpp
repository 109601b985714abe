#include "media/MediaRemuxer.h"

#include "media/MediaError.h"
#include "media/MediaHandles.h"
#include "media/MediaInput.h"
#include "media/MediaLog.h"
#include "media/MediaSink.h"
#include "media/Mp4EditLists.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vesk::media {
namespace {

constexpr AVRational kRemuxTimeBase{1, kRemuxTimescale};
// Re-seeks allowed when the key frame found starts after the start (a B-frame movie
// whose index is searched by decoding time).
constexpr int kMaxSeekRetries = 8;

Error remuxError(RemuxFailure part, Error cause) {
    Error error(QString::fromLatin1(kRemuxErrorDomain), static_cast<int>(part), cause.description);
    return error.causedBy(std::move(cause));
}

std::unexpected<Error> failAt(RemuxFailure part, Error cause) { return fail(remuxError(part, std::move(cause))); }

QString streamKind(const AVStream* stream) {
    const char* type = av_get_media_type_string(stream->codecpar->codec_type);
    const char* codec = avcodec_get_name(stream->codecpar->codec_id);
    QString text = QString::fromLatin1(type ? type : "unknown");
    if (stream->codecpar->codec_id == AV_CODEC_ID_NONE && stream->codecpar->codec_tag) {
        char tag[AV_FOURCC_MAX_STRING_SIZE] = {};
        av_fourcc_make_string(tag, stream->codecpar->codec_tag);
        return text + QStringLiteral(" '%1'").arg(QString::fromLatin1(tag));
    }
    return text + QStringLiteral(" '%1'").arg(QString::fromLatin1(codec));
}

void copyTag(const AVStream* from, AVStream* to, const char* key, const char* asKey = nullptr) {
    if (const AVDictionaryEntry* entry = av_dict_get(from->metadata, key, nullptr, 0))
        av_dict_set(&to->metadata, asKey ? asKey : key, entry->value, 0);
}

} // namespace

std::optional<RemuxFailure> remuxFailure(const Error& error) {
    if (error.domain != QLatin1String(kRemuxErrorDomain))
        return std::nullopt;
    switch (error.code) {
    case static_cast<int>(RemuxFailure::source): return RemuxFailure::source;
    case static_cast<int>(RemuxFailure::streams): return RemuxFailure::streams;
    case static_cast<int>(RemuxFailure::writing): return RemuxFailure::writing;
    default: return std::nullopt;
    }
}

class RemuxState {
public:
    // A source stream and what the cut does with it.
    struct StreamPlan {
        int output = -1; // -1: left out
        bool video = false;
        bool audio = false;
        bool done = false;
        std::int64_t startTs = 0; // the range in the stream's own time base
        std::int64_t endTs = 0;
    };

    RemuxRange range;
    std::unique_ptr<MediaInput> input;
    OutputFormatPtr output;
    int videoStream = -1;
    std::vector<StreamPlan> plans;
    std::vector<QString> leftOut;
    bool written = false;
};

MediaRemuxer::MediaRemuxer(std::unique_ptr<RemuxState> state) : m_state(std::move(state)) {}
MediaRemuxer::~MediaRemuxer() = default;

const std::vector<QString>& MediaRemuxer::leftOutStreams() const { return m_state->leftOut; }

Result<std::unique_ptr<MediaRemuxer>> MediaRemuxer::open(const QString& source, RemuxRange range,
                                                         const MediaInterrupt& interrupt) {
    initMediaLog();
    const QString name = QFileInfo(source).fileName();
    const QString doing = QStringLiteral("opening '%1'").arg(name);
    if (source.contains(QChar(u'\0')))
        return failAt(RemuxFailure::source, avError(AVERROR(EINVAL), doing));
    // Only a regular file: opening a FIFO or a device could wait for a writer that never
    // comes, and a folder is no movie. A link loop fails here with ELOOP.
    struct stat status {};
    if (::stat(QFile::encodeName(source).constData(), &status) != 0)
        return failAt(RemuxFailure::source, avError(AVERROR(errno), doing));
    if (!S_ISREG(status.st_mode))
        return failAt(RemuxFailure::source, avError(AVERROR(S_ISDIR(status.st_mode) ? EISDIR : EINVAL), doing));

    auto state = std::make_unique<RemuxState>();
    state->range = range;
    auto input = MediaInput::open(source, interrupt);
    if (!input)
        return failAt(RemuxFailure::source, input.error());
    state->input = std::move(*input);
    AVFormatContext* in = state->input->format();
    auto video = state->input->bestVideoStream();
    if (!video)
        return failAt(RemuxFailure::source, video.error());
    state->videoStream = *video;

    const auto duration = state->input->durationSeconds();
    const bool startPastEnd = duration && double(range.startTicks) / kRemuxTimescale >= *duration;
    if (range.startTicks < 0 || range.endTicks <= range.startTicks || startPastEnd)
        return failAt(RemuxFailure::source,
                      mediaError(AVERROR(EINVAL), QStringLiteral("the range %1 to %2 (1/600 s) does not lie in '%3'")
                                                      .arg(range.startTicks)
                                                      .arg(range.endTicks)
                                                      .arg(name)));

    AVFormatContext* out = nullptr;
    if (const int ret = avformat_alloc_output_context2(&out, nullptr, "mp4", nullptr); ret < 0)
        return failAt(RemuxFailure::streams, avError(ret, QStringLiteral("creating the MP4 muxer")));
    state->output.reset(out);

    state->plans.resize(in->nb_streams);
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVStream* from = in->streams[i];
        const AVCodecParameters* params = from->codecpar;
        RemuxState::StreamPlan& plan = state->plans[i];
        plan.video = params->codec_type == AVMEDIA_TYPE_VIDEO && !(from->disposition & AV_DISPOSITION_ATTACHED_PIC);
        plan.audio = params->codec_type == AVMEDIA_TYPE_AUDIO;
        const bool kind = plan.video || plan.audio || params->codec_type == AVMEDIA_TYPE_SUBTITLE;
        if (!kind || avformat_query_codec(out->oformat, params->codec_id, FF_COMPLIANCE_NORMAL) != 1) {
            if (static_cast<int>(i) == state->videoStream)
                return failAt(RemuxFailure::streams,
                              mediaError(AVERROR(EINVAL), QStringLiteral("MP4 cannot hold the video of '%1' (%2)")
                                                              .arg(name, streamKind(from))));
            state->leftOut.push_back(QStringLiteral("stream %1 (%2)").arg(i).arg(streamKind(from)));
            plan.video = plan.audio = false;
            continue;
        }
        AVStream* to = avformat_new_stream(out, nullptr);
        if (!to)
            return failAt(RemuxFailure::streams, avError(AVERROR(ENOMEM), QStringLiteral("adding a track")));
        if (const int ret = avcodec_parameters_copy(to->codecpar, params); ret < 0)
            return failAt(RemuxFailure::streams, avError(ret, QStringLiteral("copying the parameters of stream %1").arg(i)));
        // The source container's tag may mean something else in MP4; the muxer picks its own.
        to->codecpar->codec_tag = 0;
        to->time_base = from->time_base;
        to->avg_frame_rate = from->avg_frame_rate;
        to->sample_aspect_ratio = from->sample_aspect_ratio;
        to->disposition = from->disposition;
        // The audio role lives in the title and the handler name; FFmpeg's MP4 reader
        // gives only the handler name, so it stands in for a missing title.
        copyTag(from, to, "handler_name");
        copyTag(from, to, "language");
        if (av_dict_get(from->metadata, "title", nullptr, 0))
            copyTag(from, to, "title");
        else
            copyTag(from, to, "handler_name", "title");
        // The display matrix keeps a rotated movie upright.
        for (int s = 0; s < from->nb_side_data; ++s) {
            const AVPacketSideData& side = from->side_data[s];
            if (std::uint8_t* data = av_stream_new_side_data(to, side.type, side.size))
                std::copy_n(side.data, side.size, data);
        }
        plan.output = to->index;
        plan.startTs = av_rescale_q(range.startTicks, kRemuxTimeBase, from->time_base);
        plan.endTs = av_rescale_q(range.endTicks, kRemuxTimeBase, from->time_base);
    }
    return std::unique_ptr<MediaRemuxer>(new MediaRemuxer(std::move(state)));
}

Result<void> MediaRemuxer::writeTo(int outputFd, const QString& outputName) {
    RemuxState& state = *m_state;
    if (state.written)
        return failAt(RemuxFailure::writing, mediaError(AVERROR(EINVAL), QStringLiteral("writing a cut twice")));
    state.written = true;
    AVFormatContext* in = state.input->format();
    AVFormatContext* out = state.output.get();
    const QString sourceName = state.input->fileName();

    // The sink closes what it is given; the caller keeps its own descriptor to sync.
    const int fd = outputFd >= 0 ? ::fcntl(outputFd, F_DUPFD_CLOEXEC, 0) : -1;
    if (outputFd >= 0 && fd < 0)
        return failAt(RemuxFailure::writing, avError(AVERROR(errno), QStringLiteral("writing '%1'").arg(outputName)));
    auto sink = MediaSink::adoptDescriptor(fd, outputName);
    if (!sink)
        return failAt(RemuxFailure::writing, sink.error());
    out->pb = (*sink)->io();
    out->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Whatever happens, the context must not keep pointing at the sink's I/O.
    struct DetachIo {
        AVFormatContext* context;
        ~DetachIo() { context->pb = nullptr; }
    } detach{out};
    const auto writeFailure = [&](int ret, const QString& doing) {
        if (const int err = (*sink)->writeErrno())
            return remuxError(RemuxFailure::writing, avError(AVERROR(err), QStringLiteral("writing '%1'").arg(outputName)));
        return remuxError(RemuxFailure::writing, avError(ret, doing));
    };

    auto packet = allocPacket();
    if (!packet)
        return failAt(RemuxFailure::writing, packet.error());
    AVPacket* pkt = packet->get();

    // Find the key frame at or before the start; packets read while looking are kept.
    const RemuxState::StreamPlan& main = state.plans[state.videoStream];
    std::int64_t seekTarget = main.startTs;
    std::vector<PacketPtr> pending;
    bool atEnd = false;
    for (int attempt = 0;; ++attempt) {
        pending.clear();
        const int sought = avformat_seek_file(in, state.videoStream, INT64_MIN, seekTarget, seekTarget, AVSEEK_FLAG_BACKWARD);
        if (sought < 0)
            return failAt(RemuxFailure::source, avError(sought, QStringLiteral("seeking in '%1'").arg(sourceName)));
        std::optional<std::int64_t> keyTime;
        for (;;) {
            const int ret = av_read_frame(in, pkt);
            if (ret == AVERROR_EOF) {
                atEnd = true;
                break;
            }
            if (ret < 0) {
                if (state.input->interrupt().isDue())
                    return failAt(RemuxFailure::writing, avError(ret, QStringLiteral("reading '%1'").arg(sourceName)));
                return failAt(RemuxFailure::source, avError(ret, QStringLiteral("reading '%1'").arg(sourceName)));
            }
            PacketPtr kept(av_packet_alloc());
            if (!kept)
                return failAt(RemuxFailure::writing, avError(AVERROR(ENOMEM), QStringLiteral("reading a packet")));
            av_packet_move_ref(kept.get(), pkt);
            const bool isMain = kept->stream_index == state.videoStream;
            const std::int64_t pts = kept->pts != AV_NOPTS_VALUE ? kept->pts : kept->dts;
            const std::int64_t dts = kept->dts != AV_NOPTS_VALUE ? kept->dts : kept->pts;
            pending.push_back(std::move(kept));
            if (isMain) {
                if (pts != AV_NOPTS_VALUE && pts > main.startTs && dts != AV_NOPTS_VALUE)
                    keyTime = std::min(pts, dts);
                break;
            }
        }
        // The frame shown at the start lies in an earlier group of pictures; a seek to
        // the start's time found none before it only when the movie begins after it.
        if (!keyTime || attempt == kMaxSeekRetries || *keyTime - 1 >= seekTarget)
            break;
        const std::int64_t earlier = *keyTime - 1;
        if (in->streams[state.videoStream]->start_time != AV_NOPTS_VALUE &&
            *keyTime <= in->streams[state.videoStream]->start_time)
            break;
        seekTarget = earlier;
    }

    AVDictionary* raw = nullptr;
    // The pre-roll before the start keeps its negative times, and an edit list per track
    // makes players begin at the start itself.
    av_dict_set(&raw, "use_editlist", "1", 0);
    av_dict_set(&raw, "avoid_negative_ts", "disabled", 0);
    // The movie's clock is the range's own, so the edits end exactly at its end.
    av_dict_set_int(&raw, "movie_timescale", kRemuxTimescale, 0);
    // The cut goes out in the sink's whole buffers: left at its default, FFmpeg hands a
    // custom output to the file after every packet, a write per packet (tens of
    // thousands for a few minutes of movie). The sink is flushed at the end.
    out->flush_packets = 0;
    const int header = avformat_write_header(out, &raw);
    const DictionaryPtr unused(raw);
    if (header < 0) {
        if ((*sink)->writeErrno())
            return fail(writeFailure(header, {}));
        return failAt(RemuxFailure::streams, avError(header, QStringLiteral("accepting the streams of '%1' in MP4").arg(sourceName)));
    }

    int tracked = 0;
    for (const RemuxState::StreamPlan& plan : state.plans)
        tracked += plan.output >= 0 && (plan.video || plan.audio) ? 1 : 0;
    bool shownInRange = false;
    std::size_t next = 0;
    while (tracked > 0) {
        if (next < pending.size()) {
            av_packet_move_ref(pkt, pending[next++].get());
        } else {
            if (atEnd)
                break;
            if (state.input->interrupt().isDue())
                return failAt(RemuxFailure::writing, avError(AVERROR_EXIT, QStringLiteral("reading '%1'").arg(sourceName)));
            const int ret = av_read_frame(in, pkt);
            if (ret == AVERROR_EOF)
                break;
            if (ret < 0)
                return failAt(RemuxFailure::writing, avError(ret, QStringLiteral("reading '%1'").arg(sourceName)));
        }
        const std::unique_ptr<AVPacket, void (*)(AVPacket*)> unref(pkt, av_packet_unref);
        if (pkt->stream_index < 0 || pkt->stream_index >= static_cast<int>(state.plans.size()))
            continue;
        RemuxState::StreamPlan& plan = state.plans[pkt->stream_index];
        if (plan.output < 0 || plan.done || (pkt->pts == AV_NOPTS_VALUE && pkt->dts == AV_NOPTS_VALUE))
            continue;
        if (pkt->pts == AV_NOPTS_VALUE)
            pkt->pts = pkt->dts;
        if (pkt->dts == AV_NOPTS_VALUE)
            pkt->dts = pkt->pts;
        if (plan.video) {
            // Decoding order: once a frame decodes at or after the end, every later one
            // is also shown after it. Earlier ones, shown past the end, may be the
            // references of frames shown before it, so they stay.
            if (pkt->dts >= plan.endTs) {
                plan.done = true;
                --tracked;
                continue;
            }
            if (pkt->stream_index == state.videoStream && pkt->pts < plan.endTs &&
                pkt->pts + std::max<std::int64_t>(pkt->duration, 1) > plan.startTs)
                shownInRange = true;
        } else if (pkt->pts >= plan.endTs) {
            if (plan.audio) {
                plan.done = true;
                --tracked;
            }
            continue;
        }
        const AVRational from = in->streams[pkt->stream_index]->time_base;
        pkt->pts -= plan.startTs;
        pkt->dts -= plan.startTs;
        av_packet_rescale_ts(pkt, from, out->streams[plan.output]->time_base);
        pkt->stream_index = plan.output;
        pkt->pos = -1;
        if (const int ret = av_interleaved_write_frame(out, pkt); ret < 0)
            return fail(writeFailure(ret, QStringLiteral("writing a packet to '%1'").arg(outputName)));
    }
    // A movie whose end is unknown (a recording cut short) shows here that the range
    // started past its last frame.
    if (!shownInRange)
        return failAt(RemuxFailure::source,
                      mediaError(AVERROR(EINVAL), QStringLiteral("no frame of '%1' lies in the range").arg(sourceName)));
    if (const int ret = av_write_trailer(out); ret < 0)
        return fail(writeFailure(ret, QStringLiteral("finishing '%1'").arg(outputName)));
    (*sink)->flush();
    if ((*sink)->writeErrno())
        return fail(writeFailure(0, {}));
    // The muxer makes each edit as long as the track's packets: past the end by the
    // reference frames a B-frame before the end needs, and by the rest of the audio
    // packet that holds the end. Cut to the range, every player stops at its end.
    if (auto limited = limitMp4Presentation(outputFd, state.range.endTicks - state.range.startTicks, kRemuxTimescale);
        !limited)
        return failAt(RemuxFailure::writing, limited.error());
    return {};
}

Result<void> remuxTimeRange(const QString& source, RemuxRange range, int outputFd, const QString& outputName,
                            const MediaInterrupt& interrupt) {
    auto remuxer = MediaRemuxer::open(source, range, interrupt);
    if (!remuxer)
        return fail(remuxer.error());
    return (*remuxer)->writeTo(outputFd, outputName);
}

} // namespace vesk::media
