/*
 * Records a fixed rectangle of the root window, one picture per grab(). open() prepares everything
 * a grab relies on: pixel layout, stride, ring of segments, extension checks and a first look at
 * the display. Each grab then takes a free segment, lets the server write the pixels into it,
 * wraps or converts them into an image and blends the pointer on top. A failure that ends the
 * stream is kept in m_failure and returned from then on, while a full ring or a single refused
 * request only costs that one frame.
 */
#include "platform/x11/X11FrameSource.h"

#include "platform/x11/ShmFrameRing.h"
#include "platform/x11/ShmSegment.h"
#include "platform/x11/X11Displays.h"
#include "platform/x11/X11Grabber.h"
#include "platform/x11/XcbConnection.h"

#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <ctime>

namespace vesk::x11 {
namespace {

// Frame times and the display check interval both use this clock, which does not jump when the
// wall clock is set.
std::chrono::nanoseconds monotonicNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

// How often the display list is read again when RandR announced nothing: monitors set
// with RandR 1.5 can come and go without a screen-change event.
constexpr std::chrono::seconds kDisplayCheckInterval{1};

// Premultiplied ARGB over opaque RGB.
inline QRgb over(QRgb src, QRgb dst) {
    // Half-transparent red of 128 at alpha 128 over red 200 gives 128 + (200 * 127 + 127) / 255 =
    // 128 + 100 = 228. Adding 127 rounds to the nearest value, and the cap at 255 catches sources
    // whose colour exceeds their alpha. The result is opaque in every case but alpha 0, which
    // leaves the destination as it was.
    const std::uint32_t a = qAlpha(src);
    if (a == 0)
        return dst;
    if (a == 255)
        return src | 0xff000000u;
    const std::uint32_t inv = 255 - a;
    const auto mix = [&](std::uint32_t s, std::uint32_t d) { return std::min<std::uint32_t>(255, s + (d * inv + 127) / 255); };
    return qRgb(int(mix(qRed(src), qRed(dst))), int(mix(qGreen(src), qGreen(dst))), int(mix(qBlue(src), qBlue(dst))));
}

} // namespace

Result<std::unique_ptr<X11FrameSource>> X11FrameSource::open(const QByteArray& displayName, std::uint32_t displayId,
                                                            const QRect& area, const Options& options) {
    auto conn = XcbConnection::open(displayName);
    if (!conn)
        return fail(conn.error());
    // Created before the remaining checks because checkDisplay() is a member; on an early return
    // the unique_ptr destroys the half-prepared source.
    std::unique_ptr<X11FrameSource> source(new X11FrameSource(*conn, displayId, area, options));
    auto layout = rootPixelLayout(**conn);
    if (!layout)
        return fail(layout.error());
    source->m_layout = *layout;
    xcb_connection_t* c = (*conn)->get();
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
    if (!shm || !shm->present)
        return fail(ScreenSourceError::unsupported(QStringLiteral("the X server has no MIT-SHM, which recording needs")));
    // Must precede the ring, whose segment size is computed from the area.
    if (area.isEmpty())
        return fail(ScreenSourceError::badImage(QStringLiteral("nothing to record")));
    // Rows are padded to whole 32-bit units: 101 pixels of 24 bits are 2424 bits, which round up
    // to 76 units or 304 bytes.
    source->m_stride = ((area.width() * source->m_layout.bitsPerPixel + 31) / 32) * 4;
    auto ring = ShmFrameRing::create(*conn, std::size_t(source->m_stride) * area.height(), std::max(2, options.ringSize));
    if (!ring)
        return fail(ring.error());
    source->m_ring = std::move(*ring);

    if (options.drawCursor) {
        const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
        // XFixes expects a client to state its version before other requests, so the cursor image
        // may only be asked for once this was answered. Without an answer, recording goes on
        // without the pointer.
        if (xfixes && xfixes->present)
            source->m_xfixes = reply(xcb_xfixes_query_version_reply, c, xcb_xfixes_query_version(c, 4, 0)) != nullptr;
    }
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    if (randr && randr->present) {
        source->m_randr = true;
        source->m_randrEventBase = randr->first_event;
        // Events are selected before the first checkDisplay(), so a change that happens right
        // after that check is still announced.
        xcb_randr_select_input(c, (*conn)->root(),
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
        xcb_flush(c);
    }
    if (auto failure = source->checkDisplay())
        return fail(*failure);
    source->m_lastDisplayCheck = monotonicNow();
    return source;
}

X11FrameSource::X11FrameSource(std::shared_ptr<XcbConnection> conn, std::uint32_t displayId, const QRect& area,
                               const Options& options)
    : m_conn(std::move(conn)), m_displayId(displayId), m_area(area), m_options(options) {}

X11FrameSource::~X11FrameSource() = default;

// Asks the server afresh and wants the whole area inside the display, so a display that grew in
// place passes while one that moved away or shrank below the area does not. It leaves m_failure
// alone; storing the result is up to the caller.
std::optional<Error> X11FrameSource::checkDisplay() {
    auto displays = queryDisplays(*m_conn);
    if (!displays)
        return FrameSourceError::streamStopped(QStringLiteral("the displays could not be read: ") + displays.error().description);
    const auto it = std::ranges::find(*displays, m_displayId, &DisplayInfo::id);
    if (it == displays->end())
        return FrameSourceError::streamStopped(QStringLiteral("the recorded display is no longer connected"));
    if (!it->geometry.contains(m_area))
        return FrameSourceError::streamStopped(QStringLiteral("the recorded display changed its size"));
    return std::nullopt;
}

// Meant to be called regularly: besides reporting, it empties the event queue of this connection,
// which nothing else in this class reads. The first failure found is final, even if the display
// comes back later.
std::optional<Error> X11FrameSource::streamFailure() {
    if (m_failure)
        return m_failure;
    if (xcb_connection_has_error(m_conn->get())) {
        m_failure = FrameSourceError::streamStopped(QStringLiteral("the connection to the X server was lost"));
        return m_failure;
    }
    bool changed = false;
    while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(m_conn->get())}) {
        // The mask removes the bit that marks events sent by other clients. CRTC and output
        // changes both arrive as XCB_RANDR_NOTIFY, so two event numbers cover all three selected
        // kinds.
        const int type = event->response_type & 0x7f;
        if (m_randr && (type == m_randrEventBase + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == m_randrEventBase + XCB_RANDR_NOTIFY))
            changed = true;
    }
    const auto now = monotonicNow();
    if (changed || now - m_lastDisplayCheck >= kDisplayCheckInterval) {
        // Set after an announced change too, so the next timed check is a full interval away.
        m_lastDisplayCheck = now;
        m_failure = checkDisplay();
    }
    return m_failure;
}

Result<SourceFrame> X11FrameSource::grab() {
    if (m_failure)
        return fail(*m_failure);
    // The encoder may still hold every segment. That is not stored as a failure, so a later grab
    // can succeed once one is free again.
    auto slot = m_ring->acquire();
    if (!slot)
        return fail(FrameSourceError::noFreeBuffer());
    xcb_connection_t* c = m_conn->get();
    SourceFrame frame;
    const auto asked = monotonicNow();
    // The plane mask ~0u asks for all bits of each pixel, and the final 0 has the server write
    // from the start of the segment.
    const auto imageCookie = xcb_shm_get_image(c, m_conn->root(), std::int16_t(m_area.x()), std::int16_t(m_area.y()),
                                               std::uint16_t(m_area.width()), std::uint16_t(m_area.height()), ~0u,
                                               XCB_IMAGE_FORMAT_Z_PIXMAP, slot->segment().serverId(), 0);
    // Asked in the same round trip as the pixels.
    std::optional<xcb_xfixes_get_cursor_image_cookie_t> cursorCookie;
    if (m_xfixes)
        cursorCookie = xcb_xfixes_get_cursor_image(c);
    XcbError error;
    auto pixels = reply(xcb_shm_get_image_reply, c, imageCookie, &error);
    // The server read the screen somewhere between the request and its reply, which on a
    // busy machine lie milliseconds apart: the middle is the nearest guess.
    frame.hostTime = asked + (monotonicNow() - asked) / 2;
    XcbReply<xcb_xfixes_get_cursor_image_reply_t> cursor;
    // Collected before the pixels are checked, so that the early returns below leave no cursor
    // reply waiting on the connection.
    if (cursorCookie)
        cursor = reply(xcb_xfixes_get_cursor_image_reply, c, *cursorCookie);
    if (!pixels) {
        if (auto failure = streamFailure())
            return fail(*failure);
        // streamFailure() may have skipped the display check because the last one is under a
        // second old. Looking again here tells a vanished display, which ends the stream, from a
        // request that failed just once.
        if (auto display = checkDisplay()) {
            m_failure = display;
            return fail(*display);
        }
        return fail(error ? XcbConnection::toError(*error, QStringLiteral("ShmGetImage"))
                          : ScreenSourceError::protocol(QStringLiteral("ShmGetImage: no reply")));
    }
    // When the layout already matches, the slot moves into the image and the pixels stay where the
    // server wrote them.
    if (m_layout.isHostRgb32()) {
        frame.image = ShmFrameRing::toImage(std::move(*slot), m_area.size(), m_stride, QImage::Format_RGB32);
        if (m_options.opaque)
            forceOpaque(frame.image);
    } else {
        // A server with another pixel layout: one conversion into a new image.
        auto converted = convertToRgb32(slot->data(), m_area.width(), m_area.height(), m_stride, m_layout);
        if (!converted)
            return fail(converted.error());
        frame.image = std::move(*converted);
    }
    if (cursor)
        drawCursor(frame.image, *cursor);
    return frame;
}

// The cursor's position is that of its hot spot in root pixels, so the hot spot offset and the
// area's origin are both subtracted. A pointer at x = 102 with its hot spot at 4, over an area
// starting at 100, gives left = -2: the loop below then starts at cursor column 2, which lands on
// image column 0.
void X11FrameSource::drawCursor(QImage& image, const xcb_xfixes_get_cursor_image_reply_t& cursor) const {
    const int left = cursor.x - cursor.xhot - m_area.x();
    const int top = cursor.y - cursor.yhot - m_area.y();
    const int width = cursor.width;
    const int height = cursor.height;
    if (left >= image.width() || top >= image.height() || left + width <= 0 || top + height <= 0)
        return;
    const std::uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(&cursor);
    // The length counts pixels. A reply shorter than its stated size is not drawn, as the loop
    // would read past its end.
    if (xcb_xfixes_get_cursor_image_cursor_image_length(&cursor) < width * height)
        return;
    // The image is the only one over its segment yet, so bits() writes into the segment
    // itself rather than a copy.
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for (int y = std::max(0, -top); y < height && top + y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(bits + (top + y) * stride);
        for (int x = std::max(0, -left); x < width && left + x < image.width(); ++x)
            row[left + x] = over(pixels[y * width + x], row[left + x]);
    }
}

} // namespace vesk::x11
