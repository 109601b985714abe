#include "CanvasWindow.h"

#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QVBoxLayout>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <stdexcept>

namespace vesk::test {

CanvasWindow::CanvasWindow(EditorVM& vm, QSize viewport, QPoint position) : m_window(std::make_unique<QWidget>()) {
    m_window->setWindowTitle(QStringLiteral("canvas test"));
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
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
    if (!waitUntil([&] { return m_window->windowHandle() && m_window->windowHandle()->isExposed(); }))
        throw std::runtime_error("the canvas window was never shown");
    m_window->activateWindow();
    waitUntil([&] { return m_window->isActiveWindow(); });
    settle();
    waitUntil([&] { return m_view->frameCount() > 0; });
    settle();
}

void CanvasWindow::roundTrip() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    xcb_connection_t* c = x11->connection();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void CanvasWindow::settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        m_view->syncNow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
    QCoreApplication::processEvents();
    roundTrip();
}

QImage CanvasWindow::grab() {
    settle();
    ScreenGrab screen;
    return screen.grabWidget(*m_view);
}

QPointF CanvasWindow::globalOf(QPointF imagePoint) const {
    return m_view->mapToGlobal(m_view->transform().toViewport(imagePoint));
}

bool samePixels(const QImage& a, const QImage& b, QString* where) {
    if (a.size() != b.size()) {
        if (where)
            *where = QStringLiteral("sizes differ");
        return false;
    }
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col)
            if (x.pixel(col, row) != y.pixel(col, row)) {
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
