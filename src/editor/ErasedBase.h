#pragma once

#include "editor/EditorSnapshot.h"

#include <QImage>
#include <QRectF>

namespace vesk {

// How the erased base (the base image with every eraser stroke cut out, in list order)
// follows a change of the eraser strokes. A drag of the eraser adds a stroke on top and
// then grows it at its end on every pointer event; redrawing the whole base for each of
// those would cost far more than a frame on a large image, so those two changes only cut
// what was added out of the erased base as it is. Every other change draws it anew.
struct EraserStrokesChange {
    enum class Kind {
        none,    // the same strokes
        added,   // strokes added on top of the ones there were
        grown,   // the topmost stroke grew at its end
        redrawn, // anything else: removed, reordered or changed strokes
    };
    Kind kind = Kind::none;
    // What to cut out, in order (added, grown): the new strokes, or the stroke of the
    // part the topmost one grew by.
    LayerList cuts;
};

// The eraser strokes of a layer list, in list order.
LayerList eraserStrokesOf(const LayerList& layers);

// The change from the strokes `before` to the strokes `after` (eraser strokes only).
EraserStrokesChange eraserStrokesChange(const LayerList& before, const LayerList& after);

// Cuts the strokes out of `erased` in place, as drawing them anew would (a cut that
// continues a stroke may leave antialiased edge pixels where the pieces meet a little
// more erased). Returns the image area that can have changed.
QRectF cutEraserStrokes(QImage& erased, const LayerList& cuts);

} // namespace vesk
