#pragma once

#include "editor/EditorVM.h"
#include "editor/canvas/CanvasScrollArea.h"
#include "editor/canvas/CanvasView.h"

#include <QImage>
#include <QPointF>
#include <QWidget>

#include <memory>

// A canvas as users meet it: a top-level window on the test's X display with a
// CanvasScrollArea whose viewport is a CanvasView over `vm`.
namespace vesk::test {

class CanvasWindow {
public:
    // `viewport`: the logical size of the visible area; `position`: the window's
    // top-left corner in Qt's global coordinates.
    CanvasWindow(EditorVM& vm, QSize viewport = QSize(640, 480), QPoint position = QPoint(80, 80));
    ~CanvasWindow();

    QWidget& window() { return *m_window; }
    CanvasScrollArea& area() { return *m_area; }
    CanvasView& view() { return *m_view; }

    // Shows the window, makes it the active one and waits until it has painted.
    void show();
    // Lets the canvas take in pending model changes and paint them, then waits until the
    // X server holds the pixels.
    void settle();
    // The viewport as it shows on screen, in device pixels. Placed by where the X server
    // has the window: at a fractional scale Qt keeps window positions in whole logical
    // pixels, which can miss the window's device position by a pixel.
    QImage grab();
    // What the screen shows at an image point (the device pixel that holds it).
    QRgb pixelAt(QPointF imagePoint);
    // The viewport's top-left corner in X root pixels.
    QPoint viewportOnScreen() const;
    // Qt's global logical position of an image point.
    QPointF globalOf(QPointF imagePoint) const;

    // Waits (event loop, no sleeping) until Qt's requests reached the X server.
    static void roundTrip();

private:
    std::unique_ptr<QWidget> m_window;
    CanvasScrollArea* m_area = nullptr;
    CanvasView* m_view = nullptr;
};

// True when two grabs agree pixel for pixel; reports the first difference otherwise.
// `tolerance` is the largest difference allowed in any colour channel.
bool samePixels(const QImage& a, const QImage& b, QString* where = nullptr, int tolerance = 0);

} // namespace vesk::test
