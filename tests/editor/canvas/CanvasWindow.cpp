/*
 * Puts a canvas in a real window and reads back what the X server shows of it. show() comes first,
 * since it waits until the window is exposed and a frame has been painted. After that grab() and
 * pixelAt() each call settle() themselves, so a test can change the model and read the screen
 * straight away. Both scale logical viewport positions to device pixels and add viewportOnScreen()
 * to reach root coordinates. samePixels() then compares two such images.
 */
#include "CanvasWindow.h"

#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QVBoxLayout>
#include <QWindow>

#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace vesk::test {

CanvasWindow::CanvasWindow(EditorVM& vm, QSize viewport, QPoint position) : m_window(std::make_unique<QWidget>()) {
    m_window->setWindowTitle(QStringLiteral("canvas test"));
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The area is a child of m_window and is deleted with it, which is why m_area is a plain
    // pointer. The zero margins let it fill the whole window.
    m_area = new CanvasScrollArea(m_window.get());
    m_view = new CanvasView(vm);
    m_area->setCanvas(m_view);
    layout->addWidget(m_area);
    m_window->move(position);
    m_window->resize(viewport);
}

CanvasWindow::~CanvasWindow() = default;

void CanvasWindow::show() {
    m_window->show();
    // Each test process starts its own X server and window manager; on a machine busy with
    // other tests the first map can take a while.
    if (!waitUntil([&] { return m_window->windowHandle() && m_window->windowHandle()->isExposed(); },
                       std::chrono::seconds(30)))
        throw std::runtime_error("the canvas window was never shown");
    // Hover follows the pointer only in the active window. A busy window manager may not
    // answer a request to activate it; a click on the title bar, as a user gives, does.
    m_window->activateWindow();
    if (!waitUntil([&] { return m_window->isActiveWindow(); }, std::chrono::seconds(3))) {
        const QRect frame = m_window->frameGeometry();
        XTestInput input;
        input.click(QPointF(frame.center().x(), frame.top() + 4));
        // Unlike the wait for exposure, running out of time here does not throw.
        waitUntil([&] { return m_window->isActiveWindow(); });
    }
    settle();
    waitUntil([&] { return m_view->frameCount() > 0; });
    settle();
}

void CanvasWindow::roundTrip() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    xcb_connection_t* c = x11->connection();
    // The server handles a connection's requests in order, so once this reply arrives the earlier
    // ones have been processed too. The focus itself is of no interest; the reply is malloc'ed by
    // xcb and must be freed.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void CanvasWindow::settle() {
    // Handling one event can queue another, so a single pass could leave a change unpainted. Each
    // pass delivers model changes, syncs the view, then sends the update requests at once instead
    // of waiting for the event loop.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        m_view->syncNow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
    QCoreApplication::processEvents();
    roundTrip();
}

QPoint CanvasWindow::viewportOnScreen() const {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11->connection();
    const xcb_window_t window = xcb_window_t(m_window->winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> at(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr), &std::free);
    if (!at)
        throw std::runtime_error("the canvas window has no place on the X screen");
    // The view's offset in the window is logical, the X position is in device pixels: at a ratio
    // of 1.5, an offset of (10, 20) adds (15, 30).
    const QPointF inWindow = m_view->mapTo(m_window.get(), QPointF(0, 0)) * m_view->devicePixelRatioF();
    return QPoint(at->dst_x, at->dst_y) + inWindow.toPoint();
}

QImage CanvasWindow::grab() {
    settle();
    const QSize size = (QSizeF(m_view->size()) * m_view->devicePixelRatioF()).toSize();
    ScreenGrab screen;
    return screen.grabNative(QRect(viewportOnScreen(), size));
}

QRgb CanvasWindow::pixelAt(QPointF imagePoint) {
    settle();
    const QPointF device = m_view->transform().toViewport(imagePoint) * m_view->devicePixelRatioF();
    // floor, not a plain cast, finds the pixel that holds the point on both sides of zero: -0.2
    // belongs to pixel -1, while a cast would give 0.
    const QPoint at = viewportOnScreen() + QPoint(int(std::floor(device.x())), int(std::floor(device.y())));
    ScreenGrab screen;
    const QImage one = screen.grabNative(QRect(at, QSize(1, 1)));
    return one.isNull() ? 0 : one.pixel(0, 0);
}

QPointF CanvasWindow::globalOf(QPointF imagePoint) const {
    // Stays in logical units, so unlike pixelAt() it leaves out the device pixel ratio.
    return m_view->mapToGlobal(m_view->transform().toViewport(imagePoint));
}

namespace {

bool channelsNear(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace

bool samePixels(const QImage& a, const QImage& b, QString* where, int tolerance) {
    if (a.size() != b.size()) {
        if (where)
            *where = QStringLiteral("sizes differ");
        return false;
    }
    // Converting both to RGB32 keeps differing formats from counting as a difference, and leaves
    // alpha out of the comparison.
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col)
            if (!channelsNear(x.pixel(col, row), y.pixel(col, row), tolerance)) {
                if (where)
                    *where = QStringLiteral("first difference at %1,%2: %3 against %4")
                                 .arg(col)
                                 .arg(row)
                                 .arg(x.pixel(col, row), 8, 16)
                                 .arg(y.pixel(col, row), 8, 16);
                return false;
            }
    return true;
}

} // namespace vesk::test
