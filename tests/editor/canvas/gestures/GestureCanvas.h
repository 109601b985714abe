#pragma once

#include "CanvasWindow.h"
#include "EditorFixtures.h"

#include "editor/EditorVM.h"
#include "editor/canvas/CanvasView.h"

#include <QEvent>
#include <QPointF>

#include <variant>

// The canvas on screen, driven by mouse events sent to it as Qt delivers them (press,
// moves with the button held, release; a double-click as press, release, double-click
// press, release), at image points, with the modifier keys given.
namespace vesk::test {

class Pointer {
public:
    explicit Pointer(CanvasView& view) : m_view(view) {}

    void press(QPointF image, Qt::KeyboardModifiers modifiers = {});
    void move(QPointF image, Qt::KeyboardModifiers modifiers = {});
    void release(QPointF image, Qt::KeyboardModifiers modifiers = {});
    void click(QPointF image, Qt::KeyboardModifiers modifiers = {});
    void doubleClick(QPointF image, Qt::KeyboardModifiers modifiers = {});
    // The second press of a double-click, which Qt delivers as a double-click event.
    void secondPress(QPointF image, Qt::KeyboardModifiers modifiers = {});
    // Presses at `from`, moves to `to` in `steps` equal steps, releases there.
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = {}, int steps = 4);
    // Moves with no button down (the hover).
    void hover(QPointF image);

    // Runs the event loop after each event (the model's queued notices); off, events
    // follow each other as fast as a user's.
    bool deliverEach = true;

private:
    void send(QEvent::Type type, QPointF image, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers);

    CanvasView& m_view;
};

// A model over a white image (400 x 300 unless given) with `layers`, shown in a window.
struct GestureCanvas {
    explicit GestureCanvas(LayerList layers = {}, QImage base = filledImage(400, 300, Qt::white),
                           QSize viewport = QSize(640, 480));

    EditorVM vm;
    CanvasWindow window;
    Pointer pointer;

    CanvasView& view() { return window.view(); }
    // Whether the gesture under way is a `Gesture`.
    template <typename Gesture>
    bool under() {
        return std::holds_alternative<Gesture>(view().pointerGesture());
    }
    std::size_t undoSteps() const { return vm.undoStack().size(); }
    // Runs the model's queued notices.
    static void deliver();
};

} // namespace vesk::test
