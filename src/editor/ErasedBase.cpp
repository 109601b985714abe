/*
 * Sorts a change of the eraser strokes into cases and cuts strokes out of an already erased image.
 * The comparison yields the strokes to cut when the change only adds to what is there, and the
 * cutting function then paints those and reports the area touched; any other change is marked for
 * a full redraw.
 */
#include "editor/ErasedBase.h"

#include "editor/PaintExtent.h"
#include "layers/EraserStrokeLayer.h"
#include "layers/LayerGeometry.h"

#include <QPainter>

#include <algorithm>

namespace vesk {

LayerList eraserStrokesOf(const LayerList& layers) {
    LayerList strokes;
    for (const LayerPtr& layer : layers)
        if (layer && layer->kind() == LayerKind::eraserStroke)
            strokes.push_back(layer);
    return strokes;
}

EraserStrokesChange eraserStrokesChange(const LayerList& before, const LayerList& after) {
    using Kind = EraserStrokesChange::Kind;
    if (before == after)
        return {};
    if (after.size() > before.size() && std::equal(before.begin(), before.end(), after.begin()))
        return {Kind::added, LayerList(after.begin() + std::ptrdiff_t(before.size()), after.end())};
    // Reached with equal sizes when all but the last entry match; if extensionOf() yields nothing,
    // the change falls through to redrawn.
    if (!before.empty() && after.size() == before.size() &&
        std::equal(before.begin(), before.end() - 1, after.begin())) {
        const auto& grown = static_cast<const EraserStrokeLayer&>(*after.back());
        if (auto added = grown.extensionOf(static_cast<const EraserStrokeLayer&>(*before.back())))
            return {Kind::grown, {std::move(added)}};
    }
    return {Kind::redrawn, {}};
}

QRectF cutEraserStrokes(QImage& erased, const LayerList& cuts) {
    QRectF area;
    if (cuts.empty() || erased.isNull())
        return area;
    for (const LayerPtr& cut : cuts) {
        QPainter painter(&erased);
        cut->draw(painter, erased);
        area = area.united(paintExtent(*cut, QSizeF(erased.size())));
    }
    return area;
}

} // namespace vesk
