#pragma once

#include "capture/OverlayScene.h"
#include "capture/RegionSelectionModel.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

namespace vesk {

// The pointer as the selection's overlays know it, shared by all of them: one overlay's
// mouse events move it, and every overlay whose look depends on where it is (dimmed or not,
// the "Select Window..." button) is told when it moves to another screen.
class OverlayPointer : public QObject {
    Q_OBJECT
public:
    std::optional<QPointF> position() const { return m_position; }
    void moveTo(const QPointF& global, const QRectF& screenOfEvent);
    void setInitial(const QPointF& global) { m_position = global; }

signals:
    // Emitted when the screen under the pointer may have changed.
    void crossedScreens();

private:
    std::optional<QPointF> m_position;
    std::optional<QRectF> m_screen;
};

// The full-screen view of one overlay: the frozen picture of its screen under the mask, the
// chosen or hovered area, labels, crosshair, loupe and hint bar (RegionSelectionModel holds
// the state). Paints only what changed since the last frame.
class RegionSelectionView : public QWidget {
    Q_OBJECT
public:
    RegionSelectionView(RegionSelectionModel::Environment environment, std::shared_ptr<OverlayPointer> pointer,
                        QWidget* parent = nullptr);
    ~RegionSelectionView() override;

    RegionSelectionModel& model() { return *m_model; }
    const RegionSelectionModel& model() const { return *m_model; }
    // The picture of this screen in device pixels, `ratio` of them per logical pixel.
    void setFrozenImage(QImage image, double ratio);
    const QImage& frozenImage() const { return m_frozen; }

    // Rebuilds the scene and repaints what changed.
    void refresh();
    // Number of paint events so far (the benchmark and tests wait for the first).
    int paintCount() const { return m_paintCount; }
    const OverlayScene& scene() const { return m_scene; }

signals:
    void painted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void notePointer(const QPointF& local);
    void applyCursor();

    std::unique_ptr<RegionSelectionModel> m_model;
    std::shared_ptr<OverlayPointer> m_pointer;
    QImage m_frozen;
    double m_ratio = 1;
    OverlayScene m_scene;
    QTimer m_marching;
    int m_paintCount = 0;
    bool m_leftPressed = false;
    std::optional<RegionSelectionModel::Cursor> m_appliedCursor;
};

} // namespace vesk
