/*
 * Uploads the drawn desktop picture to the X server as a pixmap and makes it the root window's
 * background. The work is done by the constructor of one function-local static, so it runs once,
 * and a failed connection is not tried again.
 */
#include "support/DesktopPicture.h"

#include "support/Screenshot.h"

#include <QImage>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace vesk::bench {
namespace {

struct Desktop {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    Desktop() {
        if (xcb_connection_has_error(c))
            return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const QImage picture = drawScreenshot().convertToFormat(QImage::Format_RGB32);
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        xcb_create_pixmap(c, screen->root_depth, pixmap, screen->root, std::uint16_t(picture.width()),
                          std::uint16_t(picture.height()));
        const xcb_gcontext_t gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, pixmap, 0, nullptr);
        // In bands, each well within the largest request the server takes.
        for (int y = 0; y < picture.height(); y += 64) {
            // A picture of 2160 rows goes out as 33 bands of 64 rows and a last one of 48. The
            // bytes are sent as they lie in memory, so the root depth must be one that the server
            // stores in 32 bits per pixel.
            const int rows = std::min(64, picture.height() - y);
            xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, std::uint16_t(picture.width()), std::uint16_t(rows), 0,
                          std::int16_t(y), 0, screen->root_depth, std::uint32_t(picture.bytesPerLine() * rows),
                          picture.constScanLine(y));
        }
        xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXMAP, &pixmap);
        // A new background is not painted by itself. Zero width and height make the clear reach
        // the window's far edges.
        xcb_clear_area(c, 0, screen->root, 0, 0, 0, 0);
        xcb_free_gc(c, gc);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
};

} // namespace

void showDesktopPicture() { static Desktop desktop; }

} // namespace vesk::bench
