#pragma once

#include "layers/CodableColor.h"
#include "layers/FillCache.h"
#include "layers/ShadowMemo.h"
#include "layers/ShadowStyle.h"
#include "layers/StrokeClip.h"
#include "layers/StrokeStyle.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRect>
#include <QTransform>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vesk {

class DrawingLayer;

// How a drawing operation combines with what is already drawn. `clear` erases by the
// operation's coverage whatever its colour; `multiply` darkens.
enum class BlendMode { normal, multiply, clear };

// Everything a stroke needs. The defaults are the stroke defaults the layers were drawn
// with: butt caps, miter joins with a miter limit of 10, no dash.
struct StrokeSpec {
    CodableColor color;
    double width = 1;
    std::optional<DashPattern> dash = std::nullopt; // image units, phase 0
    LineCap cap = LineCap::butt;
    LineJoin join = LineJoin::miter;
    double miterLimit = 10;
};

// The pen of a stroke. Qt measures dashes in pen widths, so the image-unit lengths are
// divided by the width (a zero width is a one-pixel hairline, whose unit is 1).
QPen makePen(const StrokeSpec& stroke);

// The drawing context every layer draws through. It wraps a QPainter and gives it the
// graphics state the layers' drawing rules assume:
//  - an alpha that applies to each drawing operation on its own (two overlapping fills at
//    alpha 0.5 show their overlap darker), not to the layer as a group;
//  - a drop shadow cast by each drawing operation: the operation's alpha is blurred
//    (Gaussian, standard deviation blur / 2), tinted black at the shadow's alpha and laid
//    under it at the shadow offset, whose y points up (a negative y falls below). Offset
//    and blur are in device pixels and do not follow the transform;
//  - a clip by paths that is antialiased and also clips the shadows (so a shape filled
//    through a clip to itself casts no shadow outside itself);
//  - blend modes and transparency layers (drawing gathered in a group that is composited
//    at the end with the alpha, shadow and blend mode in force when it began; inside the
//    group alpha is 1, no shadow, normal blending).
// Geometry is given in the painter's logical coordinates at construction (the image
// coordinates of the layers); translate/rotate/scale change them like the painter's own
// transform. The wrapped painter is left as it was found when the LayerPainter ends.
class LayerPainter {
public:
    explicit LayerPainter(QPainter& painter);
    ~LayerPainter();
    LayerPainter(const LayerPainter&) = delete;
    LayerPainter& operator=(const LayerPainter&) = delete;

    // Graphics state: save and restore cover the transform, alpha, shadow, blend mode
    // and clip.
    void save();
    void restore();

    // Clamped to 0…1; a not-a-number alpha counts as 1 so that a damaged value leaves the
    // layer visible rather than silently gone.
    void setAlpha(double alpha);
    double alpha() const;
    // Sets the preset's shadow; `none` leaves the current shadow in place.
    void applyShadowStyle(ShadowStyle style);
    // Sets the layer's shadow style, and blurs its shadows through the layer's shadow memo
    // when it keeps one.
    void applyShadowStyle(const DrawingLayer& layer);
    void setShadow(std::optional<ShadowParams> shadow);
    void setBlendMode(BlendMode mode);

    void translate(double dx, double dy);
    void rotate(double radians);
    void scale(double sx, double sy);
    void concat(const QTransform& transform);
    // Logical coordinates to device pixels of the wrapped painter.
    QTransform transform() const;
    // Where drawing can still change a pixel, in logical coordinates: what can show, grown
    // by the reach of the current shadow and a little room (everywhere when the transform
    // cannot be undone). Drawing that lies wholly outside it can be left out.
    QRectF drawnArea() const;

    // Intersects the clip with the path's inside.
    void clipToPath(const QPainterPath& path, Qt::FillRule rule = Qt::WindingFill);

    // Drawing operations. Each casts its own shadow and composites on its own.
    void fillPath(const QPainterPath& path, const CodableColor& color, Qt::FillRule rule = Qt::WindingFill);
    // The same fill, reusing the pixels `cache` kept from an earlier fill of `path` where
    // they reproduce it exactly, and keeping this fill's pixels otherwise.
    void fillPath(const QPainterPath& path, const CodableColor& color, FillCache& cache,
                  Qt::FillRule rule = Qt::WindingFill);
    void strokePath(const QPainterPath& path, const StrokeSpec& stroke);
    // The open polyline through `points`. Unlike a QPainterPath, it keeps a line that
    // never leaves its first point: round and square caps draw it as a dot.
    void strokePolyline(std::span<const QPointF> points, const StrokeSpec& stroke);
    // Fills the whole clip with the linear gradient from `startColor` at `from` to
    // `endColor` at `to`, continued with the end colours before and after.
    void drawLinearGradient(const CodableColor& startColor, const CodableColor& endColor, QPointF from, QPointF to);
    void drawImage(const QRectF& target, const QImage& image);
    // Any other drawing (text, for one): `draw` paints with the QPainter it is given,
    // whose transform is already set; `bounds` (logical) must hold everything it paints.
    void paint(const QRectF& bounds, const std::function<void(QPainter&)>& draw);

    void beginTransparencyLayer(std::optional<QRectF> bounds = std::nullopt);
    void endTransparencyLayer();

private:
    struct State {
        QTransform transform;
        double alpha = 1;
        std::optional<ShadowParams> shadow;
        BlendMode blend = BlendMode::normal;
        std::vector<QPainterPath> clips; // device pixels
        QRect clipBounds;                // device pixels; empty when there is no clip
    };
    struct Target {
        QPainter* painter = nullptr;
        QImage image;                       // layer targets only
        std::unique_ptr<QPainter> owned;    // layer targets only
        QRect rect;                         // the device pixels it covers
        QRect whole;                        // a group's whole area, for the shadow memo
        QTransform fromDevice;              // device pixels to the painter's world
    };

    // `drawWhole`, when given, draws the whole operation where `draw` may leave out what
    // cannot show; a shadow memo keeps the shadow of the whole.
    void runOperation(const QRectF& deviceBounds, const std::function<void(QPainter&)>& draw,
                      const std::function<void(QPainter&)>& drawWhole = {});
    // The tile an operation drawn apart (for its shadow or clips) draws into, in device
    // pixels: its bounds with room for the blur, within what can show.
    QRect operationTile(const QRectF& deviceBounds) const;
    // The device pixels an operation can change: what can show, and around it the pixels
    // whose shadow falls on it.
    QRect reachableRect() const;
    std::optional<StrokeView> strokeView() const;
    // `whole` is the tile of the whole operation or group, of which `tile` may be a part,
    // for the shadow memo; `drawWhole`, when given, draws it.
    void compositeTile(QImage tile, QPoint origin, const QRect& whole = {}, const std::function<QImage()>& drawWhole = {});
    // The shadow of the next tile that casts one (at device pixel `origin`), through the
    // shadow memo when there is one; `origin` becomes where the shadow's own tile lies.
    QImage shadowFor(const QImage& tile, QPoint& origin, const QRect& whole, const std::function<QImage()>& drawWhole);
    void drawComposited(const QImage& tile, QPointF origin, const QImage& shadow, QPointF shadowOrigin,
                        double alpha);
    std::shared_ptr<const FillCache::Pixels> renderFill(const QPainterPath& shape, const QColor& color,
                                                        const QTransform& transform) const;
    bool fillPixelsAreExact() const;
    QRect visibleRect() const;
    void applyClips(QImage& tile, QPointF origin) const;
    QPainter::CompositionMode compositionMode() const;

    QPainter& m_painter;
    State m_state;
    std::vector<State> m_saved;
    std::vector<std::unique_ptr<Target>> m_targets; // the wrapped painter, then open layers
    std::vector<std::size_t> m_layerSaveDepth;
    std::shared_ptr<ShadowMemo> m_shadowMemo;
    std::size_t m_shadowsCast = 0; // operations that cast a shadow so far, the memo's index
};

} // namespace vesk
