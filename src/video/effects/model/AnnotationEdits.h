#pragma once

#include "layers/StrokeStyle.h"
#include "video/AnnotationRegion.h"

#include <QString>
#include <QUuid>

#include <functional>

namespace vesk {

class VideoEditorVM;

// The one way the panel's annotation editors change an annotation: find the record by id
// in the editor's current list, change fields of that element, store the whole list back
// (which tells every observer, the video included) and re-arm the autosave. None of them
// records an undo step: that is for the structural edits (add, delete) the model makes.
//
// An editor built for a record keeps a copy of it; it shows the current element while
// the id is in the list and the copy once it has gone, and writes nothing then. Two
// records sharing one id (a hand-edited project) both show; writes go to the first.
namespace AnnotationEdits {

// The first element with `id`, or null.
const AnnotationRegion* find(const VideoEditorVM& vm, const QUuid& id);
// The current element of `captured`'s id, else `captured` itself.
AnnotationRegion current(const VideoEditorVM& vm, const AnnotationRegion& captured);

// Applies `change` to the first element with `id` and stores the list; false, with
// nothing written, when no element has the id.
bool write(VideoEditorVM& vm, const QUuid& id, const std::function<void(AnnotationRegion&)>& change);

// An emptied field stores an empty text, never none.
bool setText(VideoEditorVM& vm, const QUuid& id, const QString& text);
// The picked red, green and blue with the record's current alpha (the picked colour's own
// alpha is not the user's choice here).
bool pickColor(VideoEditorVM& vm, const QUuid& id, const CodableColor& picked);
// Opaque white.
bool resetColor(VideoEditorVM& vm, const QUuid& id);
bool setFontSize(VideoEditorVM& vm, const QUuid& id, double size);
bool setLineStyle(VideoEditorVM& vm, const QUuid& id, ArrowLineStyle style);

// The line style a record is drawn with: "dashed" and "dotted" exactly, anything else
// (none, "solid", "Dashed") solid.
ArrowLineStyle lineStyleOf(const AnnotationRegion& region);

// The kind's name in the list, localised.
QString kindName(AnnotationKind kind);
// "1:05 – 1:10 · Arrow": whole seconds of the start and end, and the kind's name.
QString rowHeader(const AnnotationRegion& region);
// What an image row shows of its file: the name, or "Missing image" without one.
QString imageFileLine(const AnnotationRegion& region);

} // namespace AnnotationEdits
} // namespace vesk
