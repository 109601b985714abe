#pragma once

#include "foundation/coding/DecodingError.h"
#include "foundation/coding/JsonForms.h"
#include "foundation/Error.h"
#include "foundation/RawValueTable.h"
#include "layers/CodableColor.h"

#include <QRectF>
#include <QString>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <optional>

namespace vesk {

// The JSON forms that the video project's records add to the plain ones of JsonForms.
namespace RecordFields {
// The 36-character hyphenated form, read in either letter case.
Result<QUuid> uuid(const nlohmann::json& value, const QString& path);
// Written in upper case.
nlohmann::json fromUuid(const QUuid& id);

// A vocabulary string that must be one of the table's raw values.
template <typename Enum, std::size_t N>
auto vocabulary(const RawValueTable<Enum, N>& table) {
    return [&table](const nlohmann::json& value, const QString& path) -> Result<Enum> {
        auto text = JsonForms::string(value, path);
        if (!text)
            return std::unexpected<Error>(text.error());
        if (auto e = table.fromRaw(*text))
            return *e;
        return std::unexpected<Error>(DecodingError::corrupted(path, QStringLiteral("unknown value \"%1\"").arg(*text)));
    };
}
template <typename Enum, std::size_t N>
nlohmann::json fromVocabulary(const RawValueTable<Enum, N>& table, Enum value) {
    return JsonForms::fromString(table.toRaw(value));
}

// A colour stored as the list [red, green, blue, alpha]. Every element must be a number;
// a list of another length cannot be a colour, and reading it as one would index past its
// end, so it gives `fallback` instead.
Result<CodableColor> rgba(const nlohmann::json& value, const QString& path, CodableColor fallback);
// The same for an optional colour: a list of another length gives no colour.
Result<std::optional<CodableColor>> rgbaOrNone(const nlohmann::json& value, const QString& path);
nlohmann::json fromRgba(const CodableColor& color);

// Exact equality of rectangles (Qt's own comparison is fuzzy); a not-a-number field is
// never equal.
bool exactlyEqual(const QRectF& a, const QRectF& b);
} // namespace RecordFields

} // namespace vesk
