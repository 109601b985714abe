// Where the pointer hands over to inline text editing. The inline editor is not part of
// the canvas yet: a press of the text tool or a double-click on a text layer opens no
// field, and a callout drawn with a drag keeps its empty bubble, as committing an empty
// edit leaves it.

#include "editor/canvas/CanvasView.h"

namespace vesk {

void CanvasView::beginTextEditing(std::shared_ptr<const TextLayer>, bool, QPointF) {}

void CanvasView::beginCalloutEditing(std::shared_ptr<const CalloutLayer>, bool, bool) {}

void CanvasView::endTextEditing(bool) {}

} // namespace vesk
