#pragma once

#include "platform/FrameSource.h"
#include "platform/portal/PipeWireStream.h"

#include <QDBusConnection>
#include <QRect>

#include <memory>

namespace vesk {

// A recording's frames on Wayland: a monitor (or window) the desktop portal shares, read
// from its PipeWire stream, and for an area a crop of it. The compositor sends a picture
// when something changed; a grab between two gives the newest picture again, at the
// grab's time, and the recording's frame clock keeps the cadence. A buffer the producer
// marks corrupted is an incomplete frame (status 1). The session ends with the source.
class ScreenCastFrameSource : public FrameSource {
public:
    // Opens the session (asking the user where the desktop does), connects to its stream
    // and waits for the first picture. `crop` is the part to record in the monitor's own
    // pixels, counted from its top-left corner (empty: all of it); `monitorSize` is the
    // monitor's size in the same pixels, used when the stream comes at another size.
    // Never on `context`'s thread, which must run its event loop meanwhile.
    static Result<std::unique_ptr<ScreenCastFrameSource>> open(QDBusConnection bus, QObject* context, const QRect& crop,
                                                               QSize monitorSize, int fps,
                                                               std::chrono::milliseconds portalTimeout = std::chrono::minutes(5));
    ~ScreenCastFrameSource() override;

    QSize frameSize() const override { return m_frameSize; }
    Result<SourceFrame> grab() override;
    std::optional<Error> streamFailure() override;

private:
    ScreenCastFrameSource(QDBusConnection bus, QString session, std::unique_ptr<PipeWireStream> stream);

    QDBusConnection m_bus;
    QString m_session;
    std::unique_ptr<PipeWireStream> m_stream;
    QRect m_crop;      // in stream pixels; empty: the whole picture
    QSize m_frameSize;
    std::uint64_t m_lastSequence = 0;
};

} // namespace vesk
