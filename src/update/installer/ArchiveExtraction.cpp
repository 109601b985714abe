// The archive side of the installer: what a ZIP announces (read from its central
// directory) and the writer that puts its entries on disk.
#include "update/installer/AppInstaller.h"
#include "update/installer/UniqueFd.h"
#include "update/installer/ZipNames.h"

#include "foundation/AppLogger.h"

#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <memory>

namespace vesk {

namespace {

using detail::UniqueFd;

struct ArchiveReadDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveReadDeleter>;

constexpr size_t kReadBlockBytes = 256 * 1024;

// A reader over the central directory, so the totals judged at preflight are those of the
// entries the extraction walks.
ArchiveReader openZip(const QString& archivePath) {
    ArchiveReader reader(archive_read_new());
    if (!reader)
        return {};
    archive_read_support_format_zip_seekable(reader.get());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), kReadBlockBytes)
        != ARCHIVE_OK)
        return {};
    return reader;
}

// The reason stays with the error; the log says only which limit stopped what.
void logExtractionLimit() {
    AppLogger::log(QStringLiteral("[AppInstaller] Extraction stopped: resource limit exceeded"), LogLevel::error);
}

// The entry's path as components, or absent when any of them is unsafe: absolute,
// empty, ".", "..", with a backslash, or a path over the length limit. One trailing "/"
// is how ZIP marks a directory and is allowed.
std::optional<std::vector<QByteArray>> safeComponents(const QByteArray& path) {
    if (path.isEmpty() || path.size() > AppInstaller::kMaxPathBytes || path.startsWith('/') || path.contains('\\')
        || path.contains('\0'))
        return std::nullopt;
    QByteArray trimmed = path;
    if (trimmed.endsWith('/'))
        trimmed.chop(1);
    std::vector<QByteArray> parts;
    for (const QByteArray& part : trimmed.split('/')) {
        if (part.isEmpty() || part == "." || part == "..")
            return std::nullopt;
        parts.push_back(part);
    }
    return parts;
}

// Opens (making it when missing, and then saying so in `made`) one directory below
// `parent`, never through a link.
InstallResult<UniqueFd> openDirectory(int parent, const QByteArray& name, bool& made) {
    made = ::mkdirat(parent, name.constData(), 0755) == 0;
    if (!made && errno != EEXIST)
        return installFailure(InstallError::platform(posixError(errno)));
    UniqueFd fd(::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        if (errno == ELOOP || errno == ENOTDIR)
            return installFailure(InstallError::signatureInvalid(QStringLiteral("entry path through a non-directory: ")
                                                                 + QString::fromUtf8(name)));
        return installFailure(InstallError::platform(posixError(errno)));
    }
    return fd;
}

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace

InstallResult<ZipSummary> AppInstaller::readZipSummary(const QString& archivePath) {
    ArchiveReader reader = openZip(archivePath);
    if (!reader)
        return installFailure(InstallError::unzipFailed());
    if (detail::zipNameHoldsNul(archivePath).value_or(false))
        return installFailure(verificationFailure(QStringLiteral("unsafe entry path: a name holds NUL")));
    struct stat info {};
    if (::stat(QFile::encodeName(archivePath).constData(), &info) != 0)
        return installFailure(InstallError::platform(posixError(errno)));

    ZipSummary summary;
    summary.compressedBytes = static_cast<qint64>(info.st_size);
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN)
            return installFailure(InstallError::unzipFailed());
        if (!archive_entry_size_is_set(entry) || archive_entry_size(entry) < 0) {
            AppLogger::log(QStringLiteral("[AppInstaller] Archive rejected: invalid summary"), LogLevel::error);
            return installFailure(InstallError::unzipFailed());
        }
        ++summary.fileCount;
        const qint64 size = archive_entry_size(entry);
        // Saturates rather than wraps: a total past the range is over any limit anyway.
        summary.uncompressedBytes = size > std::numeric_limits<qint64>::max() - summary.uncompressedBytes
                                        ? std::numeric_limits<qint64>::max()
                                        : summary.uncompressedBytes + size;
    }
    return summary;
}

std::optional<QString> AppInstaller::summaryLimitViolation(const ZipSummary& s, const InstallLimits& limits) {
    if (s.fileCount > limits.maxEntries)
        return QStringLiteral("entries %1 > %2").arg(s.fileCount).arg(limits.maxEntries);
    if (s.uncompressedBytes > limits.maxUncompressedBytes)
        return QStringLiteral("uncompressed %1 > %2").arg(s.uncompressedBytes).arg(limits.maxUncompressedBytes);
    if (s.uncompressedBytes > kRatioFloor) {
        const qint64 c = s.compressedBytes >= 2 ? s.compressedBytes : 1;
        qint64 product = 0;
        // A product past the range means a ratio no archive can reach: it passes.
        if (!__builtin_mul_overflow(c, limits.maxCompressionRatio, &product) && product < s.uncompressedBytes)
            return QStringLiteral("compression ratio %1/%2 > %3")
                .arg(s.uncompressedBytes)
                .arg(c)
                .arg(limits.maxCompressionRatio);
    }
    return std::nullopt;
}

InstallResult<void> AppInstaller::checkArchiveSummary(const QString& archivePath, const InstallLimits& limits) {
    const InstallResult<ZipSummary> summary = readZipSummary(archivePath);
    if (!summary)
        return installFailure(summary.error());
    if (const std::optional<QString> reason = summaryLimitViolation(*summary, limits)) {
        AppLogger::log(QStringLiteral("[AppInstaller] Archive rejected: resource limit exceeded"), LogLevel::error);
        return installFailure(InstallError::resourceLimit(*reason));
    }
    return {};
}

InstallResult<void> AppInstaller::extractArchive(const QString& archivePath, const QString& folder,
                                                 qint64 maxUncompressedBytes, qint64 maxEntries) {
    UniqueFd root(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root)
        return installFailure(InstallError::platform(posixError(errno)));
    ArchiveReader reader = openZip(archivePath);
    if (!reader)
        return installFailure(InstallError::unzipFailed());
    if (detail::zipNameHoldsNul(archivePath).value_or(false))
        return installFailure(verificationFailure(QStringLiteral("unsafe entry path: a name holds NUL")));

    qint64 entries = 0;
    qint64 bytes = 0;
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            return {};
        if (status < ARCHIVE_WARN)
            return installFailure(InstallError::unzipFailed());

        const auto overEntries = [&] {
            const QString reason = QStringLiteral("extracted entries > %1").arg(maxEntries);
            logExtractionLimit();
            return installFailure(InstallError::resourceLimit(reason));
        };
        if (++entries > maxEntries)
            return overEntries();
        const char* rawName = archive_entry_pathname(entry);
        const QByteArray name = rawName ? QByteArray(rawName) : QByteArray();
        const QString shownName = QString::fromUtf8(name);
        const auto type = archive_entry_filetype(entry);
        if ((type != AE_IFREG && type != AE_IFDIR) || archive_entry_hardlink(entry) || archive_entry_symlink(entry))
            return installFailure(verificationFailure(QStringLiteral("refused a bundle entry that is not a folder: ") + shownName));
        const std::optional<std::vector<QByteArray>> parts = safeComponents(name);
        if (!parts)
            return installFailure(verificationFailure(QStringLiteral("unsafe entry path: ") + shownName));

        // Walk down from the extraction folder one component at a time, so no link (not
        // even one made by an earlier entry) can lead the writer out of it.
        const size_t parentCount = type == AE_IFDIR ? parts->size() : parts->size() - 1;
        UniqueFd parent;
        int at = root.get();
        for (size_t i = 0; i < parentCount; ++i) {
            bool made = false;
            InstallResult<UniqueFd> next = openDirectory(at, (*parts)[i], made);
            if (!next)
                return installFailure(next.error().code() == InstallError::Code::signatureInvalid
                                          ? verificationFailure(next.error().detail())
                                          : next.error());
            // A folder that only a deeper entry implies is an entry on disk all the same: without
            // counting it, deep paths would make many folders out of few entries.
            const bool entryItself = type == AE_IFDIR && i + 1 == parentCount;
            if (made && !entryItself && ++entries > maxEntries)
                return overEntries();
            parent = std::move(*next);
            at = parent.get();
        }
        if (type == AE_IFDIR)
            continue;

        const mode_t mode = (archive_entry_perm(entry) & 0111) ? 0755 : 0644;
        UniqueFd file(::openat(at, parts->back().constData(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, mode));
        if (!file) {
            if (errno == EEXIST)
                return installFailure(verificationFailure(QStringLiteral("duplicate entry: ") + shownName));
            return installFailure(InstallError::platform(posixError(errno)));
        }
        // The mode is the archive's, not whatever the process umask leaves of it.
        if (::fchmod(file.get(), mode) != 0)
            return installFailure(InstallError::platform(posixError(errno)));

        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        for (;;) {
            const int read = archive_read_data_block(reader.get(), &block, &size, &offset);
            if (read == ARCHIVE_EOF)
                break;
            if (read < ARCHIVE_WARN)
                return installFailure(InstallError::unzipFailed());
            // Counted before it is written: the first byte over the limit never reaches disk.
            if (static_cast<qint64>(size) > maxUncompressedBytes - bytes) {
                const QString reason = QStringLiteral("extracted bytes > %1").arg(maxUncompressedBytes);
                logExtractionLimit();
                return installFailure(InstallError::resourceLimit(reason));
            }
            bytes += static_cast<qint64>(size);
            if (::lseek(file.get(), offset, SEEK_SET) < 0 || !writeAll(file.get(), static_cast<const char*>(block), size))
                return installFailure(InstallError::platform(FileError::writeFailure(errno)));
        }
    }
}

} // namespace vesk
