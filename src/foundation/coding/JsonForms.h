#pragma once

#include "foundation/Error.h"

#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <nlohmann/json.hpp>

#include <span>
#include <vector>

namespace vesk {

// The JSON forms of the plain values of stored records, both ways. Readers take the value
// and its path (for the error) and fail with a DecodingError; they never accept null,
// which the field reader handles before them.
namespace JsonForms {
// Any JSON number (never a boolean).
Result<double> number(const nlohmann::json& value, const QString& path);
// A number without a fraction that fits a signed 64-bit integer.
Result<qint64> integer(const nlohmann::json& value, const QString& path);
Result<bool> boolean(const nlohmann::json& value, const QString& path);
Result<QString> string(const nlohmann::json& value, const QString& path);
// [x, y]: exactly two numbers.
Result<QPointF> point(const nlohmann::json& value, const QString& path);
// [[x, y], [width, height]], read as it stands (a negative size is kept).
Result<QRectF> rect(const nlohmann::json& value, const QString& path);
Result<std::vector<QPointF>> points(const nlohmann::json& value, const QString& path);
Result<std::vector<double>> numbers(const nlohmann::json& value, const QString& path);
// Standard base64 text with "=" padding; whitespace, line breaks and every other
// character outside the alphabet fail the read.
Result<QByteArray> base64Bytes(const nlohmann::json& value, const QString& path);

nlohmann::json fromPoint(QPointF point);
nlohmann::json fromRect(const QRectF& rect);
nlohmann::json fromPoints(std::span<const QPointF> points);
nlohmann::json fromString(const QString& text);
// Standard base64, padded, on one line.
nlohmann::json fromBytes(const QByteArray& bytes);

// Whether a stored coordinate of an origin lies within the pixel-side limit on either side
// of zero; farther coordinates could never be saved again.
bool originWithinLimits(double value);

// "parent.key", or "key" at the top.
QString childPath(const QString& parent, std::string_view key);
// "parent[index]".
QString elementPath(const QString& parent, std::size_t index);
} // namespace JsonForms

} // namespace vesk
