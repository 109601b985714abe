/*
 * Looks up the members of one JSON object and keeps the first error of the read.
 */
#include "foundation/coding/JsonObjectReader.h"

#include "foundation/coding/DecodingError.h"

namespace vesk {

// Only a reference to the value is kept, so the JSON must outlive the reader.
JsonObjectReader::JsonObjectReader(const nlohmann::json& value, QString path)
    : m_value(value), m_path(std::move(path)) {
    if (!m_value.is_object())
        m_error = DecodingError::corrupted(m_path, QStringLiteral("expected an object"));
}

const nlohmann::json* JsonObjectReader::find(std::string_view key) const {
    // Also covers a value that is not an object, on which get_ref would throw.
    if (m_error)
        return nullptr;
    const auto& object = m_value.get_ref<const nlohmann::json::object_t&>();
    const auto it = object.find(std::string(key));
    if (it == object.end() || it->second.is_null())
        return nullptr;
    return &it->second;
}

// Later errors are dropped, so finish() reports the first.
void JsonObjectReader::fail(Error error) {
    if (!m_error)
        m_error = std::move(error);
}

} // namespace vesk
