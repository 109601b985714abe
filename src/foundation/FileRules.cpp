#include "foundation/FileRules.h"

#include "foundation/Cfg.h"
#include "foundation/FolderListing.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {
namespace {

// The text after the last dot of a file name; a name that starts with its only dot (a
// hidden file) or ends with a dot has none.
QString extensionOf(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == fileName.size() - 1)
        return {};
    return fileName.mid(dot + 1);
}

QString lastComponent(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString parentOf(const QString& cleanPath) {
    const qsizetype slash = cleanPath.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : cleanPath.left(slash);
}

// Resolves the symbolic links of every component that exists; components that do not
// exist yet are kept as written. Absent when something exists but cannot be resolved
// (a dangling or looping link, no permission), which the callers treat as "elsewhere".
std::optional<QString> resolveLinks(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    if (char* resolved = ::realpath(encoded.constData(), nullptr)) {
        QString result = QFile::decodeName(resolved);
        std::free(resolved);
        return result;
    }
    struct stat status {};
    if (::lstat(encoded.constData(), &status) == 0 || errno != ENOENT)
        return std::nullopt;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return std::nullopt;
    // realpath failed for want of a component before this one: the system cannot walk
    // "." or ".." out of a folder that does not exist, so neither is resolved here.
    const QStringView name = QStringView(path).mid(slash + 1);
    if (name == u"." || name == u"..")
        return std::nullopt;
    const auto parent = resolveLinks(slash == 0 ? QStringLiteral("/") : path.left(slash));
    if (!parent)
        return std::nullopt;
    return *parent + QLatin1Char('/') + path.mid(slash + 1);
}

} // namespace

const QSet<QString>& allowedImageFileExtensions() {
    static const QSet<QString> extensions{
        QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("heic"),
        QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("jp2"), QStringLiteral("exr"),
        QStringLiteral("pdf")};
    return extensions;
}

QString makeExportTempURL(const QString& targetPath) {
    QString extension = extensionOf(lastComponent(targetPath));
    if (extension.isEmpty())
        extension = QStringLiteral("tmp");
    const QString name = QStringLiteral(".vesk-export-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                         + QLatin1Char('.') + extension;
    const qsizetype slash = targetPath.lastIndexOf(QLatin1Char('/'));
    return targetPath.left(slash + 1) + name;
}

int renameWithoutReplacing(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::link(source.constData(), target.constData()) != 0)
        return errno;
    ::unlink(source.constData());
    return 0;
}

bool isCleanPath(const QString& path) { return path == QDir::cleanPath(path); }

std::optional<QString> validatedFileURL(const std::optional<QString>& path, const QSet<QString>& allowedExtensions) {
    // A stored "/tmp/../etc/x.png" names another folder than it seems to; such a path is
    // refused rather than cleaned, since ".." after a link leads elsewhere than lexically.
    if (!path || !path->startsWith(QLatin1Char('/')) || path->contains(QChar(u'\0')) || !isCleanPath(*path))
        return std::nullopt;
    if (!allowedExtensions.contains(extensionOf(lastComponent(*path)).toLower()))
        return std::nullopt;
    return *path;
}

bool isSafeFileName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(u'\0'));
}

bool isSameFolderSidecar(const QString& candidate, const QString& folder) { return SameFolderTest(folder).contains(candidate); }

SameFolderTest::SameFolderTest(const QString& folder, const FolderListing* listing)
    : m_absolute(folder.startsWith(QLatin1Char('/'))), m_listing(listing) {
    if (!m_absolute)
        return;
    m_cleanFolder = QDir::cleanPath(folder);
    if (const auto resolved = resolveLinks(m_cleanFolder))
        m_resolvedFolder = QDir::cleanPath(*resolved);
}

bool SameFolderTest::contains(const QString& candidate) const {
    if (!m_absolute || !candidate.startsWith(QLatin1Char('/')))
        return false;
    const QString name = lastComponent(candidate);
    if (!isSafeFileName(name))
        return false;
    const QString cleanCandidate = QDir::cleanPath(candidate);
    if (parentOf(cleanCandidate) != m_cleanFolder || !m_resolvedFolder)
        return false;
    // A candidate written plainly resolves through the folder, which is resolved
    // already: only its own last component can still lead elsewhere.
    if (candidate == cleanCandidate) {
        if (m_listing) {
            const FolderListing::Kind kind = m_listing->kindOf(name);
            if (kind == FolderListing::Kind::missing || kind == FolderListing::Kind::other)
                return true;
        }
        const QString inFolder = (*m_resolvedFolder == QLatin1String("/") ? QString() : *m_resolvedFolder) + QLatin1Char('/') + name;
        struct stat status {};
        if (::lstat(QFile::encodeName(inFolder).constData(), &status) == 0) {
            if (!S_ISLNK(status.st_mode))
                return true;
        } else {
            return errno == ENOENT;
        }
    }
    // The candidate is resolved as written, so a link anywhere in it (the file itself
    // included) counts where it points.
    const auto resolvedCandidate = resolveLinks(candidate);
    if (!resolvedCandidate)
        return false;
    return parentOf(QDir::cleanPath(*resolvedCandidate)) == *m_resolvedFolder;
}

std::optional<QString> resolveSymbolicLinks(const QString& path) {
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(u'\0')))
        return std::nullopt;
    return resolveLinks(path);
}

bool isInsideManagedLibrary(const QString& path) {
    return isInsideManagedLibrary(path, Cfg::shared().saveDirectory());
}

namespace {
QStringList resolvedComponents(const QString& path) {
    const QString resolved = resolveSymbolicLinks(path).value_or(path);
    return QDir::cleanPath(resolved).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}
} // namespace

bool isInsideManagedLibrary(const QString& path, const QString& libraryFolder) {
    return ManagedLibraryFolder(libraryFolder).contains(path);
}

ManagedLibraryFolder::ManagedLibraryFolder(const QString& libraryFolder)
    : m_absolute(libraryFolder.startsWith(QLatin1Char('/'))) {
    if (m_absolute)
        m_components = resolvedComponents(libraryFolder);
}

QStringList ManagedLibraryFolder::resolvedComponentsOf(const QString& path) const {
    // resolvedComponents(path), with the folder holding the path resolved once for all the
    // paths in it. A path that names itself a link, or ends in "." or "..", is resolved
    // whole.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QStringView name = QStringView(path).mid(slash + 1);
    if (path.contains(QChar(u'\0')) || name.isEmpty() || name == u"." || name == u"..")
        return resolvedComponents(path);
    struct stat status {};
    const bool present = ::lstat(QFile::encodeName(path).constData(), &status) == 0;
    if (present && S_ISLNK(status.st_mode))
        return resolvedComponents(path);
    if (!present && errno != ENOENT)
        return QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts); // as the whole resolution fails
    const QString parent = slash == 0 ? QStringLiteral("/") : path.left(slash);
    auto found = m_resolvedParents.constFind(parent);
    if (found == m_resolvedParents.cend())
        found = m_resolvedParents.insert(parent, resolveLinks(parent));
    if (!*found) // the whole resolution fails as well: the path as written
        return QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return QDir::cleanPath(**found + QLatin1Char('/') + name.toString()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

bool ManagedLibraryFolder::contains(const QString& path) const {
    if (!m_absolute || !path.startsWith(QLatin1Char('/')))
        return false;
    const QStringList inside = resolvedComponentsOf(path);
    if (m_components.size() >= inside.size())
        return false;
    for (qsizetype i = 0; i < m_components.size(); ++i)
        if (inside[i] != m_components[i])
            return false;
    return true;
}

std::optional<QUuid> parseUuidText(QStringView text) {
    if (text.size() != 36)
        return std::nullopt;
    // The 16 bytes straight from the digits checked here, as QUuid::fromString reads them:
    // a whole library index holds one in every entry.
    std::array<quint8, 16> bytes{};
    int digit = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphenPlace) {
            if (c != u'-')
                return std::nullopt;
            continue;
        }
        int value = -1;
        if (c >= u'0' && c <= u'9')
            value = c - u'0';
        else if (c >= u'a' && c <= u'f')
            value = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            value = c - u'A' + 10;
        if (value < 0)
            return std::nullopt;
        bytes[std::size_t(digit / 2)] = quint8(bytes[std::size_t(digit / 2)] << 4 | value);
        ++digit;
    }
    return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
}

bool isAnnotationSidecarName(const QString& name, const QString& mainFileName) {
    const QString prefix = mainFileName + QStringLiteral(".annotation-");
    if (!isSafeFileName(name) || !name.startsWith(prefix))
        return false;
    const QString rest = name.mid(prefix.size());
    const qsizetype dot = rest.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    static const QSet<QString> kSidecarExtensions{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                                  QStringLiteral("webp")};
    if (!kSidecarExtensions.contains(rest.mid(dot + 1).toLower()))
        return false;
    return parseUuidText(QStringView(rest).left(dot)).has_value();
}

} // namespace vesk
