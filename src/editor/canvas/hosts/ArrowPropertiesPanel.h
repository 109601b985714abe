#pragma once

#include "editor/canvas/hosts/ArrowPanelModel.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QSlider;

namespace vesk {

class EditorVM;

// The small floating panel beside a picked arrow: four colour swatches, the three line
// styles, the four head styles and a width slider (ArrowPanelModel holds what they do).
// It is a frameless tool window kept above the editor's window (transient for it) that
// never takes the focus, so the editor stays the active window while it is used; it
// hides while the application is inactive and comes back with it, and moves when its
// background is dragged. With a compositing manager its background is a translucent
// rounded rectangle, without one the window is cut to that shape. On Wayland, where a
// client cannot place a window of its own, it is a child of the editor's window at the
// same place instead.
class ArrowPropertiesPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSize{192, 148};

    ArrowPropertiesPanel(EditorVM& vm, QWidget* editorWindow);

    // Shows the panel with its top-left corner at `origin` (global coordinates).
    void showAt(QPoint origin);
    void moveTo(QPoint origin);
    void hidePanel();
    bool isShown() const { return m_wanted; }
    bool embedded() const { return m_embedded; }
    // Reads the model again (the canvas calls it when the target arrow changes).
    void refresh();

    ArrowPanelModel& model() { return m_model; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void build();
    void applicationStateChanged(Qt::ApplicationState state);

    EditorVM& m_vm;
    ArrowPanelModel m_model;
    QPointer<QWidget> m_editorWindow;
    bool m_embedded = false;
    bool m_translucent = false;
    bool m_wanted = false;
    bool m_hiddenWhileInactive = false;
    std::vector<QWidget*> m_cells;
    QSlider* m_width = nullptr;
};

} // namespace vesk
