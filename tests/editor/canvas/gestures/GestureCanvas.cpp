/*
 * Turns gestures given in image points into Qt mouse events sent straight to the canvas view, and
 * sets up the model and window they act on. Presses, moves, releases and hovers share one sender,
 * from which clicks and drags are built; unless switched off, it runs the event loop after each
 * event.
 */
#include "GestureCanvas.h"

#include <QApplication>
#include <QMouseEvent>

namespace vesk::test {

void Pointer::send(QEvent::Type type, QPointF image, Qt::MouseButton button, Qt::MouseButtons buttons,
                   Qt::KeyboardModifiers modifiers) {
    // Converted anew for each event, so a change of zoom or scroll between events is taken into
    // account.
    const QPointF at = m_view.transform().toViewport(image);
    QMouseEvent event(type, at, m_view.mapToGlobal(at), button, buttons, modifiers);
    QApplication::sendEvent(&m_view, &event);
    if (deliverEach)
        GestureCanvas::deliver();
}

void Pointer::press(QPointF image, Qt::KeyboardModifiers modifiers) {
    send(QEvent::MouseButtonPress, image, Qt::LeftButton, Qt::LeftButton, modifiers);
}

void Pointer::move(QPointF image, Qt::KeyboardModifiers modifiers) {
    send(QEvent::MouseMove, image, Qt::NoButton, Qt::LeftButton, modifiers);
}

void Pointer::release(QPointF image, Qt::KeyboardModifiers modifiers) {
    // Qt reports the buttons held after the event, so a release passes none while a press includes
    // its own.
    send(QEvent::MouseButtonRelease, image, Qt::LeftButton, Qt::NoButton, modifiers);
}

void Pointer::click(QPointF image, Qt::KeyboardModifiers modifiers) {
    press(image, modifiers);
    release(image, modifiers);
}

void Pointer::doubleClick(QPointF image, Qt::KeyboardModifiers modifiers) {
    click(image, modifiers);
    secondPress(image, modifiers);
    release(image, modifiers);
}

void Pointer::secondPress(QPointF image, Qt::KeyboardModifiers modifiers) {
    send(QEvent::MouseButtonDblClick, image, Qt::LeftButton, Qt::LeftButton, modifiers);
}

void Pointer::drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers, int steps) {
    press(from, modifiers);
    // The last move lands on `to`: from 100 to 140 in 4 steps gives 110, 120, 130 and 140.
    for (int i = 1; i <= steps; ++i)
        move(from + (to - from) * (double(i) / steps), modifiers);
    release(to, modifiers);
}

void Pointer::hover(QPointF image) { send(QEvent::MouseMove, image, Qt::NoButton, Qt::NoButton, {}); }

GestureCanvas::GestureCanvas(LayerList layers, QImage base, QSize viewport)
    : vm(std::move(base)), window(vm, viewport), pointer(window.view()) {
    vm.setLayers(std::move(layers));
    window.show();
}

void GestureCanvas::deliver() {
    // Handling one event can queue another, which a later pass picks up.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace vesk::test
