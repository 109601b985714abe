/*
 * Feeds FFmpeg's demuxer from a file descriptor opened here. MediaInput::open checks the
 * descriptor, wraps it in an I/O context, and lets FFmpeg parse the header and then probe the
 * streams. The demuxer's later reads arrive in readPacket and, for regular files, its seeks in
 * seek; both work on m_fd and its single file position. The duration and stream queries use what
 * opening left in m_format.
 */
#include "media/MediaInput.h"

#include "media/MediaError.h"
#include "media/MediaLog.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::media {
namespace {

constexpr int kInputBufferSize = 64 * 1024;
// How often a read that waits for data looks at the interrupt again.
constexpr int kPollIntervalMs = 50;

// A movie never makes us open another file: no playlist segments, no external data
// references. FFmpeg calls this for every nested open.
int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

} // namespace

MediaInput::~MediaInput() {
    // The demuxer may still use its I/O context while it closes, and that context reads through
    // m_fd, so the descriptor goes last.
    m_format.reset();
    m_io.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

QString MediaInput::fileName() const { return QFileInfo(m_path).fileName(); }

int MediaInput::interruptCallback(void* opaque) {
    return static_cast<const MediaInput*>(opaque)->m_interrupt.isDue() ? 1 : 0;
}

// Returns what a single read delivered, which may be less than `size`. End of file becomes
// AVERROR_EOF, because FFmpeg expects that code from a read callback rather than 0.
int MediaInput::readPacket(void* opaque, std::uint8_t* buffer, int size) {
    auto* self = static_cast<MediaInput*>(opaque);
    for (;;) {
        if (self->m_interrupt.isDue())
            return AVERROR_EXIT;
        const ssize_t n = ::read(self->m_fd, buffer, static_cast<size_t>(size));
        if (n > 0)
            return static_cast<int>(n);
        if (n == 0)
            return AVERROR_EOF;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return AVERROR(errno);
        // EAGAIN means the non-blocking descriptor has no data yet. The result of poll is ignored
        // because the loop reads again either way; its timeout bounds how long a due interrupt
        // goes unnoticed here, about 50 ms.
        pollfd waiting{self->m_fd, POLLIN, 0};
        ::poll(&waiting, 1, kPollIntervalMs);
    }
}

std::int64_t MediaInput::seek(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<MediaInput*>(opaque);
    if (!self->m_regularFile)
        return AVERROR(ESPIPE);
    // With this flag FFmpeg asks for the file's size, not a new position; fstat answers without
    // moving the descriptor.
    if (whence & AVSEEK_SIZE) {
        struct stat status {};
        if (::fstat(self->m_fd, &status) != 0)
            return AVERROR(errno);
        return status.st_size;
    }
    const off_t at = ::lseek(self->m_fd, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

Result<std::unique_ptr<MediaInput>> MediaInput::open(const QString& path, const MediaInterrupt& interrupt, Probe probe) {
    initMediaLog();
    // Lives on the heap from the start because the callbacks registered below keep its raw
    // address. An early return destroys it, releasing whatever it has acquired so far.
    std::unique_ptr<MediaInput> input(new MediaInput);
    input->m_path = path;
    input->m_interrupt = interrupt;
    const QString doing = QStringLiteral("opening '%1'").arg(QFileInfo(path).fileName());

    // Non-blocking, so that opening a FIFO without a writer does not hang here.
    input->m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (input->m_fd < 0)
        return fail(avError(AVERROR(errno), doing));
    struct stat status {};
    if (::fstat(input->m_fd, &status) != 0)
        return fail(avError(AVERROR(errno), doing));
    input->m_regularFile = S_ISREG(status.st_mode);
    if (!input->m_regularFile && !S_ISFIFO(status.st_mode))
        return fail(avError(AVERROR(S_ISDIR(status.st_mode) ? EISDIR : EINVAL), doing));

    // Must come from FFmpeg's allocator, since the library may replace the buffer and
    // IoContextDeleter releases it with av_freep.
    auto* buffer = static_cast<unsigned char*>(av_malloc(kInputBufferSize));
    if (!buffer)
        return fail(avError(AVERROR(ENOMEM), doing));
    input->m_io.reset(avio_alloc_context(buffer, kInputBufferSize, 0, input.get(), &MediaInput::readPacket, nullptr,
                                         input->m_regularFile ? &MediaInput::seek : nullptr));
    if (!input->m_io) {
        av_free(buffer);
        return fail(avError(AVERROR(ENOMEM), doing));
    }
    input->m_io->seekable = input->m_regularFile ? AVIO_SEEKABLE_NORMAL : 0;

    AVFormatContext* context = avformat_alloc_context();
    if (!context)
        return fail(avError(AVERROR(ENOMEM), doing));
    context->pb = input->m_io.get();
    // Makes avformat_close_input leave `pb` alone; m_io owns it and frees it afterwards.
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    context->interrupt_callback = AVIOInterruptCB{&MediaInput::interruptCallback, input.get()};
    context->io_open = &refuseNestedOpen;
    // avformat_open_input frees the context itself when it fails.
    if (const int ret = avformat_open_input(&context, nullptr, nullptr, nullptr); ret < 0)
        return fail(avError(ret, doing));
    input->m_format.reset(context);
    if (probe == Probe::audioOnly)
        for (unsigned i = 0; i < context->nb_streams; ++i)
            if (context->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
                context->streams[i]->discard = AVDISCARD_ALL;
    if (const int ret = avformat_find_stream_info(context, nullptr); ret < 0)
        return fail(avError(ret, QStringLiteral("reading the streams of '%1'").arg(input->fileName())));
    return input;
}

std::optional<double> MediaInput::durationSeconds() const {
    const auto positive = [](double seconds) -> std::optional<double> {
        if (std::isfinite(seconds) && seconds > 0)
            return seconds;
        return std::nullopt;
    };
    // The container's duration counts in units of 1/AV_TIME_BASE s: 12,500,000 gives 12.5 s. A
    // zero or negative value falls through to the streams.
    if (m_format->duration != AV_NOPTS_VALUE)
        if (auto seconds = positive(static_cast<double>(m_format->duration) / AV_TIME_BASE))
            return seconds;
    std::optional<double> longest;
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        const AVStream* stream = m_format->streams[i];
        if (stream->duration == AV_NOPTS_VALUE)
            continue;
        // Each stream counts in its own time base: 900,000 ticks of 1/90000 s make 10 s.
        if (auto seconds = positive(static_cast<double>(stream->duration) * av_q2d(stream->time_base)))
            longest = std::max(longest.value_or(0.0), *seconds);
    }
    return longest;
}

Result<int> MediaInput::bestVideoStream() const {
    const int index = av_find_best_stream(m_format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return fail(avError(index, QStringLiteral("finding a video stream in '%1'").arg(fileName())));
    return index;
}

} // namespace vesk::media
