#include "support/debuglog/DebugLogSnapshot.h"

#include "foundation/JsonParser.h"

#include <nlohmann/json.hpp>

namespace vesk {

namespace {

std::string utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

QString text(const nlohmann::json& value) { return QString::fromStdString(value.get_ref<const std::string&>()); }

} // namespace

QByteArray DebugLogSnapshot::encode() const {
    nlohmann::ordered_json object;
    object["id"] = utf8(id.toString(QUuid::WithoutBraces).toUpper());
    object["appVersion"] = utf8(appVersion);
    object["logs"] = utf8(logs);
    object["cleanShutdown"] = cleanShutdown;
    const std::string json = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return QByteArray(json.data(), static_cast<qsizetype>(json.size()));
}

Result<DebugLogSnapshot> DebugLogSnapshot::decode(QByteArrayView bytes) {
    auto tree = parseJSON(bytes);
    if (!tree)
        return fail(tree.error());
    if (!tree->is_object())
        return fail(FileError::readCorruptFile());
    const nlohmann::json* id = member(*tree, "id");
    const nlohmann::json* appVersion = member(*tree, "appVersion");
    const nlohmann::json* logs = member(*tree, "logs");
    const nlohmann::json* clean = member(*tree, "cleanShutdown");
    if (!id || !id->is_string() || !appVersion || !appVersion->is_string() || !logs || !logs->is_string() || !clean
        || !clean->is_boolean())
        return fail(FileError::readCorruptFile());
    // Only the plain hyphenated form: QUuid would also take braces.
    const QString idText = text(*id);
    const QUuid uuid = QUuid::fromString(idText);
    if (idText.size() != 36 || (uuid.isNull() && idText != QLatin1String("00000000-0000-0000-0000-000000000000")))
        return fail(FileError::readCorruptFile());
    DebugLogSnapshot snapshot;
    snapshot.id = uuid;
    snapshot.appVersion = text(*appVersion);
    snapshot.logs = text(*logs);
    snapshot.cleanShutdown = clean->get<bool>();
    return snapshot;
}

} // namespace vesk
