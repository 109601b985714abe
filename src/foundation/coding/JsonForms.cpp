/*
 * Converts between JSON values and the plain values of stored records. Each reader checks the JSON
 * type before it extracts anything, because the library throws on a mismatch while callers here
 * expect a failed Result. The readers of compound values call the simpler ones with an extended
 * path, so an error names the innermost element that was wrong. The writers produce the same
 * shapes that the readers accept.
 */
#include "foundation/coding/JsonForms.h"

#include "foundation/Base64.h"
#include "foundation/InputLimits.h"
#include "foundation/coding/DecodingError.h"

#include <cmath>
#include <limits>

namespace vesk::JsonForms {

using json = nlohmann::json;

// Integers are accepted too and converted to double, so those beyond 2^53 may be rounded.
Result<double> number(const json& value, const QString& path) {
    if (!value.is_number())
        return fail(DecodingError::corrupted(path, QStringLiteral("expected a number")));
    return value.get<double>();
}

// The library keeps signed, unsigned and floating-point numbers as separate types, and each needs
// its own range check before it becomes a qint64.
Result<qint64> integer(const json& value, const QString& path) {
    switch (value.type()) {
    case json::value_t::number_integer:
        return value.get<std::int64_t>();
    case json::value_t::number_unsigned:
        // Compared as unsigned, since a cast first would turn large values negative.
        // 9223372036854775807 passes; one more fails.
        if (value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return qint64(value.get<std::uint64_t>());
        break;
    case json::value_t::number_float: {
        // A number written with a fraction or an exponent is an integer only when its
        // value is one (2.0, 1e3); 2.5 is not.
        const double d = value.get<double>();
        // The bounds are -2^63 and 2^63. The lower one fits a qint64 and is included; the upper
        // one is one too large and is excluded. The test must come before the cast, which is
        // undefined for a double out of range.
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)
            return qint64(d);
        break;
    }
    default:
        break;
    }
    return fail(DecodingError::corrupted(path, QStringLiteral("expected an integer")));
}

Result<bool> boolean(const json& value, const QString& path) {
    if (!value.is_boolean())
        return fail(DecodingError::corrupted(path, QStringLiteral("expected true or false")));
    return value.get<bool>();
}

Result<QString> string(const json& value, const QString& path) {
    if (!value.is_string())
        return fail(DecodingError::corrupted(path, QStringLiteral("expected a string")));
    // A reference into the JSON value, so the text is not copied before the conversion.
    const auto& text = value.get_ref<const std::string&>();
    // The explicit length keeps embedded null characters.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

Result<QPointF> point(const json& value, const QString& path) {
    // The order matters: the size is known to be 2 before the elements are indexed.
    if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number())
        return fail(DecodingError::corrupted(path, QStringLiteral("expected [x, y]")));
    return QPointF(value[0].get<double>(), value[1].get<double>());
}

Result<QRectF> rect(const json& value, const QString& path) {
    if (!value.is_array() || value.size() != 2)
        return fail(DecodingError::corrupted(path, QStringLiteral("expected [[x, y], [width, height]]")));
    // With path "frame", a bad origin is reported at "frame[0]" and a bad size at "frame[1]".
    auto origin = point(value[0], elementPath(path, 0));
    if (!origin)
        return fail(origin.error());
    auto size = point(value[1], elementPath(path, 1));
    if (!size)
        return fail(size.error());
    return QRectF(origin->x(), origin->y(), size->x(), size->y());
}

// One bad element fails the whole list, and the points read before it are discarded. An empty
// array gives an empty list.
Result<std::vector<QPointF>> points(const json& value, const QString& path) {
    if (!value.is_array())
        return fail(DecodingError::corrupted(path, QStringLiteral("expected an array of points")));
    std::vector<QPointF> result;
    result.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        auto p = point(value[i], elementPath(path, i));
        if (!p)
            return fail(p.error());
        result.push_back(*p);
    }
    return result;
}

// Works as points() does, with a single number for each element.
Result<std::vector<double>> numbers(const json& value, const QString& path) {
    if (!value.is_array())
        return fail(DecodingError::corrupted(path, QStringLiteral("expected an array of numbers")));
    std::vector<double> result;
    result.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        auto n = number(value[i], elementPath(path, i));
        if (!n)
            return fail(n.error());
        result.push_back(*n);
    }
    return result;
}

Result<QByteArray> base64Bytes(const json& value, const QString& path) {
    if (!value.is_string())
        return fail(DecodingError::corrupted(path, QStringLiteral("expected base64 text")));
    // Only a reference: the decoder reads the JSON value's own bytes through a view.
    const auto& text = value.get_ref<const std::string&>();
    // Qt's strict mode refuses stray characters and misplaced padding but accepts text
    // without its padding, which the stored form always has.
    if (text.size() % 4 != 0)
        return fail(DecodingError::corrupted(path, QStringLiteral("invalid base64 text")));
    // The text's length is a multiple of four here: "TWE=" gets this far, "TWE" does not.
    auto decoded = decodeStrictBase64(QByteArrayView(text.data(), qsizetype(text.size())));
    if (!decoded)
        return fail(DecodingError::corrupted(path, QStringLiteral("invalid base64 text")));
    return std::move(*decoded);
}

json fromPoint(QPointF p) { return json::array({p.x(), p.y()}); }

// Position and size, not two corners: a 30 by 40 rectangle at (10, 20) becomes [[10, 20], [30,
// 40]].
json fromRect(const QRectF& r) {
    return json::array({json::array({r.x(), r.y()}), json::array({r.width(), r.height()})});
}

json fromPoints(std::span<const QPointF> points) {
    // Starts as an array because a default json is null, and an empty list must be written as [].
    json result = json::array();
    for (QPointF p : points)
        result.push_back(fromPoint(p));
    return result;
}

// toStdString() gives UTF-8, the encoding string() reads back.
json fromString(const QString& text) { return text.toStdString(); }

json fromBytes(const QByteArray& bytes) { return encodeBase64(bytes); }

QString childPath(const QString& parent, std::string_view key) {
    const QString name = QString::fromUtf8(key.data(), qsizetype(key.size()));
    return parent.isEmpty() ? name : parent + QLatin1Char('.') + name;
}

// The index counts from zero: "layers" and 2 give "layers[2]".
QString elementPath(const QString& parent, std::size_t index) {
    return QStringLiteral("%1[%2]").arg(parent).arg(index);
}

// The limit itself is allowed; NaN and the infinities are not.
bool originWithinLimits(double value) {
    return std::isfinite(value) && std::fabs(value) <= InputLimits::kMaxPixelSide;
}

} // namespace vesk::JsonForms
