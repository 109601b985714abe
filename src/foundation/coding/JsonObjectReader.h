#pragma once

#include "foundation/coding/DecodingError.h"
#include "foundation/coding/JsonForms.h"
#include "foundation/Error.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace vesk {

// Reads one stored record from its JSON object, field by field, by the rules every stored
// record follows: a required key must be present and hold a non-null value of its form;
// an optional key that is missing or null gives an absent field, and one of the wrong
// form fails the read; keys the record does not name are ignored.
//
// The first failure is kept and every later call returns a default without looking, so a
// record's reader asks for all of its fields in order and checks once at the end:
//
//   JsonObjectReader in(value, path);
//   Record r{in.number("start"), in.optionalString("title")};
//   return in.finish(std::move(r));
class JsonObjectReader {
public:
    // A value that is not an object fails the read at once.
    explicit JsonObjectReader(const nlohmann::json& value, QString path = {});

    bool ok() const { return !m_error.has_value(); }
    const std::optional<Error>& error() const { return m_error; }
    // The path of a member, for nested readers.
    QString pathOf(std::string_view key) const { return JsonForms::childPath(m_path, key); }

    // The member under `key`, or null when it is missing, holds null or the read has
    // already failed.
    const nlohmann::json* find(std::string_view key) const;

    // A required member read by `read(value, path) -> Result<T>`.
    template <typename T, typename Read>
    T requiredValue(std::string_view key, Read&& read) {
        if (!ok())
            return T{};
        const nlohmann::json* member = find(key);
        if (!member) {
            fail(DecodingError::valueNotFound(pathOf(key)));
            return T{};
        }
        return take(read(*member, pathOf(key)));
    }

    // An optional member: absent when missing or null.
    template <typename T, typename Read>
    std::optional<T> optionalValue(std::string_view key, Read&& read) {
        const nlohmann::json* member = find(key);
        if (!member)
            return std::nullopt;
        Result<T> value = read(*member, pathOf(key));
        if (!value) {
            fail(value.error());
            return std::nullopt;
        }
        return std::move(*value);
    }

    double number(std::string_view key) { return requiredValue<double>(key, JsonForms::number); }
    qint64 integer(std::string_view key) { return requiredValue<qint64>(key, JsonForms::integer); }
    bool boolean(std::string_view key) { return requiredValue<bool>(key, JsonForms::boolean); }
    QString string(std::string_view key) { return requiredValue<QString>(key, JsonForms::string); }
    QPointF point(std::string_view key) { return requiredValue<QPointF>(key, JsonForms::point); }
    QRectF rect(std::string_view key) { return requiredValue<QRectF>(key, JsonForms::rect); }
    std::vector<QPointF> points(std::string_view key) { return requiredValue<std::vector<QPointF>>(key, JsonForms::points); }
    QByteArray bytes(std::string_view key) { return requiredValue<QByteArray>(key, JsonForms::base64Bytes); }

    std::optional<double> optionalNumber(std::string_view key) { return optionalValue<double>(key, JsonForms::number); }
    std::optional<qint64> optionalInteger(std::string_view key) { return optionalValue<qint64>(key, JsonForms::integer); }
    std::optional<bool> optionalBoolean(std::string_view key) { return optionalValue<bool>(key, JsonForms::boolean); }
    std::optional<QString> optionalString(std::string_view key) { return optionalValue<QString>(key, JsonForms::string); }
    std::optional<QPointF> optionalPoint(std::string_view key) { return optionalValue<QPointF>(key, JsonForms::point); }
    std::optional<QRectF> optionalRect(std::string_view key) { return optionalValue<QRectF>(key, JsonForms::rect); }
    std::optional<std::vector<QPointF>> optionalPoints(std::string_view key) {
        return optionalValue<std::vector<QPointF>>(key, JsonForms::points);
    }

    // Ends the read with `error` unless it has already failed.
    void fail(Error error);

    // The record when every field was read, else the first failure.
    template <typename T>
    Result<T> finish(T value) const {
        if (m_error)
            return std::unexpected<Error>(*m_error);
        return value;
    }

private:
    template <typename T>
    T take(Result<T> value) {
        if (!value) {
            fail(value.error());
            return T{};
        }
        return std::move(*value);
    }

    const nlohmann::json& m_value;
    QString m_path;
    std::optional<Error> m_error;
};

} // namespace vesk
