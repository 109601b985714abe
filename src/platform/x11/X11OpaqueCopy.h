#pragma once

#include "foundation/Error.h"

#include <QRect>

#include <memory>

namespace vesk::x11 {

class XcbConnection;
class ShmSegment;

// Has the X server copy a rectangle of the screen into a shared-memory segment as opaque
// 32-bit pixels (0xffRRGGBB words, rows of width × 4 bytes) in one pass of its own: a
// RENDER composite of the root window (with its children) onto a 32-bit pixmap over the
// segment. A plain shared-memory GetImage leaves the pixel's top byte as the screen has
// it (0 on a depth-24 screen), which a second pass over every pixel would then have to
// set; the composite's source has no alpha, so it writes 0xff there on the way.
//
// Only where the server offers RENDER, shared-memory pixmaps and a 32-bit format, and the
// root is a 24-bit TrueColor visual whose pixels are x8r8g8b8 words; open() fails
// otherwise, and the caller reads pixels the plain way. Not thread-safe (the grabber
// serialises its grabs).
class X11OpaqueCopy {
public:
    static Result<std::unique_ptr<X11OpaqueCopy>> open(std::shared_ptr<XcbConnection> conn);
    ~X11OpaqueCopy();
    X11OpaqueCopy(const X11OpaqueCopy&) = delete;
    X11OpaqueCopy& operator=(const X11OpaqueCopy&) = delete;

    // Copies `area` of the root window into the start of `segment` and waits until the
    // server has written it. The segment holds at least area.width() × area.height() × 4
    // bytes.
    Result<void> copy(const ShmSegment& segment, const QRect& area);

private:
    X11OpaqueCopy(std::shared_ptr<XcbConnection> conn, std::uint32_t rootPicture, std::uint32_t argbFormat);

    std::shared_ptr<XcbConnection> m_conn;
    std::uint32_t m_rootPicture = 0;
    std::uint32_t m_argbFormat = 0;
};

} // namespace vesk::x11
