/*
 * Reads pixels back from the X screen, with the logical forms converting to root pixels first and
 * every grab ending in grabNative().
 */
#include "support/ScreenGrab.h"

#include "platform/x11/X11Grabber.h"
#include "platform/x11/XcbConnection.h"
#include "support/XTestInput.h"

#include <QWidget>

#include <stdexcept>

namespace vesk::test {

ScreenGrab::ScreenGrab() {
    auto conn = x11::XcbConnection::open();
    if (!conn)
        throw std::runtime_error("ScreenGrab: no X display");
    m_grabber = std::make_unique<x11::X11Grabber>(*conn);
}

ScreenGrab::~ScreenGrab() = default;

QImage ScreenGrab::grabNative(const QRect& rootPixels) {
    auto image = m_grabber->grab(rootPixels);
    // A failed grab becomes a null image, so callers check isNull() instead of an error.
    return image ? *image : QImage();
}

QImage ScreenGrab::grabLogical(const QRectF& logicalGlobal) {
    return grabNative(XTestInput::toNative(logicalGlobal));
}

QImage ScreenGrab::grabWidget(const QWidget& widget) {
    return grabLogical(QRectF(widget.mapToGlobal(QPoint(0, 0)), QSizeF(widget.size())));
}

QRgb ScreenGrab::pixelAt(const QPointF& logicalGlobal) {
    // Converts the point first, then takes one root pixel, so display scaling cannot enlarge the
    // area.
    const QImage one = grabNative(QRect(XTestInput::toNative(logicalGlobal), QSize(1, 1)));
    return one.isNull() ? 0 : one.pixel(0, 0);
}

} // namespace vesk::test
