/*
 * Reads a rectangle of the root window into an opaque QImage by one of three routes. grab() holds
 * the mutex throughout, checks the area against the root's current size and tries shared memory,
 * through grabFresh or grabReused as m_strategy says. If that fails it switches to grabPlain for
 * the rest of the grabber's life. m_layout, worked out once in the constructor, decides whether
 * the server's pixels can be used as they are or must pass through convertToRgb32. The private
 * helpers change the shared segments and flags without locking, so they rely on grab() holding the
 * mutex.
 */
#include "platform/x11/X11Grabber.h"

#include "foundation/AppLogger.h"
#include "platform/ScreenSource.h"
#include "foundation/ImageBands.h"
#include "platform/x11/ShmFrameRing.h"
#include "platform/x11/ShmSegment.h"
#include "platform/x11/X11OpaqueCopy.h"
#include "platform/x11/XcbConnection.h"

#include <xcb/shm.h>

namespace vesk::x11 {
namespace {

// Keeps the segment of a zero-copy image alive until Qt lets go of the image.
void releaseSegment(void* segment) { delete static_cast<ShmSegment*>(segment); }

QString describe(const QRect& r) { return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()); }

} // namespace

// Takes bits per pixel from the pixmap format of the root's depth, and the channel masks from the
// root's visual. Both must be found, since either alone does not say how to decode a pixel.
Result<PixelLayout> rootPixelLayout(XcbConnection& conn) {
    const xcb_screen_t* screen = conn.screen();
    PixelLayout layout;
    layout.depth = screen->root_depth;
    const xcb_setup_t* setup = xcb_get_setup(conn.get());
    layout.msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    bool formatFound = false;
    // Depth and storage size differ: a depth of 24 is commonly stored in 32 bits, so the size has
    // to be looked up rather than derived.
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        if (it.data->depth == screen->root_depth) {
            layout.bitsPerPixel = it.data->bits_per_pixel;
            formatFound = true;
        }
    }
    bool visualFound = false;
    // The break below leaves only the inner loop; visualFound in this condition ends the outer
    // one.
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem && !visualFound; xcb_depth_next(&d)) {
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->visual_id != screen->root_visual)
                continue;
            // For other visual classes trueColor becomes false, and convertToRgb32 then refuses
            // the pixels.
            layout.trueColor = v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR || v.data->_class == XCB_VISUAL_CLASS_DIRECT_COLOR;
            layout.redMask = v.data->red_mask;
            layout.greenMask = v.data->green_mask;
            layout.blueMask = v.data->blue_mask;
            visualFound = true;
            break;
        }
    }
    if (!formatFound || !visualFound)
        return fail(ScreenSourceError::unsupported(QStringLiteral("root visual or pixmap format not announced")));
    return layout;
}

X11Grabber::X11Grabber(std::shared_ptr<XcbConnection> conn, Strategy strategy)
    : m_conn(std::move(conn)), m_strategy(strategy) {
    // If the lookup fails, m_layout keeps the defaults of PixelLayout.
    if (auto layout = rootPixelLayout(*m_conn))
        m_layout = *layout;
    // Zero copy only works when the server's pixels already are Qt's RGB32 words.
    if (m_strategy == Strategy::freshSegment && !m_layout.isHostRgb32())
        m_strategy = Strategy::reusedSegment;
}

X11Grabber::~X11Grabber() = default;

X11Grabber::Strategy X11Grabber::strategy() const {
    std::lock_guard lock(m_mutex);
    return m_strategy;
}

// Asks the server only on the first call. Later calls answer from m_strategy, which grab() also
// sets to noShm when a shared-memory grab fails.
bool X11Grabber::shmUsable() {
    if (m_shmChecked)
        return m_strategy != Strategy::noShm;
    m_shmChecked = true;
    if (m_strategy == Strategy::noShm)
        return false;
    xcb_connection_t* c = m_conn->get();
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shm_id);
    // The extension's presence is tested before any request is sent, because xcb shuts down a
    // connection on which a request for an absent extension is made.
    auto version = ext && ext->present ? reply(xcb_shm_query_version_reply, c, xcb_shm_query_version(c)) : nullptr;
    if (!version) {
        AppLogger::log(QStringLiteral("[X11Screen] MIT-SHM unavailable; reading pixels with plain GetImage"), LogLevel::debug);
        m_strategy = Strategy::noShm;
        return false;
    }
    return true;
}

// The root window's size now: the sizes in the connection's setup are those of the moment
// it was opened, and RandR grows and shrinks the root as monitors come and go.
QRect X11Grabber::rootRect() const {
    xcb_connection_t* c = m_conn->get();
    if (auto geometry = reply(xcb_get_geometry_reply, c, xcb_get_geometry(c, m_conn->root())))
        return QRect(0, 0, geometry->width, geometry->height);
    // Without a geometry reply, the size from the connection's setup stands in.
    return QRect(0, 0, m_conn->screen()->width_in_pixels, m_conn->screen()->height_in_pixels);
}

Result<QImage> X11Grabber::grab(const QRect& area) {
    std::lock_guard lock(m_mutex);
    const QRect rootRect = this->rootRect();
    // On a 1920x1080 root, an area at x 1900 that is 40 wide would end at 1940 and is refused.
    // Refusing empty areas also keeps the height that grabPlain divides by from being zero.
    if (area.isEmpty() || !rootRect.contains(area))
        return fail(ScreenSourceError::badImage(QStringLiteral("area %1 is not inside the root window %2")
                                                    .arg(describe(area), describe(rootRect))));
    if (shmUsable()) {
        auto image = m_strategy == Strategy::freshSegment ? grabFresh(area) : grabReused(area, rootRect);
        if (image)
            return image;
        // A server that cannot reach our memory (remote, or another namespace) says so on
        // the first attach; from then on we read pixels over the socket.
        AppLogger::log(QStringLiteral("[X11Screen] Shared-memory grab failed, falling back to GetImage: ")
                           + image.error().description, LogLevel::warning);
        // Any failure on the shared-memory route ends it for this grabber, and the buffers kept
        // for it are dropped. The current grab still goes on to grabPlain, so the caller sees an
        // error only if that fails too.
        m_strategy = Strategy::noShm;
        m_reused.reset();
        m_segments.reset();
        m_opaqueCopy.reset();
    }
    return grabPlain(area);
}

// Has the server write the pixels of `area` into `segment`, from its start.
Result<void> X11Grabber::shmGetImage(const ShmSegment& segment, const QRect& area) {
    // The reply comes after the server has written the pixels, so the segment can be read once
    // this returns. The ~0u plane mask asks for all bit planes.
    xcb_connection_t* c = m_conn->get();
    XcbError err;
    auto r = reply(xcb_shm_get_image_reply, c,
                   xcb_shm_get_image(c, m_conn->root(), area.x(), area.y(), area.width(), area.height(), ~0u,
                                     XCB_IMAGE_FORMAT_Z_PIXMAP, segment.serverId(), 0),
                   &err);
    if (!r)
        return fail(err ? XcbConnection::toError(*err, QStringLiteral("ShmGetImage")) : ScreenSourceError::protocol(QStringLiteral("ShmGetImage: no reply")));
    return {};
}

// Runs only with host RGB32 pixels, since the constructor turns freshSegment into reusedSegment
// for other layouts. That is why a row is exactly width times 4 bytes.
Result<QImage> X11Grabber::grabFresh(const QRect& area) {
    const int stride = area.width() * 4;
    auto segment = ShmSegment::create(m_conn, std::size_t(stride) * area.height());
    if (!segment)
        return fail(segment.error());
    if (auto filled = shmGetImage(**segment, area); !filled)
        return fail(filled.error());
    // Until here an early return frees the segment. From now on the image owns it, and
    // releaseSegment deletes it when the last copy of the image lets go.
    ShmSegment* owned = segment->release();
    QImage image(owned->data(), area.width(), area.height(), stride, QImage::Format_RGB32, releaseSegment, owned);
    // Works in place: the image is the sole reference to writable memory, so asking for its bits
    // does not detach into a copy.
    forceOpaque(image);
    return image;
}

// Tries the server's own opaque copy first, and otherwise reads with shmGetImage and sets the top
// bytes here. Both ways leave the same result, so callers need not know which one ran.
Result<void> X11Grabber::fillOpaque(const ShmSegment& segment, const QRect& area) {
    if (!m_opaqueCopyChecked) {
        // Set before the attempt, so that a server that cannot do this is asked once and not on
        // every grab.
        m_opaqueCopyChecked = true;
        if (auto copy = X11OpaqueCopy::open(m_conn))
            m_opaqueCopy = std::move(*copy);
        else
            AppLogger::log(QStringLiteral("[X11Screen] The server cannot write opaque pixels itself (") +
                               copy.error().description + QStringLiteral("); grabs are made opaque here"),
                           LogLevel::debug);
    }
    if (m_opaqueCopy) {
        if (auto copied = m_opaqueCopy->copy(segment, area))
            return copied;
        else
            AppLogger::log(QStringLiteral("[X11Screen] The server's opaque copy failed, making grabs opaque here: ") +
                               copied.error().description,
                           LogLevel::warning);
        // Reached only after a failed copy. Dropping the object sends later grabs straight to the
        // second way, while this one carries on and overwrites whatever the segment holds.
        m_opaqueCopy.reset();
    }
    if (auto filled = shmGetImage(segment, area); !filled)
        return filled;
    // The top byte of every pixel, on several threads: alone, one pass over a whole screen
    // costs as much as the server's copy.
    const qsizetype stride = qsizetype(area.width()) * 4;
    std::uint8_t* const bits = segment.data();
    // Each call handles rows from first up to, but not including, end. The OR leaves the colour
    // alone: 0x00336699 becomes 0xFF336699.
    ImageBands::forEach(area.height(), stride, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(bits + y * stride);
            for (int x = 0; x < area.width(); ++x)
                row[x] |= 0xFF000000u;
        }
    });
    return {};
}

Result<QImage> X11Grabber::grabReused(const QRect& area, const QRect& rootRect) {
    if (!m_layout.isHostRgb32()) {
        // Pixels in another layout are converted, which copies them anyway.
        const int stride = ((area.width() * m_layout.bitsPerPixel + 31) / 32) * 4;
        // The stride above rounds each row up to whole 32-bit units. At 24 bits per pixel, 101
        // pixels are 2424 bits, which gives 76 units or 304 bytes, one more than the 303 the
        // pixels fill.
        const std::size_t size = std::size_t(stride) * area.height();
        if (!m_reused || m_reused->size() < size) {
            // Frees the old segment before creating a larger one, so the two never take up memory
            // together. If creation fails, m_reused stays empty.
            m_reused.reset();
            auto segment = ShmSegment::create(m_conn, size);
            if (!segment)
                return fail(segment.error());
            m_reused = std::move(*segment);
        }
        if (auto filled = shmGetImage(*m_reused, area); !filled)
            return fail(filled.error());
        // The result has its own pixels, so the next grab can overwrite m_reused at once.
        return convertToRgb32(m_reused->data(), area.width(), area.height(), stride, m_layout);
    }
    const int stride = area.width() * 4;
    const std::size_t bytes = std::size_t(stride) * area.height();
    const std::size_t rootBytes = std::size_t(rootRect.width()) * std::size_t(rootRect.height()) * 4;
    // Sizing by the root and not by the area means that every valid area fits. If the root
    // shrinks, the larger segments are kept.
    if (!m_segments || m_segments->segmentBytes() < rootBytes) {
        m_segments.reset(); // the root grew: segments out in images stay theirs until they go
        auto ring = ShmFrameRing::create(m_conn, rootBytes, 1);
        if (!ring)
            return fail(ring.error());
        m_segments = std::move(*ring);
    }
    std::optional<ShmFrameRing::Slot> slot = m_segments->acquireGrowing(kMostSegments);
    if (!slot) {
        // Every segment is still out in an image: this grab gets one of its own.
        auto own = ShmSegment::create(m_conn, bytes);
        // This segment has just the area's size, not the root's, so the image holds no more memory
        // than it shows.
        if (!own)
            return fail(own.error());
        if (auto filled = fillOpaque(**own, area); !filled)
            return fail(filled.error());
        ShmSegment* owned = own->release();
        return QImage(owned->data(), area.width(), area.height(), stride, QImage::Format_RGB32, releaseSegment, owned);
    }
    if (auto filled = fillOpaque(slot->segment(), area); !filled)
        return fail(filled.error());
    // The limit is half a segment. With segments of 8294400 bytes (1920x1080), a 1920x540 grab is
    // exactly half and is handed out in the segment, while 1920x539 is copied.
    if (bytes * 2 < m_segments->segmentBytes()) {
        // A small grab is copied out, leaving the segment here.
        QImage image = QImage(slot->data(), area.width(), area.height(), stride, QImage::Format_RGB32).copy();
        if (image.isNull())
            return fail(ScreenSourceError::badImage(QStringLiteral("cannot allocate a %1x%2 image").arg(area.width()).arg(area.height())));
        return image;
    }
    // Moving the slot into the image keeps its segment out of use for as long as the image lives.
    return ShmFrameRing::toImage(std::move(*slot), area.size(), stride, QImage::Format_RGB32);
}

// Works for host RGB32 and other layouts alike. The pixels sit in the reply buffer, which is freed
// when r goes out of scope, so they are always copied into a new image.
Result<QImage> X11Grabber::grabPlain(const QRect& area) {
    xcb_connection_t* c = m_conn->get();
    XcbError err;
    auto r = reply(xcb_get_image_reply, c,
                   xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_conn->root(), area.x(), area.y(), area.width(),
                                 area.height(), ~0u),
                   &err);
    if (!r) {
        if (err)
            return fail(XcbConnection::toError(*err, QStringLiteral("GetImage")));
        // No reply and no X error may mean that the connection has broken; that is reported as its
        // own error ahead of the general one.
        if (auto alive = m_conn->checkAlive(QStringLiteral("GetImage")); !alive)
            return fail(alive.error());
        return fail(ScreenSourceError::protocol(QStringLiteral("GetImage: no reply")));
    }
    const int length = xcb_get_image_data_length(r.get());
    // The row length comes from the reply, so the server's row padding is included: 3040 bytes for
    // 10 rows gives 304 per row.
    const int stride = length / area.height();
    return convertToRgb32(xcb_get_image_data(r.get()), area.width(), area.height(), stride, m_layout);
}

} // namespace vesk::x11
