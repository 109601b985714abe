#pragma once

#include "foundation/Error.h"
#include "media/MediaHandles.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

namespace vesk::media {

// The file a movie is written into, seen by the muxer as an FFmpeg I/O context over our
// own file descriptor. Every write error is kept with its errno, so the writer can
// report "No space left on device" rather than a generic I/O failure. Writes come from
// one thread at a time (the header from the caller, then the mux thread).
class MediaSink {
public:
    // Creates `path` as a new file: never an existing one, never through a symbolic link.
    static Result<std::unique_ptr<MediaSink>> createFile(const QString& path);
    // Takes over `fd` (open for writing, for example a file whose name was reserved by
    // creating it); it is closed with the sink. `name` is used in error texts.
    static Result<std::unique_ptr<MediaSink>> adoptDescriptor(int fd, const QString& name);
    ~MediaSink();
    MediaSink(const MediaSink&) = delete;
    MediaSink& operator=(const MediaSink&) = delete;

    AVIOContext* io() const { return m_io.get(); }
    const QString& name() const { return m_name; }
    // The errno of the first failed write, 0 while every write succeeded.
    int writeErrno() const { return m_writeErrno.load(); }
    // Pushes FFmpeg's buffer to the file. The writer flushes where the file is whole (a
    // fragmented movie after each fragment): a write that fails later cuts the file back
    // to the last such end, so a disk that fills leaves a movie that opens, not one that
    // ends inside a box.
    void flush();
    // flush, then fsync; the error of a failed fsync.
    Result<void> sync();

private:
    MediaSink() = default;
    static Result<std::unique_ptr<MediaSink>> wrap(int fd, const QString& name);
    // FFmpeg 5.1 passes the buffer without const.
    static int writePacket(void* opaque, std::uint8_t* buffer, int size);
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence);

    int m_fd = -1;
    bool m_seekable = false;
    QString m_name;
    std::atomic<int> m_writeErrno{0};
    std::int64_t m_unstartedBytes = 0; // written since the kernel was last asked to write back
    std::int64_t m_wholeSize = 0;      // the file's size after the last flush that wrote everything
    IoContextPtr m_io;
};

} // namespace vesk::media
