#pragma once

#include "platform/x11/X11PixelFormat.h"

#include <QImage>
#include <QRect>

#include <memory>
#include <mutex>

namespace vesk::x11 {

class XcbConnection;
class ShmSegment;
class ShmFrameRing;
class X11OpaqueCopy;

// Reads the pixels of a rectangle of the root window into an opaque QImage.
//
// With MIT-SHM the server writes the pixels into shared memory. `reusedSegment` (the
// default) keeps a few segments of the root's size, touched once, and hands a large grab
// out in one of them as the image's own pixels, so the server's copy is the only one; the
// segment comes back for later grabs once the image is gone (with every segment still
// out, a grab is copied out of a segment of its own). A grab much smaller than the
// segment is copied out of it instead, so that a small image never holds a whole screen
// of memory. Where the server can (X11OpaqueCopy) it writes the pixels opaque itself;
// else a second pass over them, on several threads, sets their top byte. `freshSegment`
// gives every grab a new segment and hands it out, but then every grab pays for faulting
// in fresh pages on both sides, which costs far more than a copy (see bench/capture).
// Without MIT-SHM (a remote display, or a server that refuses the segment) a plain
// GetImage is used.
class X11Grabber {
public:
    enum class Strategy { freshSegment, reusedSegment, noShm };

    explicit X11Grabber(std::shared_ptr<XcbConnection> conn, Strategy strategy = Strategy::reusedSegment);
    ~X11Grabber();

    // `area` must lie inside the root window. Safe to call from any thread; grabs on the
    // same grabber are serialised.
    Result<QImage> grab(const QRect& area);

    // The strategy in effect (noShm once SHM turned out to be unavailable).
    Strategy strategy() const;
    const PixelLayout& layout() const { return m_layout; }

private:
    Result<QImage> grabFresh(const QRect& area);
    Result<QImage> grabReused(const QRect& area, const QRect& rootRect);
    Result<QImage> grabPlain(const QRect& area);
    Result<void> shmGetImage(const ShmSegment& segment, const QRect& area);
    // Opaque host-order RGB32 pixels of `area` at the start of `segment`, rows packed.
    Result<void> fillOpaque(const ShmSegment& segment, const QRect& area);
    bool shmUsable();
    QRect rootRect() const;

    // Segments of the root's size that grabs are handed out in.
    static constexpr int kMostSegments = 3;

    std::shared_ptr<XcbConnection> m_conn;
    PixelLayout m_layout;
    mutable std::mutex m_mutex;
    Strategy m_strategy;
    bool m_shmChecked = false;
    std::unique_ptr<ShmSegment> m_reused; // layouts other than host RGB32: converted from here
    std::unique_ptr<ShmFrameRing> m_segments;
    std::unique_ptr<X11OpaqueCopy> m_opaqueCopy;
    bool m_opaqueCopyChecked = false;
};

// The pixel layout of the root window's visual and depth.
Result<PixelLayout> rootPixelLayout(XcbConnection& conn);

} // namespace vesk::x11
