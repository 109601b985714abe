#pragma once

#include "editor/EditorSnapshot.h"
#include "editor/canvas/CanvasCache.h"
#include "editor/canvas/CanvasChrome.h"
#include "editor/canvas/CanvasGestureState.h"
#include "editor/canvas/CanvasLayerRenderer.h"
#include "editor/canvas/CanvasPointerGesture.h"
#include "editor/canvas/CanvasTransform.h"
#include "editor/canvas/CommandResponder.h"
#include "layers/ArrowLayer.h"
#include "layers/CalloutLayer.h"
#include "layers/TextLayer.h"

#include <QImage>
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

class QContextMenuEvent;
class QKeyEvent;
class QMenu;
class QMimeData;
class QMouseEvent;

namespace vesk {

class ArrowPropertiesPanel;
class CanvasKeyMonitor;
class CanvasScrollArea;
class EditorVM;
class InlineTextEditor;
class TimerFactory;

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
class CanvasView : public QWidget, public CommandResponder {
    Q_OBJECT
public:
    using ArrowPtr = std::shared_ptr<const ArrowLayer>;

    // `vm` must outlive the view.
    explicit CanvasView(EditorVM& vm, QWidget* parent = nullptr);
    ~CanvasView() override;

    EditorVM& vm() const { return m_vm; }

    // The host shows something else and the model may go right after this call (call it
    // while the model is alive): the open text edit is dropped, the key monitor and the
    // arrow panel go, queued model changes are cut off, and until the view is deleted no
    // event, monitored key or host call reaches the model any more.
    void retire();
    bool isRetired() const { return m_retired; }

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

    // ----- Pointer gestures -------------------------------------------------------------
    // A left press decides which gesture the drag and the release carry out; the modifier
    // keys are read from each event (Shift; Alt, the other platform's Option; Ctrl, its
    // Command). The gesture under way, for tests.
    const CanvasPointerGesture& pointerGesture() const { return m_pointer; }
    // Starts moving `layer` from image point `p`; with Alt the first drag event moves a
    // copy instead, leaving the layer in place.
    void beginSelectionDrag(const LayerPtr& layer, Qt::KeyboardModifiers modifiers, QPointF p);
    // Picking a layer: its tool becomes the current one, and callouts, mosaics,
    // highlighters and cut-outs hand their style to their tool.
    void adoptToolAndStyle(const LayerPtr& layer);
    // A copy of the selected rectangle, ellipse, polygon or callout turned to `radians` in
    // its place (no undo step), selected; null for any other selection.
    LayerPtr rotateSelectedShape(double radians);
    // The eraser: a stroke is a layer of the model from the press on, grown by every drag
    // event (points closer than 0.5 to the last one are skipped) and recorded as one undo
    // step at the release, or dropped when it never touched the image.
    void beginEraserStroke(QPointF p);
    void startEraserStroke(QPointF p);
    void continueEraserStroke(QPointF p);
    void endEraserStroke();

    // ----- Inline text editing ----------------------------------------------------------
    // Opens the field over a text layer (a new one at image point `at` when `existing` is
    // null) or over a callout's text; an edit already open is discarded first. With
    // `reEditFromSelection` the selection tool comes back when the edit ends.
    void beginTextEditing(std::shared_ptr<const TextLayer> existing, bool reEditFromSelection, QPointF at);
    // For a new callout the caller has already added it (its one undo step).
    void beginCalloutEditing(std::shared_ptr<const CalloutLayer> callout, bool isNew, bool reEditFromSelection);
    // Closes the open edit, committing its text (one undo step at most) or discarding it;
    // nothing when no edit is open.
    void endTextEditing(bool commit);
    bool isEditingText() const;
    // The open field, for tests; null when no edit is open.
    InlineTextEditor* textField() const;
    // The callout the current callout style makes of `source`'s geometry and `text`.
    std::shared_ptr<const CalloutLayer> makeCalloutLayer(const CalloutLayer& source, const QString& text) const;
    // The callout field's frame in document coordinates (centred on the turned text block;
    // the field itself is turned by the callout's rotation).
    QRectF calloutFieldFrame(const CalloutLayer& callout, const QString& text) const;
    // Sizes the plain-text field to its text.
    void fitTextFieldToText();

    // ----- Commands (the responder chain), keys and the context menu -----------------------
    bool handles(EditorCommand command) const override;
    bool validate(EditorCommand command) const override;
    void perform(EditorCommand command) override;
    // The context menu for a right-click at image point `p`: selects what was hit first;
    // null while a text edit is open. The caller owns the menu.
    QMenu* contextMenuAt(QPointF p);
    QMenu* makeContextMenu();
    // Whether `event`, a key press sent to `receiver`, is one the canvas takes before it is
    // delivered (the delete keys), and handling it. Used by the application-wide monitor.
    bool monitorWouldConsume(const QObject* receiver, const QKeyEvent& event) const;
    bool handleMonitoredKeyDown(const QObject* receiver, const QKeyEvent& event);
    void deleteSelectedLayers();

    // ----- Clipboard ------------------------------------------------------------------
    // The picture a paste would insert: from the clipboard's data, in the order of
    // preference, decoded within the size limits; none when nothing usable is offered.
    static std::optional<QImage> readPasteboardImage(const QMimeData& data);
    // Adds `image` as a new, selected pasted picture, at most 80 % of the view and centred
    // in it; nothing for an empty image.
    void insertPastedImage(const QImage& image);
    // The copy confirmation's timers (the system clock unless set; not owned).
    void setTimerFactory(TimerFactory* timers) { m_timers = timers; }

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
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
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

    // Pointer gestures (press routing, handle drags, drawing drags, canvas and region
    // drags, the eraser), one file each.
    void press(const QMouseEvent& event, int clickCount);
    void drag(const QMouseEvent& event);
    void release(const QMouseEvent& event);
    // Shows what the gesture under way draws and repaints what changed.
    void pointerChanged();
    void resizeChromeNeedsDisplay();
    void hideArrowPanel();
    EditorSnapshot snapshot() const;
    // The layer a press at `p` picks, walking down from the top: a pasted picture ends the
    // walk (picked when unlocked, unless `picturesBlock`), other locked layers are passed.
    LayerPtr pickAt(QPointF p, bool picturesBlock = false) const;
    bool pressUnlocks(QPointF p);
    bool pressTogglesMembership(QPointF p);
    bool pressEditsText(QPointF p);
    bool pressGrabsArrowHandle(QPointF p);
    bool pressGrabsCalloutTail(QPointF p);
    bool pressGrabsRotateHandle(QPointF p);
    bool pressGrabsMagnifierSource(QPointF p);
    bool pressGrabsLayerHandle(QPointF p);
    bool pressGrabsCutOutHandle(QPointF p);
    bool pressGrabsCanvasHandle(QPointF p);
    void pressCutOutTool(QPointF p, Qt::KeyboardModifiers modifiers);
    bool pressPicksWithDrawingTool(QPointF p, Qt::KeyboardModifiers modifiers);
    void pressPicksOrStartsMarquee(QPointF p, Qt::KeyboardModifiers modifiers);
    void pressTool(QPointF p);
    void placeLayer(const LayerPtr& layer, std::optional<ToolKind> recentStyleOf);
    void startRegionFill(QPointF p, bool globalMode);

    bool dragHandle(QPointF p, Qt::KeyboardModifiers modifiers);
    void dragLayerMove(PointerGesture::LayerMove& move, QPointF p, Qt::KeyboardModifiers modifiers);
    bool releaseHandle();
    void releaseMarquee(const PointerGesture::Marquee& marquee);
    void dragDrawing(QPointF p, Qt::KeyboardModifiers modifiers);
    void releaseDrawing();
    // Puts the layer a drawing gesture built in the list: added the first time (the
    // gesture's one undo step), then put in the place of its own earlier version.
    void showDrawnLayer(LayerPtr& pendingLayer, bool& firstDone, LayerPtr layer);
    bool dragRegion(const QMouseEvent& event, QPointF p);
    bool releaseRegion(QPointF p);
    void releaseOcrRegion();
    // Keeps image point `p` at viewport position `at` after the document changed size.
    void keepImagePointAt(QPointF p, QPointF at);
    void dragEraser(QPointF p);
    // While the button is down, pointer motion reaches the canvas event by event (Qt
    // merges queued motion by default), so a fast stroke keeps its shape.
    void holdFullRateMotion(bool hold);

    // Inline text editing.
    void placeTextField();
    void relayoutTextField();
    void restyleCalloutField();
    void textFieldEdited();
    void commitTextEdit(const QString& text);
    void commitCalloutEdit(const QString& text);
    void subscribeTextEdit(bool callout);
    // Commands.
    void runSelectionCommand(const std::function<void()>& command);
    void dropHover();
    void resetSelectionDragState();
    void deselectAll();
    void unlockAllLayers();
    void copyImage();
    void paste();
    void updateKeyMonitor();
    bool keyDownSteps(const QKeyEvent& event);
    bool cycleSelection(bool backwards);

    EditorVM& m_vm;
    bool m_retired = false;
    CanvasGestureState m_gesture;
    // The open inline edit (the field and what it edits are also in m_gesture).
    QPointer<InlineTextEditor> m_textField;
    std::unique_ptr<QObject> m_textEditSubs; // owns the style subscriptions of the edit
    std::optional<EditorSnapshot> m_editPreSnapshot;
    std::optional<EditorSnapshot> m_calloutEditPreSnapshot;
    // The undo entry that adding a new callout recorded (the stack's size after it, and
    // the entry), so that a discard takes back that entry and no other.
    std::optional<std::pair<std::size_t, EditorSnapshot>> m_calloutAddition;
    bool m_calloutIsNew = false;
    bool m_reEditFromSelection = false;
    std::unique_ptr<CanvasKeyMonitor> m_keyMonitor;
    TimerFactory* m_timers = nullptr;
    CanvasPointerGesture m_pointer;
    bool m_leftDown = false;
    std::optional<bool> m_motionCompressionBefore;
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
