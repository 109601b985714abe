#include "platform/portal/ScreenCastFrameSource.h"

#include "platform/portal/PortalScreenCast.h"

#include <time.h>

namespace vesk {

namespace {
std::chrono::nanoseconds castClockNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}
constexpr std::chrono::seconds kFirstPicture{10};
// A stream that sent a picture this recently is moving: its next one is due.
constexpr std::chrono::milliseconds kMoving{50};
// How long a grab waits for that next picture.
constexpr std::chrono::milliseconds kCatchUp{10};
} // namespace

Result<std::unique_ptr<ScreenCastFrameSource>> ScreenCastFrameSource::open(QDBusConnection bus, QObject* context,
                                                                           const QRect& crop, QSize monitorSize, int fps,
                                                                           std::chrono::milliseconds portalTimeout) {
    auto session = PortalScreenCast::openAndWait(bus, context, portalTimeout);
    if (!session)
        return fail(session.error());
    auto stream = PipeWireStream::connect(session->pipeWireFd, session->stream.nodeId, fps);
    if (!stream) {
        PortalScreenCast::close(bus, session->handle);
        return fail(FrameSourceError::streamStopped(stream.error().description));
    }
    std::unique_ptr<ScreenCastFrameSource> source(new ScreenCastFrameSource(bus, session->handle, std::move(*stream)));
    const auto first = source->m_stream->waitForFirstFrame(kFirstPicture);
    if (!first)
        return fail(FrameSourceError::streamStopped(first.error().description));
    // The crop in the stream's pixels: the monitor's, scaled when the stream is smaller
    // or larger than the monitor.
    QRect inStream = crop;
    if (!crop.isEmpty() && monitorSize.isValid() && monitorSize != *first) {
        const double sx = double(first->width()) / monitorSize.width();
        const double sy = double(first->height()) / monitorSize.height();
        inStream = QRect(int(crop.x() * sx), int(crop.y() * sy), int(crop.width() * sx), int(crop.height() * sy));
    }
    source->m_crop = inStream.isEmpty() ? QRect() : inStream & QRect(QPoint(0, 0), *first);
    source->m_frameSize = crop.isEmpty() ? (monitorSize.isValid() ? monitorSize : *first) : crop.size();
    return source;
}

ScreenCastFrameSource::ScreenCastFrameSource(QDBusConnection bus, QString session, std::unique_ptr<PipeWireStream> stream)
    : m_bus(std::move(bus)), m_session(std::move(session)), m_stream(std::move(stream)) {}

ScreenCastFrameSource::~ScreenCastFrameSource() {
    m_stream.reset();
    PortalScreenCast::close(m_bus, m_session);
}

std::optional<Error> ScreenCastFrameSource::streamFailure() {
    if (auto why = m_stream->ended())
        return FrameSourceError::streamStopped(*why);
    return std::nullopt;
}

Result<SourceFrame> ScreenCastFrameSource::grab() {
    if (auto failure = streamFailure())
        return fail(*failure);
    std::optional<PipeWireStream::Frame> frame = m_stream->newest();
    // The compositor and the recording each keep their own frame clock. When the two tick
    // at nearly the same moment, a grab just before the compositor's picture gives the old
    // one again, and the next grab skips one; while the stream moves, a grab that finds
    // nothing new waits a moment for what is due.
    if (frame && frame->sequence == m_lastSequence && castClockNow() - frame->hostTime < kMoving)
        frame = m_stream->newerThan(m_lastSequence, kCatchUp);
    SourceFrame out;
    if (!frame || frame->image.isNull()) {
        out.status = 1;
        out.hostTime = castClockNow();
        return out;
    }
    const bool fresh = frame->sequence != m_lastSequence;
    m_lastSequence = frame->sequence;
    // A picture seen before stands on this grab's tick.
    out.hostTime = fresh ? frame->hostTime : castClockNow();
    out.status = frame->corrupted && fresh ? 1 : 0;
    QImage image = m_crop.isEmpty() ? frame->image : frame->image.copy(m_crop);
    if (image.size() != m_frameSize)
        image = image.scaled(m_frameSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    out.image = std::move(image);
    return out;
}

} // namespace vesk
