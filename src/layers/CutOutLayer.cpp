/*
 * Implements the cut-out band as an immutable layer: a move or turn copies the fields, changes
 * them and builds a new layer, whose constructor derives the outline again. Drawing clears that
 * outline, while picking uses only the rectangle. Because a torn edge depends on its rectangle's
 * position, turning records the source pose, and the outline is generated there and then carried
 * over.
 */
#include "layers/CutOutLayer.h"

#include "layers/LayerGeometry.h"
#include "layers/LayerOrientation.h"
#include "layers/LayerPainter.h"

#include <algorithm>

namespace vesk {
namespace {

CutOutLayer::Fields standardizedFields(CutOutLayer::Fields f) {
    f.rect = standardized(f.rect);
    return f;
}

// Source centre to the origin, an optional x mirror, `turns` clockwise quarter turns, then
// the origin to the target centre.
QTransform poseTransform(QPointF fromCentre, bool mirrored, int turns, QPointF toCentre) {
    static constexpr int kCos[] = {1, 0, -1, 0};
    static constexpr int kSin[] = {0, 1, 0, -1};
    const int t = turns >= 0 && turns <= 3 ? turns : 0;
    const double c = kCos[t], s = kSin[t];
    const QTransform rotation(c, s, -s, c, 0, 0); // (x, y) -> (x c - y s, x s + y c)
    // QTransform products apply from left to right, so the mirror comes before the turn;
    // oriented() counts its turns on that order.
    return QTransform::fromTranslate(-fromCentre.x(), -fromCentre.y()) * QTransform::fromScale(mirrored ? -1 : 1, 1) *
           rotation * QTransform::fromTranslate(toCentre.x(), toCentre.y());
}

} // namespace

// m_maskPath is computed from m_fields, so m_fields must stay declared first and be standardised
// before use.
CutOutLayer::CutOutLayer(Fields fields)
    : DrawingLayer(ToolKind::cutout, Base{ShadowStyle::none, 1.0}), m_fields(standardizedFields(std::move(fields))),
      m_maskPath(maskPathFor(m_fields)) {}

std::shared_ptr<const CutOutLayer> CutOutLayer::make(Fields fields) {
    return std::make_shared<const CutOutLayer>(std::move(fields));
}

QPainterPath CutOutLayer::maskPathFor(const Fields& f) {
    if (!f.generation)
        return CutOutMask::makeMaskPath(f.rect, f.orientation, f.edgeStyle, f.density, f.depth);
    const CutOutGeneration& g = *f.generation;
    const QRectF source = standardized(g.sourceRect);
    const QPainterPath generated =
        CutOutMask::makeMaskPath(source, g.sourceOrientation, f.edgeStyle, f.density, f.depth);
    return poseTransform(source.center(), g.mirrored, g.quarterTurns, standardized(f.rect).center()).map(generated);
}

void CutOutLayer::draw(QPainter& painter, const QImage&) const {
    LayerPainter lp(painter);
    lp.setBlendMode(BlendMode::clear);
    lp.fillPath(m_maskPath, CodableColor::clear(), Qt::WindingFill);
}

QRectF CutOutLayer::bounds() const { return m_fields.rect; }

bool CutOutLayer::hitTest(QPointF point) const {
    const QRectF r = m_fields.rect;
    // A quarter of the shorter side, kept within 1.5 to 6: a 40 by 16 band gives 4, a 40 by 4 band
    // gives 1.5.
    const double d = std::clamp(0.25 * std::min(r.width(), r.height()), 1.5, 6.0);
    if (!rectContains(rectGrown(r, d), point))
        return false;
    // A band too thin to have an inside is picked anywhere.
    const QRectF inner = rectInset(r, d, d);
    return !rectContains(inner, point);
}

LayerPtr CutOutLayer::offsetBy(double dx, double dy) const {
    Fields f = m_fields;
    f.rect.translate(dx, dy);
    return make(std::move(f));
}

LayerPtr CutOutLayer::oriented(int quarterTurns, bool mirrored, QSizeF canvasSize) const {
    Fields f = m_fields;
    const CutOutGeneration source = f.generation.value_or(CutOutGeneration{f.rect, f.orientation, 0, false});
    // A mirror reverses the turns made before it, hence the minus sign. With one turn stored, a
    // plain mirror gives -1, which the double modulo brings to 3.
    const int turns = (((quarterTurns + (mirrored ? -source.quarterTurns : source.quarterTurns)) % 4) + 4) % 4;
    const bool mirror = mirrored != source.mirrored;
    f.rect = standardized(orientedRect(f.rect, quarterTurns, mirrored, canvasSize));
    const QRectF sourceRect = standardized(source.sourceRect);
    // Back in the pose it was generated in, the layer forgets the generation.
    const bool home = turns == 0 && !mirror && sameRect(f.rect, sourceRect);
    // Zero turns alone are not enough: a layer moved in between has another rectangle, and
    // dropping the generation would reseed its torn edge.
    if (home)
        f.generation.reset();
    else
        f.generation = CutOutGeneration{source.sourceRect, source.sourceOrientation, turns, mirror};
    if ((((quarterTurns % 4) + 4) % 4) % 2 == 1)
        f.orientation = CutOutOrientations::swapped(f.orientation);
    return make(std::move(f));
}

} // namespace vesk
