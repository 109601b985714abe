#pragma once

#include "editor/CompositePass.h"
#include "editor/EditorSnapshot.h"
#include "editor/LayerRecordCache.h"
#include "editor/OutputSizeText.h"
#include "editor/SelectionCommands.h"
#include "editor/ToolStyleSnapshot.h"
#include "export/pixels/ImageOutputScale.h"
#include "foundation/Error.h"
#include "foundation/ToolKind.h"
#include "layers/ArrowLayer.h"
#include "layers/CutOutMask.h"
#include "layers/LayerOrientation.h"
#include "layers/MosaicLayer.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QPointF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vesk {

class CalloutLayer;
class CutOutLayer;
class EditorAlertPresenter;
class HighlighterLayer;
class ToolStyleState;

using LayerIdSet = std::unordered_set<LayerId>;

// The model of one image being edited: the base image, the annotation layers over it, the
// canvas rectangle and the output scale (the document), the selection and the current
// tool, the undo and redo history of snapshots, and the rendering of the composite with
// its caches. GUI thread only. Views observe the published properties through their
// `…Changed` signals, which are emitted after the new value is stored (so a handler reads
// the new value); `changed()` follows every published change. Layers are compared by
// identity: an edit swaps in a new layer object, and undo restores the very objects.
class EditorVM final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QUuid baseIdentity READ baseIdentity NOTIFY baseIdentityChanged)
    Q_PROPERTY(vesk::LayerList layers READ layers WRITE setLayers NOTIFY layersChanged)
    Q_PROPERTY(QRectF canvasRect READ canvasRect WRITE setCanvasRect NOTIFY canvasRectChanged)
    Q_PROPERTY(vesk::ImageOutputScale outputScale READ outputScale NOTIFY outputScaleChanged)
    Q_PROPERTY(std::optional<QString> pendingOutputWidthText READ pendingOutputWidthText WRITE
                   setPendingOutputWidthText NOTIFY pendingOutputWidthTextChanged)
    Q_PROPERTY(std::optional<QString> pendingOutputHeightText READ pendingOutputHeightText WRITE
                   setPendingOutputHeightText NOTIFY pendingOutputHeightTextChanged)
    Q_PROPERTY(bool outputLockRatio READ outputLockRatio WRITE setOutputLockRatio NOTIFY outputLockRatioChanged)
    Q_PROPERTY(vesk::ToolKind currentTool READ currentTool WRITE setCurrentTool NOTIFY currentToolChanged)
    Q_PROPERTY(vesk::LayerPtr selectedLayer READ selectedLayer WRITE setSelectedLayer NOTIFY selectedLayerChanged)
    Q_PROPERTY(vesk::LayerIdSet multiSelection READ multiSelection WRITE setMultiSelection NOTIFY multiSelectionChanged)
    Q_PROPERTY(std::shared_ptr<const vesk::ArrowLayer> panelTargetArrow READ panelTargetArrow WRITE
                   setPanelTargetArrow NOTIFY panelTargetArrowChanged)

public:
    using Snapshot = EditorSnapshot;
    using EffectSource = vesk::EffectSource;
    using ArrowPtr = std::shared_ptr<const ArrowLayer>;

    // History limits: entries per stack, and the image bytes a stack may hold. An image
    // that several entries share counts once.
    static constexpr std::size_t kMaxHistoryEntries = 50;
    static constexpr qint64 kMaxHistoryBytes = 209'715'200;

    // A fresh model of `baseImage`: no layers, the canvas on the whole image, scale 1,
    // empty history; it counts as unsaved only once it is changed.
    explicit EditorVM(QImage baseImage, QObject* parent = nullptr);
    ~EditorVM() override;

    // ----- Document -------------------------------------------------------------------
    const std::optional<QString>& captureWarningMessage() const { return m_captureWarningMessage; }
    void setCaptureWarningMessage(std::optional<QString> message) { m_captureWarningMessage = std::move(message); }
    const QImage& baseImage() const { return m_baseImage; }
    QUuid baseIdentity() const { return m_baseIdentity; }
    const LayerList& layers() const { return m_layers; }
    // Stores the whole list (null entries are dropped) and runs the layer-change hook.
    void setLayers(LayerList layers);
    QRectF canvasRect() const { return m_canvasRect; }
    // Every store publishes and drops the render caches, even of the same value.
    void setCanvasRect(const QRectF& rect);
    ImageOutputScale outputScale() const { return m_outputScale; }
    // The image file this capture was last exported to with Save As, if any.
    const std::optional<QString>& saveTargetPath() const { return m_saveTargetPath; }
    void setSaveTargetPath(std::optional<QString> path) { m_saveTargetPath = std::move(path); }

    // ----- Project file ---------------------------------------------------------------
    // A model of the image project at `path`, clean and with an empty history. Fails with
    // the error of the project reader, of its base image or of the first layer that does
    // not decode; no partial model comes back.
    static Result<std::unique_ptr<EditorVM>> load(const QString& path);
    // Writes the document as an image project and, on success, counts it as saved. Fails
    // with nothing written when the canvas lies outside what a project may be opened
    // with, when the base image or a layer cannot be encoded, or with the writer's error.
    Result<void> writeDocument(const QString& path);
    // Whether the document differs from what was last loaded or saved; for a capture
    // never saved, whether it was changed at all. A state whose fingerprint cannot be
    // computed counts as unsaved.
    bool hasUnsavedChanges() const;
    // The dirty test's fingerprint of the current state; absent when it cannot be computed.
    std::optional<QByteArray> stateFingerprint() const;
    // The PNG of the base image that the next save reuses, made at the first save.
    const std::optional<QByteArray>& cachedBasePNG() const { return m_cachedBasePNG; }

    // ----- Output-size entry and tool ------------------------------------------------
    const std::optional<QString>& pendingOutputWidthText() const { return m_pendingOutputWidthText; }
    void setPendingOutputWidthText(std::optional<QString> text);
    const std::optional<QString>& pendingOutputHeightText() const { return m_pendingOutputHeightText; }
    void setPendingOutputHeightText(std::optional<QString> text);
    bool outputLockRatio() const { return m_outputLockRatio; }
    void setOutputLockRatio(bool lock);
    ToolKind currentTool() const { return m_currentTool; }
    void setCurrentTool(ToolKind tool);

    // ----- Tool styles ----------------------------------------------------------------
    // The style every tool draws with on this image, owned by the model; the inspector,
    // the canvas and the text bars bind to its properties. Neither saved nor undone.
    ToolStyleState* styles() const { return m_styles; }
    // Sizes the font, step badge, stamp and loupe to the current canvas rectangle.
    void applyCanvasSizedDefaults();
    // Copy a selected layer's style into its tool (no undo step).
    void adoptCutOutStyle(const CutOutLayer& layer);
    void adoptCalloutStyle(const CalloutLayer& layer);
    void adoptMosaicStyle(const MosaicLayer& layer);
    void adoptHighlighterStyle(const HighlighterLayer& layer);
    // The current tool's style, line style, and shadow with opacity.
    ToolStyleSnapshot currentToolStyle() const;
    ArrowLineStyle currentLineStyle() const;
    std::pair<ShadowStyle, double> currentShadowAndOpacity() const;
    ToolStyleSnapshot normalizedToolStyle(ToolKind tool) const;
    // Remembers `tool`'s style as its newest recent style (after a layer of it was committed).
    void recordRecentStyle(ToolKind tool);
    // Writes a recent style into `tool`'s properties; for the mosaic and the highlighter
    // it also restyles the selected layer of that kind, as one undo step when it changes.
    void applyToolStyle(const ToolStyleSnapshot& style, ToolKind tool);

    // ----- Selection ------------------------------------------------------------------
    const LayerPtr& selectedLayer() const { return m_selectedLayer; }
    void setSelectedLayer(LayerPtr layer);
    const LayerIdSet& multiSelection() const { return m_multiSelection; }
    void setMultiSelection(LayerIdSet selection);
    // Empties the set selection (stored only when it held something) and ends a run of
    // arrow-key nudges.
    void clearMultiSelection();
    // The state before a run of arrow-key nudges, which the run records as one step.
    const std::optional<Snapshot>& arrowKeyMergeSnapshot() const { return m_arrowKeyMergeSnapshot; }
    void setArrowKeyMergeSnapshot(std::optional<Snapshot> snapshot) { m_arrowKeyMergeSnapshot = std::move(snapshot); }
    // The arrow the arrow properties panel edits.
    const ArrowPtr& panelTargetArrow() const { return m_panelTargetArrow; }
    void setPanelTargetArrow(ArrowPtr arrow);

    // Tells observers that something changed in place (a layer's lock flag).
    void announceChange() { emit changed(); }

    // Set selection commands. Builders take only unlocked layers that are not eraser
    // strokes, clear the single selection and the arrow panel, and record no undo step;
    // the commands that change layers record one, and only when something changes.
    void selectAllLayers();
    // Every eligible layer drawn with `reference`'s tool, when there are at least two.
    void selectSimilarLayers(const LayerPtr& reference);
    void invertLayerSelection();
    void selectAllMosaicLayers();
    void deleteSelection();
    // Copies moved by (20, 20) on top of the list; they become the selection.
    void duplicateSelection();
    // Moves the set selection, else the single selected layer, in the stacking order.
    void arrangeSelection(LayerArrangement arrangement);
    void arrangeMultiSelection(LayerArrangement arrangement);
    // Locks the selected layers in place (no undo step) and clears both selections.
    void lockSelection();
    // Lines the set up on an edge or centre line of its own bounding box.
    void alignSelection(SelectionAlignment alignment);
    // Spaces the centres of three or more layers evenly between the outermost two.
    void distributeSelection(SelectionDistribution distribution);
    // Arrow-key moves. The first nudge of a run records one undo step; the rest of the
    // run records none, until something ends the run (arrowKeyMergeSnapshot cleared).
    void nudgeMultiSelection(double dx, double dy);
    void nudgeSelectedLayer(double dx, double dy);

    // ----- History --------------------------------------------------------------------
    Snapshot makeSnapshot() const;
    // Records `before` (taken before an edit that is already applied) as the newest undo
    // step, empties the redo history, then grows the canvas to the layers.
    void pushUndo(Snapshot before);
    // Drops the oldest entries past 50, then past 200 MiB of images while more than one
    // entry is left.
    static void trimHistory(std::vector<Snapshot>& stack);
    void undo();
    void redo();
    // The stacks, oldest first. The canvas drops the newest undo entry itself when it
    // discards a callout that was never committed.
    const std::vector<Snapshot>& undoStack() const { return m_undoStack; }
    void setUndoStack(std::vector<Snapshot> stack) { m_undoStack = std::move(stack); }
    const std::vector<Snapshot>& redoStack() const { return m_redoStack; }
    void setRedoStack(std::vector<Snapshot> stack) { m_redoStack = std::move(stack); }

    // ----- Layer list (layers are found by identity; null layers are ignored) ----------
    void addLayer(LayerPtr layer);                   // undo step; canvas not grown
    void addLayers(const LayerList& added);          // undo step unless empty; grows the canvas
    void deleteLayer(const LayerPtr& layer);         // undo step, even when absent
    void appendLayerWithoutUndo(LayerPtr layer);
    void replaceLayer(const LayerPtr& old, LayerPtr replacement); // nothing when `old` is absent
    void removeLayerWithoutUndo(const LayerPtr& layer);
    void replaceLastLayer(LayerPtr layer);           // nothing when there are no layers
    // Records `undoSnapshot` (taken before a canvas-resize drag) and stores `rect`.
    void setCanvasRect(const QRectF& rect, Snapshot undoSnapshot);

    // Widens an uncropped canvas to hold every layer; a cropped canvas never grows.
    void growCanvasToFitLayers();
    // The drawing surface that shows the image, the canvas and every layer, with a
    // negative canvas origin shifted into view.
    QSizeF requiredCanvasSize() const;

    // ----- Orientation and output size ---------------------------------------------------
    // Turns or flips the base image, every layer and the canvas as one undo step (the
    // output scale's sides swap on a quarter turn). False, with nothing changed and an
    // error logged, when the image's pixel format or a layer cannot follow.
    bool applyOrientation(OrientationCommand command);
    // Turns the typed texts of `field` (both when absent: width, then height) into the
    // output scale. Each text is cleared whether or not it is used; an unusable one is
    // logged.
    void commitPendingOutputSize(std::optional<OutputSizeField> field = std::nullopt);
    // The scale that gives `pixels` along `field` for a canvas of `basePixelSize`, both
    // sides alike when the ratio is locked; absent when that size cannot be output.
    std::optional<ImageOutputScale> proposedOutputScale(OutputSizeField field, qint64 pixels,
                                                        QSize basePixelSize) const;
    // One undo step, unless both factors are already the stored ones.
    void setOutputScale(double x, double y);
    // The stored scale when the canvas can be output at it, else (1, 1).
    ImageOutputScale effectiveOutputScale() const;
    // The canvas in whole pixels within the drawing surface: the size the output scale
    // applies to, and the original size the image information shows. Absent when the
    // canvas has no valid pixel size.
    std::optional<QSize> outputBasePixelSize() const;
    // The composite at the output scale; absent when it or its scaled copy cannot be made.
    std::optional<QImage> renderOutputImage();
    // The same image made by a function that any thread may run later: it holds what it
    // draws from as the document is now (the erased base, the layers, the canvas, the
    // output scale). Empty when there is no erased base to draw on.
    std::function<std::optional<QImage>()> outputImageRenderer();
    // Moves on with every change of what the composite shows: an output made at one
    // revision (and output scale) is the document's output while both stay.
    quint64 renderRevision() const { return m_renderRevision; }
    // Trim Borders: cuts the composite to its content and posts "veskTrimCompleted" with
    // the cut image. The model itself does not change. False when nothing was posted
    // (no composite, nothing to trim).
    bool trimBorders();

    // ----- Edit commands ----------------------------------------------------------------
    // The arrow the arrow commands act on: the panel's arrow, else the selected arrow;
    // none unless it is in the list.
    ArrowPtr arrowEditTarget() const;
    // One undo step: replaces the target arrow by `edit` of it and grows the canvas.
    void replaceSelectedArrow(const std::function<ArrowPtr(const ArrowLayer&)>& edit);
    // Live change without an undo step (a slider drag between begin and end below).
    void setSelectedArrowStrokeWidth(double width);
    void beginArrowPropertiesEdit();
    void endArrowPropertiesEdit();

    // The changes asked of the selected mosaic; an absent value keeps the layer's.
    struct MosaicRestyle {
        std::optional<MosaicStyle> style = std::nullopt;
        std::optional<double> amount = std::nullopt;
        std::optional<CodableColor> solidColor = std::nullopt;
        std::optional<MosaicShape> shape = std::nullopt;
        std::optional<double> cornerRadius = std::nullopt;
        bool applyCornerRadius = false; // take cornerRadius even when absent
    };
    // The mosaic tool's current amounts, used when the style changes without an amount.
    struct MosaicToolAmounts {
        double blockSize = 0;  // pixelate
        double blurRadius = 0; // gaussian
    };
    void updateSelectedMosaic(const MosaicRestyle& restyle, MosaicToolAmounts toolAmounts);
    // The same with the mosaic tool's current block size and blur radius.
    void updateSelectedMosaic(const MosaicRestyle& restyle);
    void updateSelectedCutOut(std::optional<CutOutOrientation> orientation, std::optional<CutOutEdgeStyle> edgeStyle,
                              std::optional<double> density, std::optional<double> depth);
    // Flattens the layers into the base image and cuts the band `rect` (image
    // coordinates) out of it. False, with nothing changed, when it cannot.
    bool applyCutOut(CutOutOrientation orientation, CutOutEdgeStyle edgeStyle, const QRectF& rect, double density,
                     double depth);

    // ----- Rendering ----------------------------------------------------------------
    // The base image with every eraser stroke cut out; the base image itself without
    // eraser strokes.
    std::optional<QImage> erasedBaseImage();
    // The image `layer` samples and where it lies; for a layer that is not in the list
    // (a preview), the erased base at (0, 0).
    std::optional<EffectSource> effectSource(const DrawingLayer& layer);
    // The flattened image of the canvas rectangle, one pixel per image pixel; absent when
    // it cannot be rendered, which callers never replace by the unedited image.
    std::optional<QImage> renderComposite();
    // One pass of the composite over a document's state: the canvas cut from it, the
    // sources it took, the geometry (absent when no pass was made) and the work bitmap
    // when the canvas was copied out of it. Any thread.
    struct Composed {
        std::optional<QImage> image;
        std::optional<CompositeGeometry> geometry;
        std::vector<CompositePass::IndexedSource> sources;
        QImage spare;
    };
    static Composed compositeOf(const QImage& erased, const LayerList& layers, const QRectF& canvasRect, QSize baseSize,
                                QImage spare);
    // Logs the failed render of a user action (`action` such as "copy") and alerts the user.
    void reportCompositeRenderFailure(const QString& action);
    void setAlertPresenter(std::shared_ptr<EditorAlertPresenter> presenter) { m_alertPresenter = std::move(presenter); }

signals:
    void baseIdentityChanged();
    void layersChanged();
    void canvasRectChanged();
    void outputScaleChanged();
    void pendingOutputWidthTextChanged();
    void pendingOutputHeightTextChanged();
    void outputLockRatioChanged();
    void currentToolChanged();
    void selectedLayerChanged();
    void multiSelectionChanged();
    void panelTargetArrowChanged();
    void changed();

private:
    struct ErasedBaseCache {
        quint64 baseRevision = 0;
        quint64 eraserRevision = 0;
        QImage image;
        // The eraser strokes it was made with (held, so that no new stroke can take the
        // identity of one of them): a later list that only adds to them is cut into the
        // image in place.
        LayerList strokes;
    };
    // One update of the erased base, from one eraser revision to another: the area it
    // changed, or none when it was drawn anew.
    struct ErasedBaseEdit {
        quint64 fromRevision = 0;
        quint64 toRevision = 0;
        std::optional<QRectF> area;
    };
    static constexpr std::size_t kKeptErasedBaseEdits = 256;
    struct CompositeCache {
        quint64 renderRevision = 0;
        QImage image;
    };
    struct EffectSourceCache {
        quint64 renderRevision = 0;
        std::unordered_map<LayerId, EffectSource> sources;
        // False when a render of the canvas left out effect layers that cannot reach it:
        // those have no source yet.
        bool complete = true;
        // What the sources were drawn from. A source depends only on the layers under
        // its effect layer, so a later list that keeps those takes it over without
        // drawing again (dragging a layer above every effect layer costs no pass), as
        // long as it would cover the same pixels. The list holds its layers, so no new
        // layer can take the identity of one of them.
        LayerList layers;
        std::vector<CompositePass::IndexedSource> byIndex;
        quint64 baseRevision = 0;
        quint64 eraserRevision = 0;
    };

    // Stores that run the model's change hooks.
    void storeBaseImage(QImage image);
    void storeBaseIdentity(QUuid identity);
    void storeOutputScale(ImageOutputScale scale);
    void baseImageDidChange();
    void layersDidChange();
    std::vector<LayerId> computeEraserLayerSignature() const;

    // Appends the state before a change to the undo history and empties the redo history.
    void recordUndoStep(Snapshot before);
    void recordUndoStep() { recordUndoStep(makeSnapshot()); }
    void stepHistory(std::vector<Snapshot>& from, std::vector<Snapshot>& to);
    void restore(const Snapshot& snapshot);
    std::ptrdiff_t indexOf(LayerId layer) const;
    bool contains(LayerId layer) const { return indexOf(layer) >= 0; }
    void putArrow(std::size_t index, ArrowPtr arrow);

    // Selection helpers.
    LayerList selectedSetLayers() const;
    void setLayerAt(std::size_t index, LayerPtr layer); // one store
    void takeSetSelection(LayerIdSet selection);
    void applyOffsets(const std::unordered_map<LayerId, QPointF>& offsets);
    void openNudgeRun();
    void forgetSelectedLayerIfGone();
    void followPanelArrow(const LayerPtr& old, const LayerPtr& copy);
    void restyleSelectedHighlighter();
    void forwardStyleChanges();

    std::optional<EffectSourceCache> buildEffectSources();
    EffectSourceCache makeEffectSourceCache(const CompositeGeometry& geometry,
                                            std::vector<CompositePass::IndexedSource> sources) const;
    std::size_t effectLayerCount() const;
    std::optional<EffectSource> reusableSource(std::size_t index, const CompositeGeometry& geometry) const;
    // Whether the erased base changed nowhere in `area` since it was at eraser revision
    // `revision` (known only for the edits kept).
    bool erasedBaseKeptSince(quint64 revision, const QRectF& area) const;
    void recordErasedBaseEdit(quint64 fromRevision, std::optional<QRectF> area);
    bool effectSourcesCurrent() const {
        return m_cachedEffectSources && m_cachedEffectSources->renderRevision == m_renderRevision;
    }
    bool effectSourcesComplete() const { return effectSourcesCurrent() && m_cachedEffectSources->complete; }
    // Drops the composite, keeping its bitmap for the next render to draw into.
    void dropComposite();

    std::optional<QString> m_captureWarningMessage;
    QImage m_baseImage;
    QUuid m_baseIdentity;
    LayerList m_layers;
    QRectF m_canvasRect;
    ImageOutputScale m_outputScale;
    std::optional<QString> m_pendingOutputWidthText;
    std::optional<QString> m_pendingOutputHeightText;
    bool m_outputLockRatio = true;
    ToolKind m_currentTool = ToolKind::arrow;
    ToolStyleState* m_styles = nullptr; // child QObject
    LayerPtr m_selectedLayer;
    LayerIdSet m_multiSelection;
    // The layers the set names, held for as long as it names them: a layer that leaves
    // the list without touching the set (removed without a step, replaced) must not be
    // freed, or a new layer made at its address would join the set unasked.
    LayerList m_multiSelectionLayers;
    std::optional<Snapshot> m_arrowKeyMergeSnapshot;
    ArrowPtr m_panelTargetArrow;
    std::optional<Snapshot> m_arrowPropPreEditSnapshot;
    std::vector<Snapshot> m_undoStack;
    std::vector<Snapshot> m_redoStack;
    // What the last load or save left: absent for a capture never saved. A fingerprint
    // that could not be computed stays absent inside and always reads as unsaved.
    struct Pristine {
        std::optional<QByteArray> fingerprint;
    };
    std::optional<Pristine> m_pristine;
    std::optional<QString> m_saveTargetPath;
    std::optional<QByteArray> m_cachedBasePNG;
    // The stored forms of the layers, shared by saving and the dirty test.
    mutable LayerRecordCache m_layerRecords;
    std::optional<ErasedBaseCache> m_cachedErasedBase; // also kept when stale, to be cut into
    std::vector<ErasedBaseEdit> m_erasedBaseEdits;    // the newest last
    std::optional<CompositeCache> m_cachedComposite;
    std::optional<EffectSourceCache> m_cachedEffectSources; // also kept when stale, for reuse
    QImage m_spareBitmap;
    quint64 m_baseRevision = 0;
    quint64 m_renderRevision = 0;
    quint64 m_eraserRevision = 0;
    std::vector<LayerId> m_eraserLayerSignature;
    std::shared_ptr<EditorAlertPresenter> m_alertPresenter;
};

} // namespace vesk
