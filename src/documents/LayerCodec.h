#pragma once

#include "documents/AnyCodableLayer.h"
#include "foundation/Error.h"
#include "layers/DrawingLayer.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace vesk {

// Turns an annotation layer into its stored form and back. The kind tags are the stored
// names of the twenty kinds ("arrow", "pen", "eraserStroke", "line", "rect", "ellipse",
// "polygon", "text", "callout", "stamp", "step", "highlighter", "mosaic", "cutout",
// "magnify", "fill", "regionFill", "paste", "simplify", "spotlight"), matched exactly;
// "blur" is read (into a Gaussian mosaic) and never written. The stored form carries
// neither the tool kind (the tag fixes it) nor the lock (decoded layers are unlocked).
//
// Stateless; called on the GUI thread one layer at a time, but for the kinds that hold a
// picture (holdsPicture), which any thread may encode and decode.
namespace LayerCodec {

// The layer's tag and compact payload. Fails, with the layer untouched:
// - for a layer of no known kind (nothing logged);
// - when a number of the record is not finite (CoderError::invalidValue);
// - when the record breaks a limit that reading holds payloads to (a text longer than
//   65,536 bytes, a font size beyond 4,096, a pasted image beyond the pixel limits, …) or
//   holds a cut-out pose that reading refuses: saving it would write a project that can
//   never be opened again, so the layer fails here instead (CoderError::invalidValue
//   with a description saying so, caused by the check's error);
// - when a bitmap of the layer cannot be encoded as PNG (decodeFailed "PNG encode
//   failed").
// Every failure but the first logs "[LayerCodec] encode failed for <class>: <chain>".
Result<AnyCodableLayer> encode(const LayerPtr& layer);

// A new unlocked layer from a stored pair. Fails with unknownLayerType for a tag outside
// the table (the bytes are not read), FileError::readCorruptFile for bytes that are not
// JSON or break the input limits, a DecodingError for JSON that does not form the tag's
// record, and decodeFailed for a cut-out pose, mask or pasted image that is not valid.
// Nothing is logged.
Result<LayerPtr> decode(const QString& kind, const QByteArray& data);

// Writes one payload tree as compact stored JSON under `kind`; CoderError::invalidValue
// for a value that has no JSON text.
Result<AnyCodableLayer> encodePayload(const nlohmann::json& payload, const QString& kind);

// Whether records of this kind hold a picture's PNG ("paste", "regionFill"): the slow ones
// to encode and decode, and the ones that may be made on any thread.
bool holdsPicture(const QString& kind);

// The tag under which `layer` is stored; absent for a layer of no known kind.
std::optional<QString> kindTag(const DrawingLayer& layer);

// "ArrowLayer", "PenLayer", … for log lines.
QString className(LayerKind kind);

} // namespace LayerCodec

} // namespace vesk
