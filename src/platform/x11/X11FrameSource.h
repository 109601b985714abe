#pragma once

#include "platform/FrameSource.h"
#include "platform/x11/X11PixelFormat.h"

#include <QRect>

#include <xcb/xfixes.h>

#include <chrono>
#include <cstdint>
#include <memory>

namespace vesk::x11 {

class XcbConnection;
class ShmFrameRing;

// The recording stream of X11: pictures of one rectangle of the root window, read by
// MIT-SHM into a ring of shared-memory segments that travel down the encoder path
// without a copy, with the pointer drawn in (XFixes), as a screen stream shows it.
// A root grab shows whatever is on the screen there: for a window, the windows in front
// of it too.
//
// The stream ends when the connection to the server breaks or the recorded display
// leaves RandR (unplugged, switched off).
class X11FrameSource final : public FrameSource {
public:
    struct Options {
        // Segments in the ring: the frames the encoder may hold at once, plus the one
        // being grabbed and the one being converted.
        int ringSize = 6;
        bool drawCursor = true;
        // The server hands each pixel's fourth byte over as it lies in its framebuffer: 0
        // under a depth-24 window, whatever alpha a depth-32 (GTK) window drew. The screen
        // shows neither. Frames whose bytes are kept as they are (as premultiplied ARGB32)
        // ask for opaque pixels; the encoder path reads no alpha and is spared the pass.
        bool opaque = false;
    };

    // Over a connection of its own to `displayName` (empty: $DISPLAY). `area` (root
    // pixels) must lie inside the display `displayId`.
    static Result<std::unique_ptr<X11FrameSource>> open(const QByteArray& displayName, std::uint32_t displayId,
                                                        const QRect& area, const Options& options);
    ~X11FrameSource() override;

    QSize frameSize() const override { return m_area.size(); }
    Result<SourceFrame> grab() override;
    std::optional<Error> streamFailure() override;

    const ShmFrameRing& ring() const { return *m_ring; }

private:
    X11FrameSource(std::shared_ptr<XcbConnection> conn, std::uint32_t displayId, const QRect& area, const Options& options);
    void drawCursor(QImage& image, const xcb_xfixes_get_cursor_image_reply_t& cursor) const;
    std::optional<Error> checkDisplay();

    std::shared_ptr<XcbConnection> m_conn;
    std::uint32_t m_displayId;
    QRect m_area;
    Options m_options;
    PixelLayout m_layout;
    int m_stride = 0;
    std::unique_ptr<ShmFrameRing> m_ring;
    bool m_xfixes = false;
    std::uint8_t m_randrEventBase = 0;
    bool m_randr = false;
    std::chrono::nanoseconds m_lastDisplayCheck{0};
    std::optional<Error> m_failure;
};

} // namespace vesk::x11
