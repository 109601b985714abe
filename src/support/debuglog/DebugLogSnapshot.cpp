#include "support/debuglog/DebugLogSnapshot.h"

#include "foundation/JsonParser.h"

#include <nlohmann/json.hpp>

namespace vesk {

namespace {

const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

QString text(const nlohmann::json& value) { return QString::fromStdString(value.get_ref<const std::string&>()); }

// A JSON string of valid UTF-8, escaped as the JSON library's compact output escapes it.
// "session.json" is rewritten on the GUI thread for every log line, and the library's
// general serializer took a quarter of that time on a full ring of logs.
void appendJsonString(QByteArray& out, const QByteArray& utf8Text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    const char* begin = utf8Text.constData();
    const char* const end = begin + utf8Text.size();
    const char* run = begin;
    for (const char* p = begin; p != end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(run, p - run);
        run = p + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    out.append(run, end - run);
    out += '"';
}

} // namespace

QByteArray DebugLogSnapshot::encode() const {
    // QString::toUtf8 always gives valid UTF-8 (a lone surrogate becomes U+FFFD), so the
    // bytes need no checking; the keys keep the order the file has always had.
    const QByteArray logBytes = logs.toUtf8();
    QByteArray out;
    out.reserve(logBytes.size() + logBytes.size() / 8 + 128);
    out += "{\"id\":";
    appendJsonString(out, id.toString(QUuid::WithoutBraces).toUpper().toUtf8());
    out += ",\"appVersion\":";
    appendJsonString(out, appVersion.toUtf8());
    out += ",\"logs\":";
    appendJsonString(out, logBytes);
    out += ",\"cleanShutdown\":";
    out += cleanShutdown ? "true" : "false";
    out += '}';
    return out;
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
