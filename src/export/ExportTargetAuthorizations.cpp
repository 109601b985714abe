#include "export/ExportTargetAuthorizations.h"

#include "foundation/AppLogger.h"
#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "foundation/FileRules.h"
#include "foundation/JsonParser.h"
#include "foundation/JsonWriter.h"

#include <QDir>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

namespace vesk {
namespace {

const char* const kKeys[] = {"source", "target", "physicalTarget"};

QString standardized(const QString& path) { return QDir::cleanPath(path); }

// The destination as the file system sees it now; absent when a link on the way leads
// nowhere, which never matches an approval.
std::optional<QString> physicalPath(const QString& path) {
    // Not cleaned before: ".." after a link leads to the folder above the link's target.
    const auto resolved = resolveSymbolicLinks(path);
    if (!resolved)
        return std::nullopt;
    return standardized(*resolved);
}

// Paths compare as text, canonically equivalent Unicode forms being equal (a name typed
// in one form and listed by a file manager in the other is the same file to the user).
bool samePath(const QString& a, const QString& b) {
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

// The text form of a UUID, in either letter case; the entry keeps exactly the text given.
bool isUuidText(const QString& text) {
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return uuid.match(text).hasMatch();
}

std::optional<ExportTargetAuthorizations::Record> decodeRecord(const nlohmann::json& value) {
    if (!value.is_object())
        return std::nullopt;
    QString fields[3];
    for (int i = 0; i < 3; ++i) {
        const auto it = value.find(kKeys[i]);
        if (it == value.end() || !it->is_string())
            return std::nullopt;
        fields[i] = QString::fromStdString(it->get_ref<const std::string&>());
    }
    return ExportTargetAuthorizations::Record{fields[0], fields[1], fields[2]};
}

} // namespace

ExportTargetAuthorizations::ExportTargetAuthorizations() : ExportTargetAuthorizations(Cfg::shared().defaults()) {}

ExportTargetAuthorizations::Loaded ExportTargetAuthorizations::decode(QByteArrayView data) {
    Loaded unreadable{{}, false};
    if (data.size() > kMaxStoredBytes)
        return unreadable;
    const auto tree = parseJSON(data);
    if (!tree || !tree->is_object() || tree->size() > kMaxRecords)
        return unreadable;

    Loaded loaded;
    for (const auto& [key, value] : tree->items()) {
        const QString entryID = QString::fromStdString(key);
        if (const auto record = decodeRecord(value)) {
            loaded.records.emplace(entryID, *record);
        } else {
            // One damaged record must not cost every other entry its approval.
            loaded.complete = false;
            AppLogger::log(QStringLiteral("[History] Dropped an unreadable export authorization record: ") + entryID,
                           LogLevel::warning);
        }
    }
    return loaded;
}

ExportTargetAuthorizations::Loaded ExportTargetAuthorizations::load() const {
    const auto stored = m_defaults.object(QString::fromLatin1(kDefaultsKey));
    if (!stored)
        return {};
    const QByteArray* data = std::get_if<QByteArray>(&*stored);
    if (!data)
        return {{}, false};
    return decode(*data);
}

Result<QByteArray> ExportTargetAuthorizations::encode(const Map& records) {
    nlohmann::json tree = nlohmann::json::object();
    for (const auto& [entryID, record] : records) {
        tree[entryID.toStdString()] = {{kKeys[0], record.source.toStdString()},
                                       {kKeys[1], record.target.toStdString()},
                                       {kKeys[2], record.physicalTarget.toStdString()}};
    }
    return writeJSON(tree, JsonStyle::compact);
}

void ExportTargetAuthorizations::save(const Map& records) {
    const auto text = encode(records);
    if (!text) {
        AppLogger::log(QStringLiteral("[History] Failed to save export authorization"), LogLevel::error);
        return;
    }
    if (text->size() > kMaxStoredBytes) {
        AppLogger::log(QStringLiteral("[History] Export authorization limit exceeded; no authorization added"),
                       LogLevel::error);
        return;
    }
    m_defaults.set(QString::fromLatin1(kDefaultsKey), *text);
}

void ExportTargetAuthorizations::authorize(const QString& entryID, const QString& source, const QString& target,
                                           const QSet<QString>& libraryEntryIDs) {
    if (!isUuidText(entryID))
        return;
    Map records = load().records;
    if (!records.contains(entryID) && records.size() >= kMaxRecords) {
        std::erase_if(records, [&](const auto& item) { return !libraryEntryIDs.contains(item.first); });
        if (records.size() >= kMaxRecords) {
            AppLogger::log(QStringLiteral("[History] Export authorization limit exceeded; no authorization added"),
                           LogLevel::error);
            return;
        }
    }
    // A target whose links lead nowhere is recorded with no physical file: it can never
    // be authorized, which is what such a target deserves.
    records[entryID] = Record{standardized(source), standardized(target), physicalPath(target).value_or(QString())};
    save(records);
}

bool ExportTargetAuthorizations::isAuthorized(const QString& entryID, const QString& source,
                                              const QString& target) const {
    return isAuthorized(load().records, entryID, source, target);
}

bool ExportTargetAuthorizations::isAuthorized(const Map& records, const QString& entryID, const QString& source,
                                              const QString& target) {
    const auto it = records.find(entryID);
    if (it == records.end())
        return false;
    const Record& record = it->second;
    const auto physical = physicalPath(target);
    return physical && samePath(record.source, standardized(source))
           && samePath(record.target, standardized(target)) && samePath(record.physicalTarget, *physical);
}

} // namespace vesk
