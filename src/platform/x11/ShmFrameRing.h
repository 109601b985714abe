#pragma once

#include "foundation/Error.h"

#include <QImage>
#include <QSize>

#include <memory>
#include <optional>

namespace vesk::x11 {

class XcbConnection;
class ShmSegment;

// A fixed set of shared-memory segments that frames are grabbed into and handed down
// the encoder path without a copy. A segment is taken for a grab, travels inside the
// frame's image, and comes back when the last copy of that image is gone (the
// converter has read it). With every segment out the grab has nowhere to go: the frame
// is dropped rather than a segment still being read overwritten.
//
// The segments are made and touched once, up front, so no grab pays for faulting in
// fresh pages. They outlive the ring while images still point into them. Thread-safe.
class ShmFrameRing {
public:
    // `count` segments of `segmentBytes` each, attached to the server on `conn`.
    static Result<std::unique_ptr<ShmFrameRing>> create(std::shared_ptr<XcbConnection> conn, std::size_t segmentBytes,
                                                        int count);
    ~ShmFrameRing();
    ShmFrameRing(const ShmFrameRing&) = delete;
    ShmFrameRing& operator=(const ShmFrameRing&) = delete;

    class Pool;

    // One segment taken from the ring; it goes back when the slot is destroyed, unless
    // it was turned into an image.
    class Slot {
    public:
        Slot(Slot&& other) noexcept;
        Slot& operator=(Slot&& other) noexcept;
        ~Slot();
        const ShmSegment& segment() const;
        std::uint8_t* data() const;

    private:
        friend class ShmFrameRing;
        Slot(std::shared_ptr<Pool> pool, int index) : m_pool(std::move(pool)), m_index(index) {}
        std::shared_ptr<Pool> m_pool;
        int m_index = -1;
    };

    // A free segment; none when every segment is out.
    std::optional<Slot> acquire();
    // A free segment, or else a new one (made and touched now) while the ring holds fewer
    // than `most`; none when every segment is out and no more may be, or can be, made.
    std::optional<Slot> acquireGrowing(int most);
    std::size_t segmentBytes() const;

    // The slot's memory as an image of `size` with rows of `stride` bytes; the segment
    // returns to the ring when the last copy of the image is destroyed.
    static QImage toImage(Slot slot, QSize size, int stride, QImage::Format format);

    int capacity() const;
    int freeCount() const;

private:
    explicit ShmFrameRing(std::shared_ptr<Pool> pool) : m_pool(std::move(pool)) {}
    std::shared_ptr<Pool> m_pool;
};

} // namespace vesk::x11
