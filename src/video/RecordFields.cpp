/*
 * Converts UUIDs and colours between JSON and their value types, and compares rectangles exactly.
 * The readers let JsonForms check the JSON type first and pass its error on, then apply their own
 * rule: a malformed UUID is an error, while a colour list of the wrong length still succeeds with
 * a substitute.
 */
#include "video/RecordFields.h"

namespace vesk::RecordFields {

using json = nlohmann::json;

namespace {

bool isHex(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// 8-4-4-4-12 hexadecimal digits; QUuid alone would also take braces.
bool isHyphenatedUuid(const QString& text) {
    // Checked first, since the loop below indexes up to position 35.
    if (text.size() != 36)
        return false;
    for (int i = 0; i < 36; ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        // Works both ways: a hyphen outside the four positions fails as well, because it is not a
        // hexadecimal digit.
        if (hyphen ? text[i] != u'-' : !isHex(text[i]))
            return false;
    }
    return true;
}

} // namespace

Result<QUuid> uuid(const json& value, const QString& path) {
    auto text = JsonForms::string(value, path);
    if (!text)
        return std::unexpected<Error>(text.error());
    if (!isHyphenatedUuid(*text))
        return std::unexpected<Error>(DecodingError::corrupted(path, QStringLiteral("invalid UUID")));
    return QUuid::fromString(*text);
}

// QUuid writes lower case and braces by default; uuid() would reject the braces.
json fromUuid(const QUuid& id) { return JsonForms::fromString(id.toString(QUuid::WithoutBraces).toUpper()); }

Result<CodableColor> rgba(const json& value, const QString& path, CodableColor fallback) {
    auto components = JsonForms::numbers(value, path);
    if (!components)
        return std::unexpected<Error>(components.error());
    if (components->size() != 4)
        return fallback;
    const auto& c = *components;
    return CodableColor{c[0], c[1], c[2], c[3]};
}

Result<std::optional<CodableColor>> rgbaOrNone(const json& value, const QString& path) {
    auto components = JsonForms::numbers(value, path);
    if (!components)
        return std::unexpected<Error>(components.error());
    // A successful Result holding an empty optional, so callers have to tell "no colour" from an
    // error.
    if (components->size() != 4)
        return std::optional<CodableColor>();
    const auto& c = *components;
    return std::optional<CodableColor>(CodableColor{c[0], c[1], c[2], c[3]});
}

json fromRgba(const CodableColor& color) { return json::array({color.r, color.g, color.b, color.a}); }

bool exactlyEqual(const QRectF& a, const QRectF& b) {
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

} // namespace vesk::RecordFields
