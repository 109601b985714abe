#pragma once

#include "foundation/Error.h"
#include "media/MediaHandles.h"
#include "media/MediaInterrupt.h"

#include <QString>

#include <memory>
#include <optional>

namespace vesk::media {

// One movie file opened for demuxing. The file is opened by us (never through a symbolic
// link's surprises in FFmpeg's protocol layer: no URL schemes, no nested files such as a
// playlist's segments) and read through an I/O context that polls the interrupt, so a
// file that never delivers gives up at the deadline instead of blocking. Only regular
// files and FIFOs are accepted. Used by one thread at a time.
class MediaInput {
public:
    // Which streams opening probes (reads and decodes their first packets to learn their
    // formats and start times).
    enum class Probe {
        allStreams,
        // The sound tracks only, for a reader of sound: the others are set to be skipped
        // (AVDISCARD_ALL) and keep what the header says of them. Learning a video
        // stream's format decodes several frames, which takes tens of milliseconds for a
        // full-HD movie and tells a sound reader nothing.
        audioOnly,
    };

    // Opens `path`, reads the container header and probes the streams.
    static Result<std::unique_ptr<MediaInput>> open(const QString& path, const MediaInterrupt& interrupt = {},
                                                    Probe probe = Probe::allStreams);
    ~MediaInput();
    MediaInput(const MediaInput&) = delete;
    MediaInput& operator=(const MediaInput&) = delete;

    AVFormatContext* format() const { return m_format.get(); }
    const QString& path() const { return m_path; }
    // The file name, for error texts.
    QString fileName() const;

    // Later reads and seeks give up under this condition instead.
    void setInterrupt(const MediaInterrupt& interrupt) { m_interrupt = interrupt; }
    const MediaInterrupt& interrupt() const { return m_interrupt; }

    // Length in seconds: the container's, else the longest stream's; absent when
    // neither is known or it is not a positive finite number.
    std::optional<double> durationSeconds() const;

    // Index of the main video stream; fails when the file has none.
    Result<int> bestVideoStream() const;

private:
    MediaInput() = default;

    static int readPacket(void* opaque, std::uint8_t* buffer, int size);
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence);
    static int interruptCallback(void* opaque);

    QString m_path;
    int m_fd = -1;
    bool m_regularFile = false;
    MediaInterrupt m_interrupt;
    // Declared before the format context, so the context is closed first.
    IoContextPtr m_io;
    InputFormatPtr m_format;
};

} // namespace vesk::media
