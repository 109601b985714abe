#pragma once

#include "foundation/RawValueTable.h"
#include "layers/CodableColor.h"

#include <QRectF>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

namespace vesk {

// One interface object found in a screenshot, to be redrawn as a plain shape.
struct DetectedSimplifyObject {
    enum class Kind { button, textField, icon, text, image };

    QUuid id = QUuid::createUuid();
    Kind kind = Kind::button;
    QRectF boundingBox; // pixels of the image, top-left origin, integral, inside the image
    float confidence = 0;
    CodableColor inferredColor{0.85, 0.85, 0.85, 1}; // the area's mean colour, opaque

    // The localised label of a kind ("Text Field").
    static QString displayName(Kind kind);
    // The margin added around a classified rectangle of the kind, in pixels.
    static double outset(Kind kind);
};

inline constexpr RawValueTable<DetectedSimplifyObject::Kind, 5> kDetectedSimplifyKinds{{{
    {DetectedSimplifyObject::Kind::button, "button"},
    {DetectedSimplifyObject::Kind::textField, "textField"},
    {DetectedSimplifyObject::Kind::icon, "icon"},
    {DetectedSimplifyObject::Kind::text, "text"},
    {DetectedSimplifyObject::Kind::image, "image"},
}}};

namespace DetectedSimplifyKinds {
inline QString toRaw(DetectedSimplifyObject::Kind kind) { return kDetectedSimplifyKinds.toRaw(kind); }
inline std::optional<DetectedSimplifyObject::Kind> fromRaw(QStringView raw) { return kDetectedSimplifyKinds.fromRaw(raw); }
inline std::array<DetectedSimplifyObject::Kind, 5> allCases() { return kDetectedSimplifyKinds.allCases(); }
} // namespace DetectedSimplifyKinds

} // namespace vesk
