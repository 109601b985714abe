#pragma once

#include "foundation/RawValueTable.h"

#include <QRectF>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

namespace vesk {

// One piece of sensitive text found in an image. It carries only the masked form of the
// text: the text itself never leaves the detector.
struct DetectedPII {
    enum class Kind { email, phone, creditCard, ssn, idCard, name, bankAccount };

    QUuid id = QUuid::createUuid();
    Kind kind = Kind::email;
    QRectF boundingBox; // pixels of the analysed image, top-left origin, whole numbers
    QString maskedDisplayText;
    float confidence = 0; // fixed per kind

    // The localised label of a kind ("Credit Card").
    static QString displayName(Kind kind);
};

inline constexpr RawValueTable<DetectedPII::Kind, 7> kDetectedPIIKinds{{{
    {DetectedPII::Kind::email, "email"},
    {DetectedPII::Kind::phone, "phone"},
    {DetectedPII::Kind::creditCard, "creditCard"},
    {DetectedPII::Kind::ssn, "ssn"},
    {DetectedPII::Kind::idCard, "idCard"},
    {DetectedPII::Kind::name, "name"},
    {DetectedPII::Kind::bankAccount, "bankAccount"},
}}};

namespace DetectedPIIKinds {
inline QString toRaw(DetectedPII::Kind kind) { return kDetectedPIIKinds.toRaw(kind); }
inline std::optional<DetectedPII::Kind> fromRaw(QStringView raw) { return kDetectedPIIKinds.fromRaw(raw); }
inline std::array<DetectedPII::Kind, 7> allCases() { return kDetectedPIIKinds.allCases(); }
} // namespace DetectedPIIKinds

} // namespace vesk
