#pragma once

#include "layers/CutOutMask.h"
#include "layers/DrawingLayer.h"
#include "layers/LayerGeometry.h"

#include <QPainterPath>

#include <optional>

namespace vesk {

// The pose in which a cut-out's edge was first generated, kept once the image has been
// turned or mirrored with the layer on it, so that the edge keeps exactly its shape.
struct CutOutGeneration {
    QRectF sourceRect;
    CutOutOrientation sourceOrientation = CutOutOrientation::horizontal;
    int quarterTurns = 0; // net clockwise quarter turns since then, 0…3
    bool mirrored = false; // whether the net change includes a left-right mirror

    // Field by field, the rectangle exactly (Qt's own rectangle comparison is fuzzy).
    bool operator==(const CutOutGeneration& other) const {
        return sameRect(sourceRect, other.sourceRect) && sourceOrientation == other.sourceOrientation && quarterTurns == other.quarterTurns &&
               mirrored == other.mirrored;
    }
};

// A band of rows or columns the user is about to cut out of the image, shown as a
// transparent hole with its two edges. Its outline is derived from the other fields and
// never set on its own. Shadow none, opacity 1.
class CutOutLayer final : public DrawingLayer {
public:
    struct Fields {
        QRectF rect; // canvas coordinates; stored standardised
        CutOutOrientation orientation = CutOutOrientation::horizontal;
        CutOutEdgeStyle edgeStyle = CutOutEdgeStyle::torn;
        double density = 1; // waves or teeth per length, used within 0.5…3
        double depth = 1;   // how deep the edges swing, used within 0.3…2
        std::optional<CutOutGeneration> generation;
    };

    explicit CutOutLayer(Fields fields);
    static std::shared_ptr<const CutOutLayer> make(Fields fields);

    const Fields& fields() const { return m_fields; }
    const QPainterPath& maskPath() const { return m_maskPath; }

    std::optional<LayerKind> kind() const override { return LayerKind::cutOut; }
    // Clears the band's outline in whatever was drawn before.
    void draw(QPainter& painter, const QImage& baseImage) const override;
    QRectF bounds() const override;
    // Picked by its outline only: within a small tolerance of the rectangle's border.
    bool hitTest(QPointF point) const override;
    // Without a generation the edge is regenerated at the new place (a moved torn edge
    // shows a new tear); with one it moves unchanged.
    LayerPtr offsetBy(double dx, double dy) const override;
    LayerPtr oriented(int quarterTurns, bool mirrored, QSizeF canvasSize) const override;

    // The outline for these fields: generated for `rect`, or, with a generation, generated
    // in the source pose and carried to `rect` by its turns and mirror.
    static QPainterPath maskPathFor(const Fields& fields);

private:
    Fields m_fields;
    QPainterPath m_maskPath;
};

} // namespace vesk
