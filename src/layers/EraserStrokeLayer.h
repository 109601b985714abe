#pragma once

#include "layers/DrawingLayer.h"

#include <optional>
#include <span>
#include <vector>

namespace vesk {

// One drag of the eraser: a round-ended band along the sampled points whose pixels become
// fully transparent. The editor applies eraser strokes to the base image only (see
// applyEraserStrokes), never to the layers drawn over it, and leaves them out when it
// draws its layer list. An eraser stroke is never picked or selected.
class EraserStrokeLayer final : public DrawingLayer {
public:
    struct Fields {
        std::vector<QPointF> points; // in drawing order
        double width = 0;            // diameter of the tip
    };

    explicit EraserStrokeLayer(Fields fields);
    static std::shared_ptr<const EraserStrokeLayer> make(Fields fields);

    const Fields& fields() const { return m_fields; }

    std::optional<LayerKind> kind() const override { return LayerKind::eraserStroke; }
    // Clears the band (or, for one point, the disc) to transparent pixels in whatever
    // the painter has drawn so far.
    void draw(QPainter& painter, const QImage& baseImage) const override;
    bool hitTest(QPointF point) const override;
    LayerPtr offsetBy(double dx, double dy) const override;
    LayerPtr oriented(int quarterTurns, bool mirrored, QSizeF canvasSize) const override;

    // The box of the points grown by half the width; absent without points.
    std::optional<QRectF> strokeBounds() const;
    // The stroke with `point` added at the end, same width.
    std::shared_ptr<const EraserStrokeLayer> appending(QPointF point) const;
    // When this stroke is `earlier` with points added at its end (the same width), the
    // stroke of what was added: from `earlier`'s last point through the new ones, so that
    // cutting it out of what `earlier` left erases this whole band. Null otherwise.
    std::shared_ptr<const EraserStrokeLayer> extensionOf(const EraserStrokeLayer& earlier) const;

    // `base` with every eraser stroke of `layers` applied in order; the other layers are
    // ignored. Returns `base` itself (shared, not copied) when there is nothing to erase.
    static QImage applyEraserStrokes(const QImage& base, std::span<const LayerPtr> layers);

private:
    Fields m_fields;
};

} // namespace vesk
