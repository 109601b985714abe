#pragma once

#include <QObject>
#include <QPointer>

namespace vesk {

class CanvasView;

// Sees every key press of the application before it is delivered, while its canvas is
// in a window: the delete keys act on the canvas's window (the selected layers, or with
// Ctrl the library entry shown) wherever the focus is in it, unless a text input has it.
// It also claims those keys in the shortcut phase, so a menu shortcut does not take
// them first. A monitor whose canvas is gone lets every event pass.
class CanvasKeyMonitor final : public QObject {
    Q_OBJECT
public:
    // Installs itself on the application; removed when destroyed.
    explicit CanvasKeyMonitor(CanvasView& canvas);
    ~CanvasKeyMonitor() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<CanvasView> m_canvas;
};

} // namespace vesk
