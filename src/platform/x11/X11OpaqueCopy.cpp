/*
 * Lets the server write opaque pixels into shared memory by compositing the root window onto a
 * pixmap laid over the segment. open() proves that the server has all that is needed and creates
 * one picture of the root, which lives as long as the object. Each copy() wraps the given segment
 * in a short-lived pixmap and picture, composites into it, and waits for the outcome. The shared
 * connection pointer keeps the connection open until the destructor has freed the root picture.
 */
#include "platform/x11/X11OpaqueCopy.h"

#include "platform/ScreenSource.h"
#include "platform/x11/ShmSegment.h"
#include "platform/x11/XcbConnection.h"

#include <xcb/render.h>
#include <xcb/shm.h>

namespace vesk::x11 {
namespace {

Error unsupported(const char* what) { return ScreenSourceError::unsupported(QString::fromLatin1(what)); }

// Looks at the colour channels only. The caller tests alpha, which is what tells the two wanted
// formats apart.
bool isX8R8G8B8(const xcb_render_directformat_t& d) {
    return d.red_shift == 16 && d.red_mask == 0xff && d.green_shift == 8 && d.green_mask == 0xff && d.blue_shift == 0 &&
           d.blue_mask == 0xff;
}

} // namespace

// Goes from cheap tests to round trips and creates the server-side picture last, so the earlier
// failures leave nothing to clean up.
Result<std::unique_ptr<X11OpaqueCopy>> X11OpaqueCopy::open(std::shared_ptr<XcbConnection> conn) {
    xcb_connection_t* c = conn->get();
    const xcb_screen_t* screen = conn->screen();
    if (screen->root_depth != 24)
        return fail(unsupported("the root is not 24 bits deep"));
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
    const xcb_query_extension_reply_t* render = xcb_get_extension_data(c, &xcb_render_id);
    if (!shm || !shm->present || !render || !render->present)
        return fail(unsupported("no MIT-SHM or RENDER"));
    auto shmVersion = reply(xcb_shm_query_version_reply, c, xcb_shm_query_version(c));
    // copy() needs pixmaps backed by a segment, and they must be in Z format so that the memory
    // holds whole pixels one after another instead of separate bit planes.
    if (!shmVersion || !shmVersion->shared_pixmaps || shmVersion->pixmap_format != XCB_IMAGE_FORMAT_Z_PIXMAP)
        return fail(unsupported("no shared-memory pixmaps"));
    auto version = reply(xcb_render_query_version_reply, c, xcb_render_query_version(c, 0, 11));
    if (!version)
        return fail(unsupported("RENDER does not answer"));
    auto formats = reply(xcb_render_query_pict_formats_reply, c, xcb_render_query_pict_formats(c));
    if (!formats)
        return fail(unsupported("RENDER gives no picture formats"));

    // The 32-bit format with alpha in the top byte, and the root visual's format, which
    // must be the same words without it.
    xcb_render_pictformat_t argb = 0, root = 0;
    // Points into the reply, so formats must outlive its use in the loop below.
    const xcb_render_pictforminfo_t* infos = xcb_render_query_pict_formats_formats(formats.get());
    const int count = xcb_render_query_pict_formats_formats_length(formats.get());
    // Finds which picture format the server assigns to the root's visual. If the visual is not
    // listed, root stays 0 and rootPlain stays false.
    for (auto screens = xcb_render_query_pict_formats_screens_iterator(formats.get()); screens.rem;
         xcb_render_pictscreen_next(&screens))
        for (auto depths = xcb_render_pictscreen_depths_iterator(screens.data); depths.rem; xcb_render_pictdepth_next(&depths))
            for (auto visuals = xcb_render_pictdepth_visuals_iterator(depths.data); visuals.rem;
                 xcb_render_pictvisual_next(&visuals))
                if (visuals.data->visual == screen->root_visual)
                    root = visuals.data->format;
    bool rootPlain = false;
    for (int i = 0; i < count; ++i) {
        const xcb_render_pictforminfo_t& info = infos[i];
        if (info.type != XCB_RENDER_PICT_TYPE_DIRECT || !isX8R8G8B8(info.direct))
            continue;
        // Alpha in bits 24 to 31 above x8r8g8b8 gives 0xAARRGGBB words, the arrangement that
        // Format_RGB32 expects.
        if (info.depth == 32 && info.direct.alpha_shift == 24 && info.direct.alpha_mask == 0xff)
            argb = info.id;
        // The root's format must have no alpha mask, because RENDER then treats its pixels as
        // fully opaque. That is what makes the composite write 0xff into the top byte.
        if (info.id == root && info.depth == 24 && info.direct.alpha_mask == 0)
            rootPlain = true;
    }
    if (!argb || !rootPlain)
        return fail(unsupported("no 32-bit ARGB format, or the root's pixels are not x8r8g8b8"));

    // The picture is created with a checked request, so a refusal shows up here and not at the
    // first copy.
    const xcb_render_picture_t picture = xcb_generate_id(c);
    const std::uint32_t mode = XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS; // what GetImage of the root reads
    if (auto made = conn->check(xcb_render_create_picture_checked(c, picture, conn->root(), root,
                                                                  XCB_RENDER_CP_SUBWINDOW_MODE, &mode),
                                QStringLiteral("RenderCreatePicture"));
        !made)
        return fail(made.error());
    // The constructor is private, which rules out std::make_unique.
    return std::unique_ptr<X11OpaqueCopy>(new X11OpaqueCopy(std::move(conn), picture, argb));
}

X11OpaqueCopy::X11OpaqueCopy(std::shared_ptr<XcbConnection> conn, std::uint32_t rootPicture, std::uint32_t argbFormat)
    : m_conn(std::move(conn)), m_rootPicture(rootPicture), m_argbFormat(argbFormat) {}

X11OpaqueCopy::~X11OpaqueCopy() {
    // Freeing only queues a request in xcb's buffer; the flush sends it even if nothing else uses
    // the connection afterwards.
    xcb_render_free_picture(m_conn->get(), m_rootPicture);
    xcb_flush(m_conn->get());
}

Result<void> X11OpaqueCopy::copy(const ShmSegment& segment, const QRect& area) {
    // The server writes width times height times 4 bytes from the segment's start, so 1920x1080
    // needs 8294400. A smaller segment is refused before any request goes out.
    if (segment.size() < std::size_t(area.width()) * std::size_t(area.height()) * 4)
        return fail(ScreenSourceError::badImage(QStringLiteral("segment smaller than the area")));
    xcb_connection_t* c = m_conn->get();
    // A pixmap of the area's size over the segment's memory, and a picture of it: the
    // server composites straight into our pages.
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    const xcb_render_picture_t target = xcb_generate_id(c);
    const xcb_void_cookie_t made = xcb_shm_create_pixmap_checked(c, pixmap, m_conn->root(), std::uint16_t(area.width()),
                                                                 std::uint16_t(area.height()), 32, segment.serverId(), 0);
    const xcb_void_cookie_t pictured = xcb_render_create_picture_checked(c, target, pixmap, m_argbFormat, 0, nullptr);
    // The SRC operator replaces the target's pixels instead of blending with what the segment held
    // before. The area's corner is the source position, and the zeros place the result at the
    // pixmap's origin.
    const xcb_void_cookie_t composited =
        xcb_render_composite_checked(c, XCB_RENDER_PICT_OP_SRC, m_rootPicture, XCB_NONE, target, std::int16_t(area.x()),
                                     std::int16_t(area.y()), 0, 0, 0, 0, std::uint16_t(area.width()), std::uint16_t(area.height()));
    // Requests run in the order sent, so these frees take effect after the composite. Sending them
    // now, before the checks, means that no outcome below can skip them.
    xcb_render_free_picture(c, target);
    xcb_free_pixmap(c, pixmap);
    // The checks wait for the server: once the last is answered, the pixels are written.
    Result<void> result = m_conn->check(made, QStringLiteral("ShmCreatePixmap"));
    // The check runs even when an earlier one failed, so that each cookie's answer is collected.
    // Only the first error is kept, as later ones tend to follow from it.
    if (auto r = m_conn->check(pictured, QStringLiteral("RenderCreatePicture")); result && !r)
        result = r;
    if (auto r = m_conn->check(composited, QStringLiteral("RenderComposite")); result && !r)
        result = r;
    return result;
}

} // namespace vesk::x11
