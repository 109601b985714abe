/*
 * Keeps typed settings in memory and mirrors them to one JSON file. The constructor loads the file
 * once; from then on the maps in memory lead, and each change writes them all out again. Reads go
 * through object(), which prefers stored values over registered ones, and the typed reads then
 * convert what they find. Entries that do not decode wait as text beside the stored values, so
 * that save can put them back. When the file was unusable, load only raises a flag, and the first
 * save moves the file aside before it writes.
 */
#include "foundation/Defaults.h"

#include "foundation/AppLogger.h"
#include "foundation/AtomicFile.h"
#include "foundation/BoundedFile.h"
#include "foundation/JsonParser.h"
#include "foundation/Localization.h"
#include "foundation/UserNotices.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace vesk {
namespace {

using Json = nlohmann::json;

// The file holds one object; each key maps to {"type": <kind>, "value": <value>}, so the
// kind of every value survives the round trip.
constexpr const char* kTypeBool = "bool";
// These names are part of the file format: encodeValue writes them and decodeValue compares
// against them, so renaming one would make entries already on disk undecodable.
constexpr const char* kTypeInteger = "integer";
constexpr const char* kTypeDouble = "double";
constexpr const char* kTypeString = "string";
// JSON has no kind for raw bytes, so they travel as base64 text.
constexpr const char* kTypeData = "data";
// A plain JSON array of numbers, strings and booleans.
constexpr const char* kTypeList = "list";

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }
// The size is passed along, so a zero character inside the text does not cut it short.
QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The branch is picked by the exact type the variant holds, without conversions: a qint64 15
// becomes {"type": "integer", "value": 15}, and a double 15 gets the type "double". The last
// branch is left for DefaultsList.
Json encodeValue(const DefaultsValue& value) {
    return std::visit(
        [](const auto& v) -> Json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>)
                return {{"type", kTypeBool}, {"value", v}};
            else if constexpr (std::is_same_v<T, qint64>)
                return {{"type", kTypeInteger}, {"value", std::int64_t(v)}};
            else if constexpr (std::is_same_v<T, double>) {
                // JSON has no NaN or infinity; a number the file cannot hold would make
                // the whole file unreadable, so those three travel as text.
                if (std::isnan(v))
                    return {{"type", kTypeDouble}, {"value", "nan"}};
                if (std::isinf(v))
                    return {{"type", kTypeDouble}, {"value", v > 0 ? "inf" : "-inf"}};
                return {{"type", kTypeDouble}, {"value", v}};
            } else if constexpr (std::is_same_v<T, QString>)
                return {{"type", kTypeString}, {"value", utf8(v)}};
            else if constexpr (std::is_same_v<T, QByteArray>)
                return {{"type", kTypeData}, {"value", v.toBase64().toStdString()}};
            else {
                // Starting from an explicit array makes an empty list come out as []. A default
                // Json would be null, which decodeList refuses.
                Json items = Json::array();
                for (const DefaultsScalar& item : v)
                    items.push_back(std::visit(
                        [](const auto& e) -> Json {
                            using E = std::decay_t<decltype(e)>;
                            // List elements carry no type name; JSON's own kinds tell them apart
                            // on the way back. A double 15 is written as 15.0 and so reads back as
                            // a double, while a qint64 15 is written as 15.
                            if constexpr (std::is_same_v<E, QString>)
                                return utf8(e);
                            else if constexpr (std::is_same_v<E, double>)
                                // The file cannot hold these; null reads back as unreadable.
                                return std::isfinite(e) ? Json(e) : Json();
                            else if constexpr (std::is_same_v<E, qint64>)
                                return std::int64_t(e);
                            else
                                return e;
                        },
                        item));
                return {{"type", kTypeList}, {"value", items}};
            }
        },
        value);
}

// One element of another kind, such as null or a nested array, refuses the whole list, since
// dropping it would shift the elements after it.
std::optional<DefaultsList> decodeList(const Json& value) {
    if (!value.is_array())
        return std::nullopt;
    DefaultsList list;
    for (const Json& item : value) {
        // The integer test has to come before is_number, which is true for integers too. An
        // unsigned number past the qint64 range, such as 9223372036854775808, fails the integer
        // test and is kept as a double instead.
        if (item.is_boolean())
            list.emplace_back(item.get<bool>());
        else if (item.is_number_integer() && !(item.is_number_unsigned()
                                               && item.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max())))
            list.emplace_back(qint64(item.get<std::int64_t>()));
        else if (item.is_number())
            list.emplace_back(item.get<double>());
        else if (item.is_string())
            list.emplace_back(fromUtf8(item.get_ref<const std::string&>()));
        else
            return std::nullopt;
    }
    return list;
}

// Yields a value only when the type name and the JSON kind of the value agree: {"type": "bool",
// "value": 1} matches no branch and ends at the last return, as does an unknown type name. The
// caller keeps such entries as text.
std::optional<DefaultsValue> decodeValue(const Json& entry) {
    if (!entry.is_object())
        return std::nullopt;
    const auto type = entry.find("type");
    const auto value = entry.find("value");
    if (type == entry.end() || value == entry.end() || !type->is_string())
        return std::nullopt;
    const std::string& kind = type->get_ref<const std::string&>();
    if (kind == kTypeBool && value->is_boolean())
        return DefaultsValue(value->get<bool>());
    if (kind == kTypeInteger && value->is_number_integer()) {
        // Beyond the qint64 range get<std::int64_t> would wrap to a negative number. Unlike a list
        // element, the entry is refused and not turned into a double, because its type name
        // promises an integer.
        if (value->is_number_unsigned()
            && value->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return DefaultsValue(qint64(value->get<std::int64_t>()));
    }
    if (kind == kTypeDouble) {
        // Any JSON number will do here, so a 15 typed by hand without a fraction still reads as
        // 15.0. The strings are the three special values encodeValue writes as text.
        if (value->is_number())
            return DefaultsValue(value->get<double>());
        if (value->is_string()) {
            const std::string& text = value->get_ref<const std::string&>();
            if (text == "nan")
                return DefaultsValue(std::numeric_limits<double>::quiet_NaN());
            if (text == "inf")
                return DefaultsValue(std::numeric_limits<double>::infinity());
            if (text == "-inf")
                return DefaultsValue(-std::numeric_limits<double>::infinity());
        }
        return std::nullopt;
    }
    if (kind == kTypeString && value->is_string())
        return DefaultsValue(fromUtf8(value->get_ref<const std::string&>()));
    if (kind == kTypeList) {
        if (auto list = decodeList(*value))
            return DefaultsValue(std::move(*list));
        return std::nullopt;
    }
    if (kind == kTypeData && value->is_string()) {
        // Decoding stops at the first invalid character; the lenient mode would skip it and return
        // different bytes as if they were the stored ones.
        const auto decoded = QByteArray::fromBase64Encoding(
            QByteArray::fromStdString(value->get_ref<const std::string&>()),
            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return DefaultsValue(decoded.decoded);
    }
    return std::nullopt;
}

// The leading part of `text` that reads as a decimal number, after blanks: optional sign,
// digits, and for doubles a fraction and an exponent.
QString leadingNumber(const QString& text, bool allowFraction) {
    // For "  12.5e3x" the result is "12.5e3" with allowFraction and "12" without it.
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i].isSpace())
        ++i;
    const qsizetype start = i;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    // Moves i past a run of ASCII digits and returns its length, so the callers can tell "no
    // digits" from "some digits".
    const auto digits = [&] {
        const qsizetype from = i;
        while (i < n && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        return i - from;
    };
    qsizetype count = digits();
    if (allowFraction) {
        if (i < n && text[i] == u'.') {
            ++i;
            // Digits on either side of the dot count, so ".5" is a number while "." alone is not.
            count += digits();
        }
        if (count > 0 && i < n && (text[i] == u'e' || text[i] == u'E')) {
            // An exponent counts only with digits after it. Otherwise i goes back to the letter:
            // "3em" gives "3", not "3e", which would not convert.
            const qsizetype mark = i;
            ++i;
            if (i < n && (text[i] == u'+' || text[i] == u'-'))
                ++i;
            if (digits() == 0)
                i = mark;
        }
    }
    return count > 0 ? text.mid(start, i - start) : QString();
}

// Converting a double outside the qint64 range is undefined in C++, so NaN and both ends are
// handled before the cast. In between, the cast drops the fraction: 2.9 gives 2 and -2.9 gives -2.
qint64 truncateToInteger(double value) {
    if (std::isnan(value))
        return 0;
    // 2^63 is exactly representable; anything at or past it saturates.
    if (value >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}

qint64 integerFromText(const QString& text) {
    const QString number = leadingNumber(text, false);
    if (number.isEmpty())
        return 0;
    bool ok = false;
    const qint64 value = number.toLongLong(&ok);
    if (ok)
        return value;
    // The text is a sign and digits at this point, so a failed conversion means it is out of
    // range. It saturates by its sign: "99999999999999999999" gives the largest qint64.
    return number.startsWith(u'-') ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
}

// leadingNumber accepts only a dot as the decimal sign, so the C locale reads the result whatever
// the user's locale is.
double doubleFromText(const QString& text) {
    const QString number = leadingNumber(text, true);
    return number.isEmpty() ? 0.0 : QLocale::c().toDouble(number);
}

// Looks at one character after the blanks, one sign and the zeros: "-007" stops at 7 and is true,
// "000" runs out and is false. "0.5" stops at the dot and is false, although doubleValue reads the
// same text as 0.5.
bool boolFromText(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    while (i < text.size() && text[i] == u'0')
        ++i;
    if (i >= text.size())
        return false;
    const QChar c = text[i];
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

} // namespace

// The store is filled when the constructor returns; loading emits no valueChanged.
Defaults::Defaults(QString filePath, QObject* parent) : QObject(parent), m_filePath(std::move(filePath)) { load(); }

// The generic location does not include an application folder, so "vesk" is added here.
QString Defaults::sharedFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/vesk/defaults.json");
}

// Created on the first call, which is also when the file is read.
Defaults& Defaults::shared() {
    static Defaults instance(sharedFilePath());
    return instance;
}

// Returns a copy, so the typed reads can point into it without depending on the maps.
std::optional<DefaultsValue> Defaults::object(const QString& key) const {
    if (const auto it = m_stored.find(key); it != m_stored.end())
        return it->second;
    if (const auto it = m_registered.find(key); it != m_registered.end())
        return it->second;
    return std::nullopt;
}

bool Defaults::boolValue(const QString& key) const {
    const auto value = object(key);
    if (!value)
        return false;
    if (const bool* b = std::get_if<bool>(&*value))
        return *b;
    if (const qint64* i = std::get_if<qint64>(&*value))
        return *i != 0;
    if (const double* d = std::get_if<double>(&*value))
        return *d != 0.0;
    if (const QString* s = std::get_if<QString>(&*value))
        return boolFromText(*s);
    return false;
}

qint64 Defaults::integer(const QString& key) const {
    const auto value = object(key);
    if (!value)
        return 0;
    if (const bool* b = std::get_if<bool>(&*value))
        return *b ? 1 : 0;
    if (const qint64* i = std::get_if<qint64>(&*value))
        return *i;
    // Shares the saturating conversion, so a stored infinity reads as the largest qint64.
    if (const double* d = std::get_if<double>(&*value))
        return truncateToInteger(*d);
    if (const QString* s = std::get_if<QString>(&*value))
        return integerFromText(*s);
    return 0;
}

double Defaults::doubleValue(const QString& key) const {
    const auto value = object(key);
    if (!value)
        return 0.0;
    if (const bool* b = std::get_if<bool>(&*value))
        return *b ? 1.0 : 0.0;
    if (const qint64* i = std::get_if<qint64>(&*value))
        return double(*i);
    if (const double* d = std::get_if<double>(&*value))
        return *d;
    if (const QString* s = std::get_if<QString>(&*value))
        return doubleFromText(*s);
    return 0.0;
}

std::optional<QString> Defaults::string(const QString& key) const {
    const auto value = object(key);
    if (!value)
        return std::nullopt;
    if (const bool* b = std::get_if<bool>(&*value))
        return QString::fromLatin1(*b ? "1" : "0");
    if (const qint64* i = std::get_if<qint64>(&*value))
        return QString::number(*i);
    // The shortest form that reads back as the same double: 0.2 gives "0.2", without trailing
    // digits from its binary form.
    if (const double* d = std::get_if<double>(&*value))
        return QString::number(*d, 'g', QLocale::FloatingPointShortest);
    if (const QString* s = std::get_if<QString>(&*value))
        return *s;
    return std::nullopt;
}

std::optional<QByteArray> Defaults::data(const QString& key) const {
    const auto value = object(key);
    // The test of value comes first because an empty optional must not be dereferenced.
    if (const QByteArray* bytes = value ? std::get_if<QByteArray>(&*value) : nullptr)
        return *bytes;
    return std::nullopt;
}

std::optional<DefaultsList> Defaults::list(const QString& key) const {
    const auto value = object(key);
    if (const DefaultsList* list = value ? std::get_if<DefaultsList>(&*value) : nullptr)
        return *list;
    return std::nullopt;
}

void Defaults::set(const QString& key, const DefaultsValue& value) {
    // Variant equality compares the kind as well, so storing 15.0 over 15 is a change and gets
    // written.
    if (const auto it = m_stored.find(key); it != m_stored.end() && it->second == value)
        return;
    m_stored[key] = value;
    // A key is either stored or undecodable, not both; the new value replaces the text kept for
    // it.
    m_undecodable.erase(key);
    save();
    // Sent after the map and the write, so a slot that reads the key sees the new value, and one
    // that calls set starts a save of its own. It is sent even when the write failed, since the
    // value in memory has changed.
    emit valueChanged(key);
}

void Defaults::remove(const QString& key) {
    // The sum makes both erases run; with || the second would be skipped once the first had found
    // something. A key that has only a registered default counts as nothing to remove.
    if (m_stored.erase(key) + m_undecodable.erase(key) == 0)
        return;
    save();
    emit valueChanged(key);
}

// Neither saves nor emits valueChanged, so values registered later reach only those who read
// afterwards.
void Defaults::registerDefaults(const std::map<QString, DefaultsValue>& values) {
    for (const auto& [key, value] : values)
        m_registered[key] = value;
}

void Defaults::load() {
    removeStaleAtomicWriteTemporaries(QFileInfo(m_filePath).absolutePath());
    const QFileInfo info(m_filePath);
    // exists() follows links and is false for a dangling one. The second test keeps such a link
    // from passing for a missing file.
    if (!info.exists() && !info.isSymLink())
        return;
    // Only a file of its own holds the user's bytes; the writer refuses a link anyway, so
    // whatever a link points at is never written over.
    const bool ownFile = !info.isSymLink();
    const auto bytes = readBoundedFile(m_filePath, kMaxFileBytes);
    if (!bytes) {
        AppLogger::log("[Defaults] The settings file cannot be read; starting with empty settings: "
                           + describeErrorChain(bytes.error()),
                       LogLevel::warning);
        m_keepDamagedFile = ownFile;
        return;
    }
    const auto root = parseJSON(*bytes);
    // Valid JSON with another root, such as an array, is treated as damaged too, as it holds no
    // keys.
    if (!root || !root->is_object()) {
        AppLogger::log("[Defaults] The settings file is damaged; starting with empty settings", LogLevel::warning);
        m_keepDamagedFile = ownFile;
        return;
    }
    int skipped = 0;
    for (const auto& [key, entry] : root->items()) {
        if (auto value = decodeValue(entry)) {
            m_stored[fromUtf8(key)] = std::move(*value);
        } else {
            // Kept as text, which save parses again. The other entries load normally, so one bad
            // value does not cost the user the rest.
            m_undecodable[fromUtf8(key)] = entry.dump();
            ++skipped;
        }
    }
    if (skipped > 0)
        AppLogger::log(QStringLiteral("[Defaults] Skipped %1 unreadable settings").arg(skipped), LogLevel::warning);
}

void Defaults::save() {
    // The move has to succeed before anything is written, since the write below would replace the
    // damaged bytes. On failure the flag stays set, and the next change tries the move again.
    if (m_keepDamagedFile) {
        const Result<QString> kept = moveDamagedFileAside(m_filePath);
        if (!kept) {
            AppLogger::log("[Defaults] The damaged settings file cannot be kept aside; nothing is written: "
                               + describeErrorChain(kept.error()),
                           LogLevel::error);
            writeFailed(kept.error());
            return;
        }
        m_keepDamagedFile = false;
        if (!kept->isEmpty()) {
            AppLogger::log("[Defaults] The damaged settings file is kept as " + *kept, LogLevel::info);
            // The settings went back to their defaults (a save folder of the user's own
            // among them); the user hears of it once, with where the old file is.
            UserNotices::shared().post({localized("Settings were reset"),
                                        localized("The settings file could not be read, so Vesk started with its default "
                                                  "settings. The old file was kept as %1.")
                                            .arg(*kept)});
        }
    }
    Json root = Json::object();
    // A newer version may read what this one cannot.
    for (const auto& [key, text] : m_undecodable)
        if (auto entry = parseJSON(QByteArrayView(text.data(), qsizetype(text.size()))))
            root[utf8(key)] = std::move(*entry);
    // Comes after the undecodable entries, so a stored value would win if a key were in both.
    for (const auto& [key, value] : m_stored)
        root[utf8(key)] = encodeValue(value);
    // The replace handler puts a substitute character where text is not valid UTF-8. The default
    // handler throws there, and no setting would be saved.
    const std::string text = root.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";

    // The folder may not exist on a first run. The result is not checked here, because a failure
    // shows in the write that follows.
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    const auto written = writeFileAtomically(m_filePath, QByteArrayView(text.data(), qsizetype(text.size())));
    if (!written) {
        AppLogger::log("[Defaults] Writing the settings file failed: " + describeErrorChain(written.error()),
                       LogLevel::error);
        writeFailed(written.error());
        return;
    }
    // Ends the run of failures, so a later one is told to the user again.
    m_writeFailureTold = false;
}

// Serves both ways save can fail, the move aside and the write. They share one flag, so a failure
// of one kind followed by the other still gives a single notice.
void Defaults::writeFailed(const Error& error) {
    // Every write holds every setting, so the next change tries again by itself; the user
    // hears once per run of failures, not at each change.
    if (std::exchange(m_writeFailureTold, true))
        return;
    // Both arguments go into one arg call, which fills the places in a single pass; a "%2" within
    // the path is left as it is.
    UserNotices::shared().post({localized("Settings can't be saved"),
                                localized("Vesk could not write its settings file %1 (%2). The changes made now last "
                                          "only until Vesk ends; Vesk tries again with the next change.")
                                    .arg(m_filePath, error.description)});
}

} // namespace vesk

#include "moc_Defaults.cpp"
