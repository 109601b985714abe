#pragma once

#include "editor/EditorSnapshot.h"
#include "editor/canvas/CanvasCache.h"
#include "editor/canvas/CanvasChrome.h"
#include "editor/canvas/CanvasGestureState.h"
#include "editor/canvas/CanvasLayerRenderer.h"
#include "editor/canvas/CanvasTransform.h"
#include "layers/ArrowLayer.h"

#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

class QMouseEvent;

namespace vesk {

class ArrowPropertiesPanel;
class CanvasScrollArea;
class EditorVM;

// The interactive view of one image being edited: the viewport of a CanvasScrollArea
// (or a plain widget at magnification 1 without one). It keeps no document state: the
// base image, layers, canvas rectangle, selection, tool and styles live in the model; the
// view keeps the gestures under way, the hover state and its host's callbacks.
//
// Painting follows the canvas's drawing order, but only where something changed. The
// layer pass is kept in a CanvasCache and brought up to date in the damaged rectangles
// (the layer-list comparison of layerListDamage, by identity); the chrome is measured
// with the same calls that draw it and repainted where an element changed; everything
// reaches the screen through update(QRegion), at most one paint per frame. The model is
// observed through queued connections, so its handlers run after the store, never
// inside a model mutation.
//
// Coordinates: see CanvasTransform. `imagePoint` maps viewport positions to image
// points; `viewScale()` is the magnification m, `devicePixelScale` multiplies in the
// device pixel ratio (never rounded).
class CanvasView : public QWidget {
    Q_OBJECT
public:
    using ArrowPtr = std::shared_ptr<const ArrowLayer>;

    // `vm` must outlive the view.
    explicit CanvasView(EditorVM& vm, QWidget* parent = nullptr);
    ~CanvasView() override;

    EditorVM& vm() const { return m_vm; }

    // Host callbacks: inline text editing began or ended; the resize chrome may show
    // something else (the canvas repaints its own chrome; hosts may follow it).
    std::function<void()> onBeginTextEditing;
    std::function<void()> onEndTextEditing;
    std::function<void()> onCanvasResizeChromeNeedsDisplay;

    // ----- Coordinates ------------------------------------------------------------------
    static constexpr double kMargin = 24;          // document margin left and top
    static constexpr QSizeF kFrameExtra{48, 36};   // document size beyond the drawing surface
    static constexpr double kMaxDrawingSide = 262'144;

    // Document position of image point (0, 0).
    QPointF drawOrigin() const;
    // The pending rectangle during a canvas-handle drag, else the model's canvas rectangle.
    QRectF shownCanvasRect() const;
    // The document: the model's drawing surface (clamped to the model's limits) plus the
    // margins.
    QSizeF documentSize() const { return m_documentSize; }
    CanvasTransform transform() const;
    QPointF imagePoint(QPointF viewportPosition) const;
    QPointF imagePoint(const QMouseEvent& event) const;
    // The magnification m (1 without a scroll area), and m at least 0.1.
    double viewScale() const;
    double zoomFactor() const;
    // A length in device pixels as image units, and the device scale (ratio × m).
    std::pair<double, double> devicePixelScale(double deviceLength) const;
    // Match the document size to the model, or to the pending canvas rectangle during a
    // canvas-handle or crop drag.
    void syncFrameToModel();
    void syncFrameToPendingCanvas();

    // ----- Repaint requests -------------------------------------------------------------
    // Repaints an image rectangle grown by `padding`; a rectangle that is not finite is
    // ignored.
    void invalidateImageRect(const QRectF& rect, double padding);
    // Repaints where the hover chrome of two layers lies at the current zoom.
    void invalidateHover(const LayerPtr& old, const LayerPtr& now);
    void invalidateCutOutGuide(std::optional<QPointF> position);
    // Call after changing gesture(): repaints what changed.
    void gestureChanged();

    // ----- Gesture and hover state ------------------------------------------------------
    CanvasGestureState& gesture() { return m_gesture; }
    const CanvasGestureState& gesture() const { return m_gesture; }
    const LayerPtr& hoveredGenericLayer() const { return m_hoveredGenericLayer; }
    const ArrowPtr& hoveredArrow() const { return m_hoveredArrow; }
    void setHoveredGenericLayer(LayerPtr layer);
    // The hover and cursor rules for the pointer at an image point.
    void updateHover(QPointF imagePoint);

    // ----- Handles and hit zones --------------------------------------------------------
    std::optional<int> selectedLayerHandle(QPointF imagePoint) const;
    std::optional<std::pair<LayerPtr, int>> layerResizeHandle(QPointF imagePoint) const;
    std::optional<int> cutOutHandle(QPointF imagePoint, const QRectF& rect) const;
    std::optional<int> canvasHandle(QPointF imagePoint) const;
    // Puts a copy of `layer` with the frame `frame` in its place (no undo step), selects
    // and hovers it; null, with nothing changed, for a kind that cannot be resized.
    LayerPtr resizeLayer(const LayerPtr& layer, const QRectF& frame);

    // ----- Arrow properties panel -------------------------------------------------------
    void showArrowPanel(const ArrowPtr& arrow);
    void positionArrowPanel(const ArrowPtr& arrow);
    void repositionArrowPanelIfVisible();
    ArrowPropertiesPanel* arrowPanel() const;

    // ----- Resize chrome ----------------------------------------------------------------
    // The canvas rectangle as the resize chrome draws it, in viewport coordinates; none
    // while the pointer rests on a layer (except with the cut-out tool).
    std::optional<QRectF> resizeChromeRect() const;

    // ----- Observation, for tests and benchmarks -----------------------------------------
    // Applies pending model changes now (they otherwise arrive through the event loop).
    void syncNow();
    std::uint64_t frameCount() const { return m_frames; }
    // Viewport pixels repainted so far (the sum of the paint regions' areas).
    qint64 paintedArea() const { return m_paintedArea; }
    const CanvasCache& cache() const { return m_cache; }

signals:
    // The document's size changed (the scroll area follows it).
    void documentSizeChanged();
    // A paint ended (tests and benchmarks wait for it).
    void frameDrawn();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CanvasScrollArea* scrollArea() const;
    QSizeF requiredDocumentSize(const QRectF& canvasRect) const;
    void setDocumentSize(QSizeF size);
    QRect cacheExtent() const;
    LayerList paintedLayers() const;

    void toolDidChange();
    void layersDidChange();
    void canvasRectDidChange();
    void stylesDidChange();
    void syncLayers();
    void syncChrome();
    void repaintAll();
    void updateViewportRect(const QRectF& viewportRect);
    void updateImageRegion(const QRegion& region);
    CanvasChromeInput chromeInput() const;
    // Where the arrow panel goes for `arrow`; none without a shown view.
    std::optional<QPoint> arrowPanelOriginFor(const ArrowLayer& arrow) const;
    void drawLayerPassAndBackdrop(QPainter& painter, const QRegion& region);
    void watchWindow();

    EditorVM& m_vm;
    CanvasGestureState m_gesture;
    LayerPtr m_hoveredGenericLayer;
    ArrowPtr m_hoveredArrow;
    QPointer<ArrowPropertiesPanel> m_arrowPanel;
    QPointer<QWidget> m_watchedWindow;

    QSizeF m_documentSize;
    // What the cache and the screen show: the layer list as last synced, the base image
    // it was drawn over, and the cache's extent.
    LayerList m_painted;
    qint64 m_baseKey = 0;
    QRect m_extent;
    CanvasLayerRenderer m_renderer;
    CanvasCache m_cache;
    // The chrome as last measured (fingerprints, and their areas in document
    // coordinates), and the resize chrome's.
    std::vector<ExtentChromeSink::Element> m_chrome;
    std::optional<QRectF> m_resizeChrome; // document coordinates
    std::uint64_t m_styleGeneration = 0;
    double m_lastMagnification = 0;
    double m_lastDevicePixelRatio = 0;

    std::uint64_t m_frames = 0;
    qint64 m_paintedArea = 0;
};

} // namespace vesk
