#pragma once

#include "foundation/ToolKind.h"
#include "layers/ShadowStyle.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <atomic>
#include <memory>
#include <optional>

class QPainter;

namespace vesk {

class ShadowMemo;

// The concrete kinds of annotation layer. Code that needs to know what a layer is (the
// codec, the editor) asks `DrawingLayer::kind()` and then casts.
enum class LayerKind {
    arrow, line, rect, ellipse, polygon, text, callout, step, stamp, pen, eraserStroke,
    highlighter, mosaic, magnify, cutOut, spotlight, simplify, fill, regionFill, pasteImage,
};

class DrawingLayer;
using LayerPtr = std::shared_ptr<const DrawingLayer>;

// The base of every annotation layer. Layers are immutable and shared as
// std::shared_ptr<const DrawingLayer> (always create them with std::make_shared): the
// editor's list, its undo snapshots and the canvas hold the same objects, and an edit
// builds a new layer. The lock flag is the one exception, changed in place by the
// canvas's lock commands. Geometry is in pixels of the base image, y down.
class DrawingLayer : public std::enable_shared_from_this<DrawingLayer> {
public:
    // The style every layer carries.
    struct Base {
        ShadowStyle shadow = ShadowStyle::none;
        double opacity = 1.0; // 1 is opaque
    };

    DrawingLayer(ToolKind toolKind, Base base);
    virtual ~DrawingLayer();
    DrawingLayer(const DrawingLayer&) = delete;
    DrawingLayer& operator=(const DrawingLayer&) = delete;

    ToolKind toolKind() const { return m_toolKind; }
    ShadowStyle shadow() const { return m_base.shadow; }
    double opacity() const { return m_base.opacity; }
    const Base& base() const { return m_base; }
    // The room a drop shadow needs beyond what the layer draws: 6 with a shadow, else 0.
    double shadowReach() const { return m_base.shadow != ShadowStyle::none ? 6.0 : 0.0; }
    // The shadows this layer keeps between draws, when it keeps any (see ShadowMemo).
    std::shared_ptr<ShadowMemo> shadowMemo() const { return m_shadowMemo.load(std::memory_order_acquire); }

    bool isLocked() const { return m_locked.load(std::memory_order_relaxed); }
    void setLocked(bool locked) const { m_locked.store(locked, std::memory_order_relaxed); }

    // The concrete kind; absent for a layer that is none of them (such as a bare base).
    virtual std::optional<LayerKind> kind() const;

    // Draws the layer over `baseImage`, the editor's current base image (read by the
    // kinds that sample it). Base: draws nothing.
    virtual void draw(QPainter& painter, const QImage& baseImage) const;
    // The rectangle the layer covers. Base: the zero rectangle.
    virtual QRectF bounds() const;
    // Whether a click at `point` selects the layer. Base: `point` lies in the bounds
    // grown by 4 on every side.
    virtual bool hitTest(QPointF point) const;
    // The layer moved by (dx, dy), as a new unlocked layer. Base: this same layer.
    virtual LayerPtr offsetBy(double dx, double dy) const;
    // The layer carried along when the image turns by `quarterTurns` clockwise quarter
    // turns after an optional left-right mirror; `canvasSize` is the image size before
    // the change. Null when the layer cannot follow (a layer of no known kind, or an
    // image inside the layer that cannot be turned). The result is unlocked.
    virtual LayerPtr oriented(int quarterTurns, bool mirrored, QSizeF canvasSize) const;

protected:
    // The base hit test against the given bounds.
    static bool hitsGrownBounds(const QRectF& bounds, QPointF point);
    // `moved`, made from this layer by a move of (dx, dy), casts the same shadows
    // elsewhere: it shares this layer's shadow memo, made now if this layer has none. A
    // copy in place (a move by nothing, as a duplicate is made) starts afresh, as does a
    // layer without a shadow. Returns `moved`.
    LayerPtr keepingShadows(LayerPtr moved, double dx, double dy) const;
    // Gives the layer a shadow memo of its own, for a kind whose shadow is cast by an
    // outline that stays while what it shows changes (a loupe).
    void keepShadows();

private:
    ToolKind m_toolKind;
    Base m_base;
    mutable std::atomic<bool> m_locked{false};
    mutable std::atomic<std::shared_ptr<ShadowMemo>> m_shadowMemo;
};

} // namespace vesk
