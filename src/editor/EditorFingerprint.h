#pragma once

#include "editor/EditorSnapshot.h"
#include "editor/LayerRecordCache.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vesk {

// The dirty test's record of a document: a digest of the stored form of every layer (or,
// for a layer that cannot be stored, a placeholder naming its place, kind and box), the
// canvas rectangle, the output scale and the base image's identity (never its pixels),
// written as canonical JSON with sorted keys, so equal states give equal bytes. Absent
// when the record has no JSON text (a number that is not finite): such a state can be
// compared with nothing. The layers' stored forms and their digests come from `records`.
std::optional<QByteArray> editorStateFingerprint(const LayerList& layers, const QRectF& canvasRect,
                                                 const ImageOutputScale& outputScale, const QUuid& baseIdentity,
                                                 LayerRecordCache& records);

// A number in the shortest decimal form that reads back to the same double, with ".0"
// on whole numbers ("1.5", "2.0", "20.5").
QString shortestDecimal(double value);

} // namespace vesk
