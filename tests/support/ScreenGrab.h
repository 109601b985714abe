#pragma once

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRectF>

#include <memory>

class QWidget;

namespace vesk::x11 {
class X11Grabber;
}

namespace vesk::test {

// What is on the X screen, read back through the application's own grabber on a connection
// of its own: the pixels a user sees, whatever the toolkit believes it painted. Grabs are
// in X root pixels; the logical forms map through XTestInput::toNative.
class ScreenGrab {
public:
    ScreenGrab(); // connects to $DISPLAY
    ~ScreenGrab();

    QImage grabNative(const QRect& rootPixels);
    QImage grabLogical(const QRectF& logicalGlobal);
    // The widget's area on screen, as it shows now (the test lets the widget paint first).
    QImage grabWidget(const QWidget& widget);
    QRgb pixelAt(const QPointF& logicalGlobal);

private:
    std::unique_ptr<x11::X11Grabber> m_grabber;
};

} // namespace vesk::test
