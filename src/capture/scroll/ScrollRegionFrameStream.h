#pragma once

#include "capture/scroll/ScrollFrameStream.h"

#include <QByteArray>
#include <QRect>
#include <QRectF>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace vesk {

namespace x11 {
class X11FrameSource;
class XcbConnection;
} // namespace x11

// The frame source of one scroll run on X11: the run's area of the root window, grabbed
// through MIT-SHM on a connection of its own, without the pointer, on the thread
// "scroll.stream". Only changed frames are delivered: the server reports damage to the
// root window (XDamage), and a grab is taken when damage that meets the area came in since
// the last one, at most 30 a second, plus one at the start. So a newer frame means that
// the page repainted. Only the newest frame is kept, copied out of the shared memory at
// once so that the segment goes back to the ring.
//
// The area is the logical rectangle made integral in device pixels and cut to its display:
// the server refuses a grab outside the root window, and frames are never resampled, since
// resampling blurs every row the stitcher compares.
class ScrollRegionFrameStream final : public ScrollFrameStream,
                                      public std::enable_shared_from_this<ScrollRegionFrameStream> {
public:
    // Starts the stream for `rect` (logical, global) of display `displayId` (the first
    // display when that one has gone). Nothing when the area is empty there, when there is
    // no X server (logged), or when one of `ownWindows` shows over the area: a root grab
    // shows every window there, so frames would show ours. GUI thread.
    static std::shared_ptr<ScrollRegionFrameStream> start(std::uint32_t displayId, const QRectF& rect,
                                                          const std::set<std::uint32_t>& ownWindows,
                                                          const QByteArray& displayName = {});
    ~ScrollRegionFrameStream() override;

    std::optional<ScrollStreamFrame> latestFrame() const override;
    QFuture<std::optional<QImage>> snapshot() override;
    // Runs off the GUI thread; a second stop does nothing.
    QFuture<void> stop() override;

    // The grabbed area, in root pixels.
    QRect area() const { return m_area; }

private:
    ScrollRegionFrameStream(QRect area, std::unique_ptr<x11::X11FrameSource> source,
                            std::shared_ptr<x11::XcbConnection> damageConnection);
    void run(std::stop_token stop);
    // One grab copied out of the ring; nothing on failure, with the error in `error`.
    std::optional<QImage> grabCopy(QString* error);
    void publish(QImage image);
    void systemStop(const QString& error);

    QRect m_area;
    std::mutex m_grabMutex; // the frame source is used by one thread at a time
    std::unique_ptr<x11::X11FrameSource> m_source;
    std::shared_ptr<x11::XcbConnection> m_damageConnection;
    std::uint32_t m_damage = 0;
    std::uint8_t m_damageEventBase = 0;

    mutable std::mutex m_frameMutex;
    std::optional<ScrollStreamFrame> m_latest;

    std::atomic<bool> m_hasStopped{false};
    std::atomic<bool> m_systemStopped{false};
    std::jthread m_thread;
};

} // namespace vesk
