/*
 * Builds a comparable byte record of a document's state. Each layer adds one array entry in list
 * order, a digest where the cache yields one and otherwise a text built with the number formatter
 * here; the entries then join the canvas, scale and base identity in one object that is written
 * out compactly.
 */
#include "editor/EditorFingerprint.h"

#include "foundation/coding/JsonForms.h"
#include "foundation/JsonWriter.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>

namespace vesk {

QString shortestDecimal(double value) {
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    char buffer[64];
    // Without a precision argument the result is locale-independent and at most 24 characters, so
    // the buffer cannot overflow.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // Exponent forms stay as they are: 2 becomes "2.0", but 100000 comes out as "1e+05".
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

std::optional<QByteArray> editorStateFingerprint(const LayerList& layers, const QRectF& canvasRect,
                                                 const ImageOutputScale& outputScale, const QUuid& baseIdentity,
                                                 LayerRecordCache& records) {
    nlohmann::json entries = nlohmann::json::array();
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (const auto digest = records.digest(layers[i])) {
            entries.push_back({{"codable", {{"digest", std::string(digest->constData(), std::size_t(digest->size()))}}}});
            continue;
        }
        // Non-finite box values become text such as "nan" here, so they cannot make the JSON
        // writing fail.
        const QRectF b = layers[i]->bounds();
        const QString placeholder = QString::number(i) + u':' + ToolKinds::toRaw(layers[i]->toolKind()) + u':' +
                                    shortestDecimal(b.x()) + u',' + shortestDecimal(b.y()) + u',' +
                                    shortestDecimal(b.width()) + u',' + shortestDecimal(b.height());
        entries.push_back({{"placeholder", JsonForms::fromString(placeholder)}});
    }
    const nlohmann::json snap{
        {"layers", std::move(entries)},
        {"rect", JsonForms::fromRect(canvasRect)},
        {"output", outputScale.toJson()},
        {"base", JsonForms::fromString(baseIdentity.toString(QUuid::WithoutBraces).toUpper())},
    };
    auto bytes = writeJSON(snap, JsonStyle::compact);
    if (!bytes)
        return std::nullopt;
    return std::move(*bytes);
}

} // namespace vesk
