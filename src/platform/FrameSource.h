#pragma once

#include "foundation/Error.h"

#include <QImage>
#include <QSize>

#include <chrono>
#include <optional>

namespace vesk {

// One picture of a recorded stream.
struct SourceFrame {
    // Format_RGB32, the size of FrameSource::frameSize(). Its pixels may live in a buffer
    // of the source, which gets the buffer back when the last copy of the image is gone:
    // hold it no longer than needed, and never write to it after handing it on.
    QImage image;
    // CLOCK_MONOTONIC time at which the picture was taken.
    std::chrono::nanoseconds hostTime{0};
    // The source's status of the frame: 0 is a complete frame; absent when the source
    // gives none.
    std::optional<int> status = 0;
};

// A screen stream for a recording: pictures of one rectangle of one display, taken when
// asked. The X11 source reads the root window; the Wayland screencast plugs in here.
// Used by one thread at a time.
class FrameSource {
public:
    virtual ~FrameSource() = default;

    // The size of the pictures, in device pixels.
    virtual QSize frameSize() const = 0;

    // Takes a picture now. Fails with FrameSourceError::noFreeBuffer when every buffer
    // is still held downstream (the frame is dropped, the stream goes on), or with the
    // error that ended the stream (see streamFailure).
    virtual Result<SourceFrame> grab() = 0;

    // Why the stream cannot go on (the display server went away, the recorded display
    // left); nothing while it can.
    virtual std::optional<Error> streamFailure() = 0;
};

namespace FrameSourceError {
inline constexpr const char* kDomain = "vesk.framesource";
inline constexpr int kNoFreeBuffer = 1;
inline constexpr int kStreamStopped = 2;
inline Error noFreeBuffer() {
    return Error(QString::fromLatin1(kDomain), kNoFreeBuffer, QStringLiteral("every frame buffer is still in use"));
}
inline Error streamStopped(const QString& why) { return Error(QString::fromLatin1(kDomain), kStreamStopped, why); }
inline bool isNoFreeBuffer(const Error& e) { return e.domain == QLatin1StringView(kDomain) && e.code == kNoFreeBuffer; }
} // namespace FrameSourceError

} // namespace vesk
