#pragma once

#include "platform/x11/X11PixelFormat.h"

#include <QImage>
#include <QRect>

#include <memory>
#include <mutex>

namespace vesk::x11 {

class XcbConnection;
class ShmSegment;

// Reads the pixels of a rectangle of the root window into an opaque QImage.
//
// With MIT-SHM the server writes the pixels into shared memory. `reusedSegment` (the
// default) keeps one segment and copies each grab once into a new image;
// `freshSegment` gives every grab a segment of its own and hands it out as the image's
// buffer without a copy, but then every grab pays for faulting in fresh pages on both
// sides, which costs far more than the copy (see bench/capture). Without MIT-SHM (a
// remote display, or a server that refuses the segment) a plain GetImage is used.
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
    Result<QImage> grabReused(const QRect& area);
    Result<QImage> grabPlain(const QRect& area);
    Result<void> shmGetImage(const ShmSegment& segment, const QRect& area);
    bool shmUsable();
    QRect rootRect() const;

    std::shared_ptr<XcbConnection> m_conn;
    PixelLayout m_layout;
    mutable std::mutex m_mutex;
    Strategy m_strategy;
    bool m_shmChecked = false;
    std::unique_ptr<ShmSegment> m_reused;
};

// The pixel layout of the root window's visual and depth.
Result<PixelLayout> rootPixelLayout(XcbConnection& conn);

} // namespace vesk::x11
