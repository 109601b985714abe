#pragma once

#include "foundation/Error.h"

#include <QImage>
#include <QRect>
#include <QSize>

#include <cstdint>

namespace vesk {

// Small pictures of the desktop's windows and displays for the source picker. A source
// is made for one picker session and may hold server state while it lives (the X11 one
// keeps the windows' contents redirected off screen, so covered windows can be read);
// dropping it gives that state back. Every call is safe from any thread.
class WindowThumbnailSource {
public:
    virtual ~WindowThumbnailSource() = default;

    // The window's own contents, without what covers it, scaled to `size`. Fails for a
    // window that shows nothing now (minimised, on another desktop) or that has gone.
    virtual Result<QImage> windowThumbnail(std::uint32_t window, QSize size) = 0;

    // The icon the window names for itself, the one nearest `preferredSide`; a null image
    // when it names none usable.
    virtual QImage windowIcon(std::uint32_t window, int preferredSide) = 0;

    // The pixels of `area` (device pixels of the virtual desktop) scaled to `size`.
    virtual Result<QImage> displayThumbnail(const QRect& area, QSize size) = 0;
};

} // namespace vesk
