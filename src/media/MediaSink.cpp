/*
 * Gives FFmpeg's muxer an I/O context whose callbacks write to and seek in a file descriptor that
 * the sink owns. Both ways of making a sink end in wrap, which ties descriptor, buffer and context
 * together. Bytes go from FFmpeg's buffer through writePacket to the kernel. The first failed
 * write leaves its errno in m_writeErrno, which stops later writes and is what sync reports.
 */
#include "media/MediaSink.h"

#include "media/MediaError.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/mem.h>
}

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::media {
namespace {
constexpr int kSinkBufferSize = 256 * 1024;
constexpr std::int64_t kWritebackEvery = 8 * 1024 * 1024;
} // namespace

MediaSink::~MediaSink() {
    // The context goes first, since its callbacks point at this object and use the descriptor
    // closed below.
    m_io.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

Result<std::unique_ptr<MediaSink>> MediaSink::createFile(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    // open takes a C string that ends at the first NUL, so such a path would create a file under a
    // shorter name.
    if (path.contains(QChar(u'\0')))
        return fail(avError(AVERROR(EINVAL), QStringLiteral("creating '%1'").arg(name)));
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return fail(avError(AVERROR(errno), QStringLiteral("creating '%1'").arg(name)));
    return wrap(fd, name);
}

Result<std::unique_ptr<MediaSink>> MediaSink::adoptDescriptor(int fd, const QString& name) {
    if (fd < 0)
        return fail(avError(AVERROR(EBADF), QStringLiteral("writing '%1'").arg(name)));
    return wrap(fd, name);
}

Result<std::unique_ptr<MediaSink>> MediaSink::wrap(int fd, const QString& name) {
    std::unique_ptr<MediaSink> sink(new MediaSink);
    // From here the sink owns the descriptor, so the failure returns below close it too.
    sink->m_fd = fd;
    sink->m_name = name;
    struct stat status {};
    sink->m_seekable = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    auto* buffer = static_cast<unsigned char*>(av_malloc(kSinkBufferSize));
    if (!buffer)
        return fail(avError(AVERROR(ENOMEM), QStringLiteral("writing '%1'").arg(name)));
    sink->m_io.reset(avio_alloc_context(buffer, kSinkBufferSize, 1, sink.get(), nullptr, &MediaSink::writePacket,
                                        sink->m_seekable ? &MediaSink::seek : nullptr));
    if (!sink->m_io) {
        // The context takes over the buffer only when it is created, so here it must be freed by
        // hand.
        av_free(buffer);
        return fail(avError(AVERROR(ENOMEM), QStringLiteral("writing '%1'").arg(name)));
    }
    sink->m_io->seekable = sink->m_seekable ? AVIO_SEEKABLE_NORMAL : 0;
    return sink;
}

int MediaSink::writePacket(void* opaque, std::uint8_t* buffer, int size) {
    auto* self = static_cast<MediaSink*>(opaque);
    // Once a write has failed, later bytes would follow a gap or the cut made below, so they are
    // refused with the same errno.
    if (const int earlier = self->m_writeErrno.load())
        return AVERROR(earlier);
    int written = 0;
    while (written < size) {
        const ssize_t n = ::write(self->m_fd, buffer + written, static_cast<size_t>(size - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Saved at once, because ftruncate can overwrite errno. Before the first flush
            // m_wholeSize is 0, so the file is cut to nothing.
            const int err = errno;
            self->m_writeErrno.store(err);
            if (self->m_seekable)
                (void)::ftruncate(self->m_fd, self->m_wholeSize);
            return AVERROR(err);
        }
        written += static_cast<int>(n);
    }
    // The kernel starts writing what has gathered while the movie goes on, so the fsync
    // that makes the file durable at its end waits only for the last of it.
    self->m_unstartedBytes += written;
    // With full 256 KiB buffers this happens on every 32nd call. The call does not wait for the
    // disk and gives no durability, so sync still needs fsync.
    if (self->m_seekable && self->m_unstartedBytes >= kWritebackEvery) {
        ::sync_file_range(self->m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        self->m_unstartedBytes = 0;
    }
    return written;
}

std::int64_t MediaSink::seek(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<MediaSink*>(opaque);
    // FFmpeg asks for the file's size through the seek callback; the position must not move.
    if (whence & AVSEEK_SIZE) {
        struct stat status {};
        return ::fstat(self->m_fd, &status) == 0 ? status.st_size : AVERROR(errno);
    }
    // AVSEEK_FORCE is FFmpeg's own flag and would make whence invalid for lseek.
    const off_t at = ::lseek(self->m_fd, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

void MediaSink::flush() {
    avio_flush(m_io.get());
    struct stat status {};
    if (m_seekable && m_writeErrno.load() == 0 && ::fstat(m_fd, &status) == 0)
        m_wholeSize = status.st_size;
}

Result<void> MediaSink::sync() {
    flush();
    // avio_flush returns nothing, so a failure while flushing shows only here.
    if (const int err = m_writeErrno.load())
        return fail(avError(AVERROR(err), QStringLiteral("writing '%1'").arg(m_name)));
    if (m_seekable && ::fsync(m_fd) != 0)
        return fail(avError(AVERROR(errno), QStringLiteral("writing '%1' to disk").arg(m_name)));
    return {};
}

} // namespace vesk::media
