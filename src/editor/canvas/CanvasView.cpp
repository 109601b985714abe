// The canvas view's skeleton: construction, coordinates, the document size, observing
// the model and turning its changes into damage.

#include "editor/canvas/CanvasView.h"

#include "editor/EditorVM.h"
#include "editor/LayerDamage.h"
#include "editor/ToolStyleState.h"
#include "editor/canvas/CanvasHandles.h"
#include "editor/canvas/CanvasKeyMonitor.h"
#include "editor/canvas/InlineTextEditor.h"
#include "editor/canvas/CanvasScrollArea.h"
#include "editor/canvas/ViewportComposer.h"
#include "editor/canvas/hosts/ArrowPropertiesPanel.h"
#include "editor/canvas/hosts/CanvasResizeChromeView.h"
#include "layers/LayerGeometry.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace vesk {
namespace {

// Room around the drawing surface that the layer pass may paint into (shadows reach past
// the bounds the surface is measured by).
constexpr int kExtentMargin = 64;

// Keeps an edge within the largest drawing side and turns NaN or infinity into 0, so the sums and
// integer conversions built on it stay bounded.
double clampedEdge(double v) {
    return std::isfinite(v) ? std::clamp(v, -CanvasView::kMaxDrawingSide, CanvasView::kMaxDrawingSide) : 0.0;
}

// Compares the LayerPtr entries in order, so a layer that only changed its place in the stack
// makes the lists differ.
bool sameList(const LayerList& a, const LayerList& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

} // namespace

// The cache gets its pixels through these callbacks into m_renderer: a render of a whole
// rectangle, the preparation of bands, and the drawing of one band. The band callback may run on
// several threads at once, so it must not touch the view's own state.
CanvasView::CanvasView(EditorVM& vm, QWidget* parent)
    : QWidget(parent), m_vm(vm), m_cache([this](const QRect& rect) { return m_renderer.render(rect); }, CanvasCache::kDefaultBudgetBytes,
              {[this](const QRect& rect) { return m_renderer.prepareBands(rect); },
               [this](const QRect& rect, QImage spare) { return m_renderer.renderBand(rect, std::move(spare)); }}) {
    // Qt does not clear the background before a paint with this set, so painting has to cover each
    // exposed pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    m_documentSize = requiredDocumentSize(m_vm.canvasRect());

    // Delivered later, on the event loop: the handlers see the stored values and never
    // run inside a model mutation. A queued call to a destroyed view is dropped.
    connect(&m_vm, &EditorVM::currentToolChanged, this, &CanvasView::toolDidChange, Qt::QueuedConnection);
    connect(&m_vm, &EditorVM::layersChanged, this, &CanvasView::layersDidChange, Qt::QueuedConnection);
    connect(&m_vm, &EditorVM::canvasRectChanged, this, &CanvasView::canvasRectDidChange, Qt::QueuedConnection);
    for (auto signal : {&EditorVM::selectedLayerChanged, &EditorVM::multiSelectionChanged,
                        &EditorVM::panelTargetArrowChanged, &EditorVM::baseIdentityChanged})
        connect(&m_vm, signal, this, &CanvasView::syncNow, Qt::QueuedConnection);
    connect(&m_vm, &EditorVM::changed, this, &CanvasView::stylesDidChange, Qt::QueuedConnection);

    // The starting point syncLayers compares with: the painted list, the base image's key and the
    // extent. They must describe what the renderer is reset with, or the first sync would miss a
    // difference and leave old pixels in the cache.
    const auto erased = m_vm.erasedBaseImage();
    m_painted = paintedLayers();
    m_baseKey = m_vm.baseImage().cacheKey();
    m_extent = cacheExtent();
    m_renderer.reset(erased.value_or(QImage()), m_painted, m_vm.canvasRect(), m_vm.baseImage().size());
}

// The key monitor, the text subscriptions and the text field's signals are cut off first, so that
// none of them calls into a view that is half destroyed.
CanvasView::~CanvasView() {
    m_keyMonitor.reset();
    m_textEditSubs.reset();
    if (m_textField)
        disconnect(m_textField.data(), nullptr, this, nullptr);
    holdFullRateMotion(false);
    if (m_arrowPanel)
        delete m_arrowPanel.data();
}

// Takes the view out of use while the object still exists. The text edit ends before the callbacks
// are cleared, so ending it can still reach them, and m_retired is set last because syncNow does
// nothing once it is true. A second call returns at once.
void CanvasView::retire() {
    if (m_retired)
        return;
    // The edit belongs to the model that goes; its text goes with it.
    endTextEditing(false);
    onBeginTextEditing = nullptr;
    onEndTextEditing = nullptr;
    onCanvasResizeChromeNeedsDisplay = nullptr;
    // The monitor sees keys of the whole window, where the next canvas already listens.
    m_keyMonitor.reset();
    holdFullRateMotion(false);
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    // The view's children and the arrow panel with its own children may listen to the model or its
    // styles too, so each is cut off one by one.
    QList<QObject*> objects{this};
    objects += findChildren<QObject*>();
    if (m_arrowPanel) {
        m_arrowPanel->hidePanel();
        objects << m_arrowPanel.data();
        objects += m_arrowPanel->findChildren<QObject*>();
    }
    for (QObject* object : objects) {
        QObject::disconnect(&m_vm, nullptr, object, nullptr);
        QObject::disconnect(m_vm.styles(), nullptr, object, nullptr);
        // Disconnecting does not take back a queued call that is already posted. Such calls wait
        // as MetaCall events, and one delivered later would still run its handler. This drops the
        // object's other queued calls as well.
        QCoreApplication::removePostedEvents(object, QEvent::MetaCall);
    }
    m_hoveredArrow.reset();
    m_hoveredGenericLayer.reset();
    m_retired = true;
}

// ----- Coordinates ---------------------------------------------------------------------

QRectF CanvasView::shownCanvasRect() const {
    // During the drag of a canvas handle the pending rectangle stands in for the model's, so the
    // draw origin, the hit zones and the chrome follow the pointer before the model changes.
    if (m_gesture.activeHandleIndex && m_gesture.pendingCanvasRect)
        return *m_gesture.pendingCanvasRect;
    return m_vm.canvasRect();
}

// Only a canvas that reaches left of or above the image pushes the origin in: x = -30 gives
// kMargin + 30, while x = 40 leaves it at kMargin.
QPointF CanvasView::drawOrigin() const {
    const QRectF r = shownCanvasRect();
    const double x = clampedEdge(r.x()), y = clampedEdge(r.y());
    return QPointF(x > 0 ? kMargin : kMargin - x, y > 0 ? kMargin : kMargin - y);
}

// A scroll area is the parent widget of its viewport, so this is null when the view stands
// anywhere else.
CanvasScrollArea* CanvasView::scrollArea() const { return qobject_cast<CanvasScrollArea*>(parentWidget()); }

CanvasTransform CanvasView::transform() const {
    CanvasTransform t;
    t.drawOrigin = drawOrigin();
    // Without a scroll area that shows this very view, the transform keeps magnification 1 and
    // scroll 0.
    if (const CanvasScrollArea* area = scrollArea(); area && area->canvas() == this) {
        t.magnification = area->magnification();
        t.scroll = area->scrollOffset();
    }
    return t;
}

QPointF CanvasView::imagePoint(QPointF viewportPosition) const { return transform().toImage(viewportPosition); }

QPointF CanvasView::imagePoint(const QMouseEvent& event) const { return imagePoint(event.position()); }

double CanvasView::viewScale() const { return transform().magnification; }

double CanvasView::zoomFactor() const { return CanvasHandles::zoomFactor(viewScale()); }

// Gives a length in device pixels as a length before scaling, together with the scale used. At a
// device pixel ratio of 2 and a zoom factor of 1.5 the scale is 3, so 3 device pixels come back as
// 1.
std::pair<double, double> CanvasView::devicePixelScale(double deviceLength) const {
    const double scale = std::max(1.0, devicePixelRatioF()) * zoomFactor();
    return {deviceLength / scale, scale};
}

// Measures from the canvas's negative corner to the right and bottom edges of image, canvas and
// layers. Edges are in image coordinates, so the part left of zero is added to them: with the
// canvas at x = -30, a layer ending at 500 counts as 530. A layer reaching out to the left or top
// adds nothing on that side.
QSizeF CanvasView::requiredDocumentSize(const QRectF& canvasRect) const {
    const double x = clampedEdge(canvasRect.x()), y = clampedEdge(canvasRect.y());
    const double right = std::isfinite(canvasRect.right()) ? canvasRect.right() : 0;
    const double bottom = std::isfinite(canvasRect.bottom()) ? canvasRect.bottom() : 0;
    const double shiftX = std::max(0.0, -x), shiftY = std::max(0.0, -y);
    double width = furthest(m_vm.baseImage().width(), right) + shiftX;
    double height = furthest(m_vm.baseImage().height(), bottom) + shiftY;
    for (const LayerPtr& layer : m_vm.layers()) {
        const QRectF bounds = layer->bounds();
        // One layer with broken bounds must not spoil the size for the rest.
        if (!isFiniteRect(bounds))
            continue;
        width = furthest(width, bounds.right() + shiftX);
        height = furthest(height, bounds.bottom() + shiftY);
    }
    // A layer far away cannot stretch the document past what a project may hold, so
    // the document stays within integer geometry at the largest magnification.
    width = std::clamp(width, 0.0, kMaxDrawingSide);
    height = std::clamp(height, 0.0, kMaxDrawingSide);
    return QSizeF(width + kFrameExtra.width(), height + kFrameExtra.height());
}

void CanvasView::setDocumentSize(QSizeF size) {
    if (size == m_documentSize)
        return;
    // Stored before the signal, because the scroll area answers it by reading documentSize() for
    // its ranges.
    m_documentSize = size;
    emit documentSizeChanged();
    repaintAll();
}

void CanvasView::syncFrameToModel() { setDocumentSize(requiredDocumentSize(m_vm.canvasRect())); }

void CanvasView::syncFrameToPendingCanvas() { setDocumentSize(requiredDocumentSize(shownCanvasRect())); }

// ----- Damage ------------------------------------------------------------------------

QRect CanvasView::cacheExtent() const {
    // The model's drawing surface, from the canvas's negative corner to the furthest edge
    // of the image, the canvas and the layers, with room for what reaches past bounds.
    const QSizeF surface = requiredDocumentSize(m_vm.canvasRect()) - kFrameExtra;
    // Taken from the model's rectangle, not the shown one: syncLayers clears the whole cache when
    // the extent changes, which dragging a canvas handle could otherwise cause at every step.
    const QRectF canvas = m_vm.canvasRect();
    // Rounded away from the image so that a part pixel is still covered: x = -30.5 gives -31, and
    // the margin then moves the left edge to -95.
    const double left = std::min(0.0, std::floor(clampedEdge(canvas.x())));
    const double top = std::min(0.0, std::floor(clampedEdge(canvas.y())));
    return QRect(int(left) - kExtentMargin, int(top) - kExtentMargin, int(std::ceil(surface.width())) + 2 * kExtentMargin,
                 int(std::ceil(surface.height())) + 2 * kExtentMargin);
}

LayerList CanvasView::paintedLayers() const {
    LayerList out;
    out.reserve(m_vm.layers().size());
    for (const LayerPtr& layer : m_vm.layers()) {
        if (m_gesture.editingExistingLayer && layer == m_gesture.editingExistingLayer)
            continue;
        if (m_gesture.editingCalloutLayer && layer == m_gesture.editingCalloutLayer && m_gesture.editingCalloutStandIn) {
            out.push_back(m_gesture.editingCalloutStandIn);
            continue;
        }
        out.push_back(layer);
    }
    return out;
}

void CanvasView::repaintAll() { update(); }

void CanvasView::updateViewportRect(const QRectF& viewportRect) {
    if (!isFiniteRect(viewportRect))
        return;
    // Cut to the widget before the conversion to integers, since a far rectangle at a high
    // magnification may not fit an int. toAlignedRect then rounds outwards, so partly covered
    // pixels are repainted too.
    const QRectF bounded = viewportRect.intersected(QRectF(rect()));
    if (bounded.isEmpty())
        return;
    update(bounded.toAlignedRect());
}

void CanvasView::updateImageRegion(const QRegion& region) {
    if (region.isEmpty())
        return;
    const CanvasTransform t = transform();
    // A changed pixel of the level drawn from reaches its neighbours through filtering.
    const double deviceScale = t.magnification * std::max(1.0, devicePixelRatioF());
    // The padding is one pixel of the level drawn from, in viewport pixels, plus one. With level 2
    // at magnification 0.25, such a pixel spans 4 image pixels, which is 1 viewport pixel, so the
    // padding is 2.
    const int level = deviceScale >= 1 ? 0 : ViewportComposer::levelFor(deviceScale);
    const double pad = double(1 << level) * t.magnification + 1;
    for (const QRect& r : region)
        updateViewportRect(t.toViewport(QRectF(r)).adjusted(-pad, -pad, pad, pad));
}

void CanvasView::invalidateImageRect(const QRectF& rect, double padding) {
    const QRectF r = standardized(rect);
    if (!isFiniteRect(r) || !std::isfinite(padding))
        return;
    // The padding is in image units and grows with the zoom; the last pixel on each side is a
    // viewport pixel and does not, so edges that fall between pixels are covered at any scale.
    updateViewportRect(transform().toViewport(r.adjusted(-padding, -padding, padding, padding)).adjusted(-1, -1, 1, 1));
}

// Both layers are damaged, the old one to remove its hover marks and the new one to show them;
// either may be null.
void CanvasView::invalidateHover(const LayerPtr& old, const LayerPtr& now) {
    // The hover dots keep their size on screen, so at a small zoom they reach further
    // (in image units) than any fixed padding.
    const double dotReach = (4 + 0.75 + 2) / zoomFactor();
    for (const LayerPtr& layer : {old, now})
        if (layer)
            invalidateImageRect(layer->bounds(), std::max(layer->shadow() == ShadowStyle::soft ? 42.0 : 36.0, dotReach));
}

void CanvasView::invalidateCutOutGuide(std::optional<QPointF> position) {
    if (!position)
        return;
    const QRectF r = shownCanvasRect();
    // The guide runs across the whole shown canvas, so a thin strip is enough: a vertical guide at
    // x = 100 damages 94 to 106, which is 2 to each side and then the padding of 4.
    if (m_vm.styles()->cutOutOrientation() == CutOutOrientation::vertical)
        invalidateImageRect(QRectF(position->x() - 2, r.top(), 4, r.height()), 4);
    else
        invalidateImageRect(QRectF(r.left(), position->y() - 2, r.width(), 4), 4);
}

// The document size goes first, since a pending rectangle may resize the document, and the chrome
// is measured against that size. Unlike syncNow, this leaves the size alone when no canvas handle
// is being dragged.
void CanvasView::gestureChanged() {
    if (m_gesture.activeHandleIndex && m_gesture.pendingCanvasRect)
        syncFrameToPendingCanvas();
    syncLayers();
    syncChrome();
}

// ----- Model observation -------------------------------------------------------------

void CanvasView::toolDidChange() {
    const ToolKind tool = m_vm.currentTool();
    if (tool != ToolKind::arrow) {
        m_hoveredArrow.reset();
        m_vm.setPanelTargetArrow(nullptr);
        if (m_arrowPanel)
            m_arrowPanel->hidePanel();
    }
    // Hovering belongs to the tool that was active, so it is dropped whichever tool comes next.
    setHoveredGenericLayer(nullptr);
    if (tool != ToolKind::selection)
        m_vm.clearMultiSelection();
    m_vm.setArrowKeyMergeSnapshot(std::nullopt);
    if (tool == ToolKind::text)
        setCursor(Qt::IBeamCursor);
    else
        unsetCursor();
    syncNow();
}

void CanvasView::layersDidChange() {
    syncFrameToModel();
    if (const auto& target = m_vm.panelTargetArrow()) {
        const auto& layers = m_vm.layers();
        // The target is looked up by its pointer, so an arrow that was replaced in the list counts
        // as gone unless the target was changed along with it. The panel would otherwise go on
        // showing an arrow the model no longer has.
        if (std::find(layers.begin(), layers.end(), target) == layers.end()) {
            m_hoveredArrow.reset();
            m_vm.setPanelTargetArrow(nullptr);
            if (m_arrowPanel)
                m_arrowPanel->hidePanel();
        }
    }
    syncNow();
    if (onCanvasResizeChromeNeedsDisplay)
        onCanvasResizeChromeNeedsDisplay();
}

void CanvasView::canvasRectDidChange() {
    syncFrameToModel();
    // A moved canvas can shift the whole picture while the layer list and even the document size
    // stay the same, and then neither syncLayers nor setDocumentSize would ask for a repaint.
    repaintAll();
    syncNow();
    if (onCanvasResizeChromeNeedsDisplay)
        onCanvasResizeChromeNeedsDisplay();
}

void CanvasView::stylesDidChange() {
    // Passed on in the chrome input, so that chrome drawing can tell one state of the styles from
    // the next.
    ++m_styleGeneration;
    // The callout under edit is drawn in the live callout style.
    if (m_gesture.editingCalloutLayer)
        m_gesture.editingCalloutStandIn = makeCalloutLayer(*m_gesture.editingCalloutLayer, QString());
    syncNow();
}

// Brings the view in line with the model in a fixed order: the document size, then the layer
// pixels, then the chrome. It may be called at any time, as each step compares with what was last
// shown and damages only the difference.
void CanvasView::syncNow() {
    if (m_retired)
        return;
    if (m_gesture.activeHandleIndex && m_gesture.pendingCanvasRect)
        syncFrameToPendingCanvas();
    else
        syncFrameToModel();
    syncLayers();
    syncChrome();
}

void CanvasView::syncLayers() {
    const LayerList painted = paintedLayers();
    const qint64 baseKey = m_vm.baseImage().cacheKey();
    const QRect extent = cacheExtent();
    // The cached pixels are bound to the base and the extent. A layer that pushes the furthest
    // edge outwards therefore rebuilds everything, even if the list changed by that layer alone.
    if (baseKey != m_baseKey || extent != m_extent) {
        // A new base image, or a drawing surface of another size: everything anew.
        m_baseKey = baseKey;
        m_extent = extent;
        m_painted = painted;
        m_renderer.setErasedBase(QImage()); // see below
        m_renderer.reset(m_vm.erasedBaseImage().value_or(QImage()), painted, m_vm.canvasRect(), m_vm.baseImage().size());
        m_cache.clear();
        repaintAll();
        return;
    }
    // Handed over before the early return, because the canvas can move within the same extent
    // while the layer list stays as it was.
    m_renderer.setCanvasRect(m_vm.canvasRect());
    if (sameList(painted, m_painted))
        return;
    // Needs the list that is still on screen, so it has to run before m_painted is overwritten.
    const LayerListDamage damage =
        layerListDamage(m_painted, painted, QSizeF(m_vm.baseImage().size()), m_extent);
    m_painted = painted;
    // Eraser strokes that came, went or grew changed the erased base; the damage holds
    // them. The model cuts a growing stroke into the erased base in place, which copies
    // the whole image when another holder shares it: let go of ours first.
    m_renderer.setErasedBase(QImage());
    m_renderer.setErasedBase(m_vm.erasedBaseImage().value_or(QImage()));
    // The list follows the base, because the renderer keeps its pass below a changing layer only
    // when the base that came with the list is unchanged.
    m_renderer.setLayers(painted, damage.staleEffects);
    m_cache.invalidate(damage.region);
    updateImageRegion(damage.region);
}

// The model and the gesture go in as pointers to the live objects, so the result is meant to be
// used at once and not stored.
CanvasChromeInput CanvasView::chromeInput() const {
    CanvasChromeInput in;
    in.vm = &m_vm;
    in.gesture = &m_gesture;
    in.hoveredGenericLayer = m_hoveredGenericLayer;
    in.hoveredArrow = m_hoveredArrow;
    in.zoom = zoomFactor();
    in.devicePixelRatio = std::max(1.0, devicePixelRatioF());
    in.styleGeneration = m_styleGeneration;
    in.drawOrigin = drawOrigin();
    in.shownCanvasRect = shownCanvasRect();
    in.documentSize = m_documentSize;
    return in;
}

// Finds what to repaint by drawing the chrome into a sink that records where each element lies and
// a fingerprint of it, then comparing that with the last recording. Elements found on both sides
// cost no repaint.
void CanvasView::syncChrome() {
    const CanvasTransform t = transform();
    const double dpr = std::max(1.0, devicePixelRatioF());
    if (t.magnification != m_lastMagnification || dpr != m_lastDevicePixelRatio) {
        // A new scale repaints everything anyway.
        m_lastMagnification = t.magnification;
        m_lastDevicePixelRatio = dpr;
        repaintAll();
    }
    std::vector<ExtentChromeSink::Element> elements;
    // Without an erased base there is no chrome, and the empty list makes the comparison below
    // damage all that was shown before.
    if (!m_renderer.erasedBase().isNull()) {
        // The size of one device pixel before zooming: zoom factor 2 at a device pixel ratio of 2
        // gives 0.25.
        ExtentChromeSink sink(1 / (zoomFactor() * dpr));
        CanvasChrome::draw(sink, chromeInput());
        elements = sink.elements();
    }
    auto damage = [&](const std::vector<ExtentChromeSink::Element>& from, const std::vector<ExtentChromeSink::Element>& against) {
        // Elements are matched by fingerprint and not by position, so a new one in front does not
        // damage those behind it. Whatever changes an element's look must change its fingerprint,
        // or the old pixels stay.
        std::unordered_multiset<std::uint64_t> kept;
        for (const auto& e : against)
            kept.insert(e.fingerprint);
        for (const auto& e : from)
            if (!kept.contains(e.fingerprint))
                for (const QRectF& r : e.rects)
                    updateViewportRect(t.toViewport(r).adjusted(-2, -2, 2, 2));
    };
    // Run both ways: the first call clears places where an element vanished or changed, the second
    // paints where one appeared. Both need the old list, so m_chrome is replaced only afterwards.
    damage(m_chrome, elements);
    damage(elements, m_chrome);
    m_chrome = std::move(elements);
    placeTextField();

    // The resize chrome, kept in document coordinates so that scrolling moves it along.
    std::optional<QRectF> chrome;
    if (const auto viewport = resizeChromeRect())
        chrome = QRectF(t.viewportToDocument(viewport->topLeft()), t.viewportToDocument(viewport->bottomRight()));
    if (chrome != m_resizeChrome) {
        // Damages the old place and the new one; either is missing when the chrome has just
        // appeared or gone.
        for (const auto& document : {m_resizeChrome, chrome}) {
            if (!document)
                continue;
            const QRectF viewport(t.documentToViewport(document->topLeft()), t.documentToViewport(document->bottomRight()));
            for (const QRectF& band : CanvasResizeChromeView::extent(viewport, dpr))
                updateViewportRect(band);
        }
        m_resizeChrome = chrome;
    }
}

// ----- Hit zones and handles ---------------------------------------------------------

std::optional<int> CanvasView::selectedLayerHandle(QPointF p) const {
    return CanvasHandles::selectedLayerHandle(p, m_vm.selectedLayer(), m_vm.multiSelection().empty(), viewScale());
}

std::optional<std::pair<LayerPtr, int>> CanvasView::layerResizeHandle(QPointF p) const {
    return CanvasHandles::layerResizeHandle(p, m_vm.layers(), viewScale());
}

std::optional<int> CanvasView::cutOutHandle(QPointF p, const QRectF& rect) const {
    return CanvasHandles::cutOutHandle(p, rect, viewScale());
}

std::optional<int> CanvasView::canvasHandle(QPointF p) const {
    // Tests against the shown rectangle, so the hit zones stay on the handles as they are drawn
    // during a drag.
    return CanvasHandles::canvasHandle(p, shownCanvasRect(), viewScale());
}

// Layers are not changed in place: a resized copy takes the old one's position, selection and
// hover. Callers have to go on with the returned layer, as the one passed in has left the list.
// Null means no copy could be made, and the model is untouched.
LayerPtr CanvasView::resizeLayer(const LayerPtr& layer, const QRectF& frame) {
    if (!layer)
        return nullptr;
    LayerPtr copy = CanvasHandles::resizedLayer(*layer, frame);
    if (!copy)
        return nullptr;
    m_vm.replaceLayer(layer, copy);
    m_vm.setSelectedLayer(copy);
    setHoveredGenericLayer(copy);
    return copy;
}

std::optional<QRectF> CanvasView::resizeChromeRect() const {
    // The canvas's own resize chrome gives way while a layer is hovered, except with the cut-out
    // tool, where it stays.
    if (m_hoveredGenericLayer && m_vm.currentTool() != ToolKind::cutout)
        return std::nullopt;
    const QRectF r = standardized(shownCanvasRect());
    if (!isFiniteRect(r))
        return std::nullopt;
    return transform().toViewport(r);
}

void CanvasView::setHoveredGenericLayer(LayerPtr layer) {
    // Stored before the sync, since both the chrome input and resizeChromeRect read it.
    m_hoveredGenericLayer = std::move(layer);
    syncChrome();
    if (onCanvasResizeChromeNeedsDisplay)
        onCanvasResizeChromeNeedsDisplay();
}

} // namespace vesk

#include "moc_CanvasView.cpp"
