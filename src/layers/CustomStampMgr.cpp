#include "layers/CustomStampMgr.h"

#include "foundation/AppLogger.h"
#include "foundation/AtomicFile.h"
#include "foundation/BoundedFile.h"
#include "foundation/CheckedImage.h"
#include "foundation/FileRules.h"
#include "foundation/InputLimits.h"
#include "foundation/JsonParser.h"
#include "foundation/JsonWriter.h"
#include "foundation/Localization.h"
#include "foundation/UserNotices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>
#include <QStandardPaths>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <optional>
#include <unistd.h>

namespace vesk {
namespace {

const QString kIndexFileName = QStringLiteral("index.json");
const QString kImageExtension = QStringLiteral(".png");

// The text form of a UUID: 8-4-4-4-12 hexadecimal digits in either letter case, nothing
// around them.
std::optional<QUuid> uuidFromText(const QString& text) {
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (dash ? c != u'-' : !hex)
            return std::nullopt;
    }
    const QUuid uuid = QUuid::fromString(text);
    // fromString gives the nil UUID for text it cannot read; the nil UUID written out
    // is all zeros, which the check above already let through.
    if (uuid.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return uuid;
}

std::optional<QString> stringMember(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// The index document: {"stamps": [{"id", "filename", "label"}, …]}, every member
// required and a string. Unknown members are ignored; anything else fails the whole read.
std::optional<std::vector<CustomStampMgr::CustomStamp>> decodeIndex(const nlohmann::json& root) {
    if (!root.is_object())
        return std::nullopt;
    const auto stamps = root.find("stamps");
    if (stamps == root.end() || !stamps->is_array())
        return std::nullopt;
    std::vector<CustomStampMgr::CustomStamp> entries;
    for (const nlohmann::json& entry : *stamps) {
        if (!entry.is_object())
            return std::nullopt;
        auto id = stringMember(entry, "id");
        auto filename = stringMember(entry, "filename");
        auto label = stringMember(entry, "label");
        if (!id || !filename || !label)
            return std::nullopt;
        entries.push_back({std::move(*id), std::move(*filename), std::move(*label)});
    }
    return entries;
}

// The name of the imported file without its extension, blanks (spaces, tabs and other
// space separators) trimmed at both ends.
QString labelFor(const QString& path) {
    QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    const auto isBlank = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    qsizetype start = 0, end = name.size();
    while (start < end && isBlank(name[start]))
        ++start;
    while (end > start && isBlank(name[end - 1]))
        --end;
    const QString label = name.mid(start, end - start);
    return label.isEmpty() ? QStringLiteral("stamp") : label;
}

// The path with its longest existing leading part resolved to its real location.
QString resolvingLinks(const QString& path) {
    QString head = path;
    QString tail;
    while (!head.isEmpty() && head != QLatin1String("/")) {
        const QString canonical = QFileInfo(head).canonicalFilePath();
        if (!canonical.isEmpty())
            return QDir::cleanPath(canonical + tail);
        const qsizetype slash = head.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            break;
        tail.prepend(head.mid(slash));
        head.truncate(slash);
    }
    return QDir::cleanPath(path);
}

QString standardizedPath(const QString& path) {
    QString expanded = path;
    if (expanded == QLatin1String("~") || expanded.startsWith(QLatin1String("~/")))
        expanded.replace(0, 1, QDir::homePath());
    return QDir::cleanPath(expanded);
}

bool isSoundEntry(const CustomStampMgr::CustomStamp& stamp, const QString& dir) {
    return uuidFromText(stamp.id) && stamp.filename == stamp.id + kImageExtension && isSafeFileName(stamp.filename) &&
           isSameFolderSidecar(dir + QLatin1Char('/') + stamp.filename, dir);
}

} // namespace

CustomStampMgr& CustomStampMgr::shared() {
    static CustomStampMgr instance(defaultFolder());
    return instance;
}

QString CustomStampMgr::defaultFolder() {
    QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/vesk/Stamps");
}

CustomStampMgr::CustomStampMgr(const QString& folder, QObject* parent)
    : QObject(parent), m_dir(QDir::cleanPath(folder)) {
    QDir().mkpath(m_dir);
    // The stamps and the index are written atomically: what a process that died mid-write
    // left behind goes before anything is read.
    removeStaleAtomicWriteTemporaries(m_dir);
    loadIndex();
}

QString CustomStampMgr::indexPath() const { return m_dir + QLatin1Char('/') + kIndexFileName; }

QString CustomStampMgr::imagePath(const CustomStamp& stamp) const { return m_dir + QLatin1Char('/') + stamp.filename; }

void CustomStampMgr::setStamps(std::vector<CustomStamp> stamps) {
    if (stamps == m_stamps)
        return;
    m_stamps = std::move(stamps);
    emit customStampsChanged();
}

void CustomStampMgr::loadIndex() {
    const auto decoded = [&]() -> std::optional<std::vector<CustomStamp>> {
        const Result<QByteArray> bytes = readBoundedFile(indexPath(), kIndexFileCap);
        if (!bytes)
            return std::nullopt;
        const Result<nlohmann::json> root = parseJSON(*bytes);
        if (!root || !validateJSONTree(*root))
            return std::nullopt;
        return decodeIndex(*root);
    }();
    // An index that is there but cannot be used still lists the user's stamps; the next
    // save moves it aside rather than writing over it.
    m_keepUnreadableIndex = !decoded && QFileInfo(indexPath()).isFile();
    std::vector<CustomStamp> kept;
    std::vector<QUuid> seen;
    for (const CustomStamp& stamp : decoded.value_or(std::vector<CustomStamp>{})) {
        const std::optional<QUuid> uuid = uuidFromText(stamp.id);
        if (!uuid || std::ranges::find(seen, *uuid) != seen.end())
            continue;
        if (!isSoundEntry(stamp, m_dir) || !QFileInfo::exists(imagePath(stamp)))
            continue;
        seen.push_back(*uuid);
        kept.push_back(stamp);
    }
    setStamps(std::move(kept));
}

Result<void> CustomStampMgr::saveIndex() {
    nlohmann::json stamps = nlohmann::json::array();
    for (const CustomStamp& stamp : m_stamps)
        stamps.push_back({{"id", stamp.id.toStdString()},
                          {"filename", stamp.filename.toStdString()},
                          {"label", stamp.label.toStdString()}});
    const Result<QByteArray> text = writeJSON(nlohmann::json{{"stamps", std::move(stamps)}}, JsonStyle::compact);
    if (!text)
        return fail(text.error());
    if (m_keepUnreadableIndex) {
        const Result<QString> kept = moveDamagedFileAside(indexPath());
        if (!kept)
            return fail(kept.error());
        m_keepUnreadableIndex = false;
        if (!kept->isEmpty()) {
            AppLogger::log(QStringLiteral("[Stamps] The unreadable stamp index is kept as ") + *kept, LogLevel::warning);
            // The stamps it listed are gone from the panel; the user hears of it once, with
            // where the old list is.
            UserNotices::shared().post({localized("The stamp list was damaged"),
                                        localized("Vesk could not read the list of your custom stamps, so they are no "
                                                  "longer shown. The old list was kept as %1.")
                                            .arg(*kept)});
        }
    }
    return writeFileAtomically(indexPath(), *text);
}

Result<CustomStampMgr::CustomStamp> CustomStampMgr::importStamp(const QString& path) {
    const Result<QByteArray> bytes = readBoundedFile(path, kImageFileCap);
    if (!bytes)
        return fail(bytes.error());
    const std::optional<CheckedImageSource> source = checkedImageSource(*bytes);
    if (!source || !source->decode())
        return fail(FileError::readCorruptFile());

    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    CustomStamp stamp{id, id + kImageExtension, labelFor(path)};
    const QString image = imagePath(stamp);
    if (Result<void> written = writeFileAtomically(image, *bytes); !written)
        return fail(written.error());

    m_stamps.push_back(stamp);
    if (Result<void> saved = saveIndex(); !saved) {
        m_stamps.pop_back();
        ::unlink(QFile::encodeName(image).constData());
        return fail(saved.error());
    }
    emit customStampsChanged();
    return stamp;
}

Result<void> CustomStampMgr::removeStamp(const QString& id) {
    const auto found = std::ranges::find(m_stamps, id, &CustomStamp::id);
    if (found == m_stamps.end())
        return {};
    const CustomStamp stamp = *found;
    if (!isSoundEntry(stamp, m_dir))
        return fail(FileError::writeNoPermission());
    const auto position = found - m_stamps.begin();

    // The index goes first: should saving it fail, the entry and its image both stay,
    // instead of an entry that names a deleted image.
    m_stamps.erase(found);
    if (Result<void> saved = saveIndex(); !saved) {
        m_stamps.insert(m_stamps.begin() + position, stamp);
        return fail(saved.error());
    }
    const QString image = imagePath(stamp);
    if (QFileInfo(image).exists() && ::unlink(QFile::encodeName(image).constData()) != 0) {
        const Error removal = posixError(errno);
        // Keep the stamp listed with its image still there. Should even that save fail,
        // the stamp stays removed and its image is an unlisted file, which loading ignores.
        m_stamps.insert(m_stamps.begin() + position, stamp);
        if (saveIndex())
            return fail(removal);
        m_stamps.erase(m_stamps.begin() + position);
        emit customStampsChanged();
        return fail(removal);
    }
    emit customStampsChanged();
    return {};
}

bool CustomStampMgr::isInsideStampsFolder(const QString& path) const {
    const QString resolved = resolvingLinks(standardizedPath(path));
    QString folder = QDir::cleanPath(resolvingLinks(m_dir));
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return resolved.startsWith(folder);
}

std::size_t qHash(const CustomStampMgr::CustomStamp& stamp, std::size_t seed) noexcept {
    return qHashMulti(seed, stamp.id, stamp.filename, stamp.label);
}

} // namespace vesk

#include "moc_CustomStampMgr.cpp"
