#pragma once

#include <QWidget>

#include <functional>

namespace vesk {

// The black area the editor's preview lies in, and the canvas inside it. It decides which
// of its views a press belongs to: a tool overlay that wants the point first (even under
// the chapter overlay), then the visible views front to back, never the container itself,
// so a press on its bare background goes to the view behind it. Views that are
// transparent for the mouse (the chapter overlay, the webcam picture) never take one.
class VideoPreviewContainerView final : public QWidget {
    Q_OBJECT
public:
    explicit VideoPreviewContainerView(QWidget* parent = nullptr);

    // The view that takes a press at `point` (this container's coordinates); null when
    // none does.
    QWidget* mouseTarget(QPoint point) const;

    // What the container shows; plain black without one. The canvas paints the preview
    // picture through it.
    void setContentPainter(std::function<void(QPainter&)> painter);

signals:
    void resized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent*) override { emit resized(); }

private:
    std::function<void(QPainter&)> m_painter;
};

} // namespace vesk
