/*
 * Turns a signed archive into an installed program folder, and refuses it at the first check that
 * fails. Control runs one way through install: signature, announced totals, extraction into a
 * private working folder, manifest and version checks, a staged copy, a check of that copy, and
 * only then the rename or swap that changes the destination. No state is shared between calls; the
 * request and the manifest read from the archive carry everything from step to step. The
 * desktop-entry refresh comes last and cannot undo or fail an installation.
 */
#include "update/installer/AppInstaller.h"

#include "update/installer/AppVersion.h"

#include "foundation/AppLogger.h"
#include "foundation/FileRules.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#ifndef VESK_UPDATE_PUBLIC_KEY
#define VESK_UPDATE_PUBLIC_KEY ""
#endif

namespace vesk {

namespace {

// Applies to each wait separately: once for the tool to start, once for it to finish.
constexpr int kRefreshTimeoutMs = 10'000;

InstallError posixFailure(int errnoValue) { return InstallError::platform(posixError(errnoValue)); }

// Swaps two paths in one step: whoever looks sees the old tree or the new one, never none.
int exchangePaths(const QByteArray& a, const QByteArray& b) {
    // RENAME_EXCHANGE needs both paths to exist and to lie on one file system, which is why
    // install uses it only when a target is already there and stages beside it. The result is 0 or
    // the errno value.
    if (::syscall(SYS_renameat2, AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) != 0)
        return errno;
    return 0;
}

// The version rule: the archive is what the feed announced, and newer than what runs.
std::optional<QString> versionViolation(const AppManifest& manifest, const InstallRequest& request) {
    // Compared as text, so an archive saying "2.1.0" does not match a feed saying "2.1", even if
    // the two would rank as equal.
    if (manifest.version != request.expectedVersion || manifest.build != request.expectedBuild)
        return QStringLiteral("version mismatch");
    const std::optional<int> order = AppInstaller::compareVersions(manifest.version, request.runningVersion);
    const std::optional<qulonglong> build = AppVersion::parseBuild(manifest.build);
    const std::optional<qulonglong> runningBuild = AppVersion::parseBuild(request.runningBuild);
    // The build decides only between equal versions: 2.1 build 40 over 2.1 build 39 is newer,
    // while 2.0 build 99 over 2.1 build 39 is not. A version that cannot be parsed leaves the
    // order absent and so counts as not newer, as does an unreadable build on a tie.
    const bool newer = order && (*order > 0 || (*order == 0 && build && runningBuild && *build > *runningBuild));
    if (!newer)
        return QStringLiteral("not newer than the running version");
    return std::nullopt;
}

} // namespace

QByteArray AppInstaller::configuredPublicKey() { return QByteArrayLiteral(VESK_UPDATE_PUBLIC_KEY); }

InstallResult<QString> AppInstaller::temporaryRoot() {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        return installFailure(posixFailure(ENOENT));
    const QString root = cache + QStringLiteral("/vesk/updates");
    // mkpath also succeeds when the folder exists, and it reports no errno, so a fixed EACCES
    // stands for every failure here.
    if (!QDir().mkpath(root))
        return installFailure(posixFailure(EACCES));
    // Runs on every call, so a folder that already existed with wider permissions is narrowed to
    // its owner too.
    if (::chmod(QFile::encodeName(root).constData(), 0700) != 0)
        return installFailure(posixFailure(errno));
    return root;
}

// The name becomes a single path component below the destination folder. Refusing a leading dot
// covers "." and ".." as well as hidden names.
bool AppInstaller::isSafeBundleName(const QString& name) {
    return !name.isEmpty() && !name.startsWith(u'.') && !name.contains(u'/') && !name.contains(u':')
        && !name.contains(QChar(0));
}

std::optional<int> AppInstaller::compareVersions(const QString& a, const QString& b) {
    const std::optional<AppVersion> left = AppVersion::parse(a);
    const std::optional<AppVersion> right = AppVersion::parse(b);
    // Absent instead of 0, so a caller cannot mistake an unreadable version for an equal one.
    if (!left || !right)
        return std::nullopt;
    const std::strong_ordering order = *left <=> *right;
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// Every failure before the final rename or swap leaves the destination's program folder as it was.
// Both working folders are held by local owners, so an early return needs no clean-up of its own.
InstallResult<QString> AppInstaller::install(const InstallRequest& request) {
    if (request.archivePath.isEmpty() || !QDir::isAbsolutePath(request.archivePath))
        return installFailure(InstallError::invalidURL());

    // Nothing reads the archive before its maker is known.
    if (auto signature = verifyArchiveSignature(request.archivePath, request.signature, request.publicKey); !signature)
        return installFailure(signature.error());
    // Looks only at the totals the archive announces, which turns away an oversized one before
    // anything is written. The extraction below is given the size and entry limits again, because
    // it deals with what the entries really hold.
    if (auto summary = checkArchiveSummary(request.archivePath, request.limits); !summary)
        return installFailure(summary.error());

    auto extraction = OwnedDirectory::create(request.temporaryRoot);
    if (!extraction)
        return installFailure(extraction.error());
    if (auto extracted = extractArchive(request.archivePath, (*extraction)->path(), request.limits.maxUncompressedBytes,
                                        request.limits.maxEntries);
        !extracted)
        return installFailure(extracted.error());

    // Exactly one top-level directory, holding the manifest.
    const QDir top((*extraction)->path());
    // Hidden and System make dot files, broken links and special files count too, so a stray entry
    // beside the program folder is noticed instead of being ignored.
    const QStringList names = top.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (names.size() != 1)
        return installFailure(InstallError::appNotFound());
    const QString bundle = top.filePath(names.front());
    struct stat info {};
    // lstat does not follow a link, so a link to a folder fails the folder test below.
    if (::lstat(QFile::encodeName(bundle).constData(), &info) != 0)
        return installFailure(posixFailure(errno));
    if (!S_ISDIR(info.st_mode))
        return installFailure(verificationFailure(QStringLiteral("refused a bundle entry that is not a folder: ") + names.front()));
    // Both sides are resolved because the temporary root may itself be reached through a link;
    // comparing a resolved path with an unresolved one would refuse a good bundle. The added slash
    // keeps "/tmp/ab" from passing as a child of "/tmp/a".
    const std::optional<QString> resolvedBundle = resolveSymbolicLinks(bundle);
    const std::optional<QString> resolvedFolder = resolveSymbolicLinks((*extraction)->path());
    if (!resolvedBundle || !resolvedFolder || !resolvedBundle->startsWith(*resolvedFolder + u'/'))
        return installFailure(
            verificationFailure(QStringLiteral("bundle path leaves the working folder: ") + resolvedBundle.value_or(bundle)));
    // Asked separately so that a missing manifest is reported as no program found; readManifest
    // would report it as a platform error.
    if (!QFileInfo::exists(bundle + u'/' + QLatin1String(AppManifest::kFileName)))
        return installFailure(InstallError::appNotFound());

    const InstallResult<AppManifest> manifest = readManifest(bundle);
    if (!manifest)
        return installFailure(manifest.error());
    if (manifest->id != request.expectedBundleID)
        return installFailure(InstallError::bundleIDMismatch(request.expectedBundleID, manifest->id));
    if (const std::optional<QString> violation = versionViolation(*manifest, request))
        return installFailure(verificationFailure(*violation));
    // Must come before the name is joined to the destination path below.
    if (!isSafeBundleName(manifest->name))
        return installFailure(InstallError::unsafeBundleName(manifest->name));

    const QString target = QDir(request.destinationDirectory).filePath(manifest->name);
    // Staged beside the target, so the final step is a rename on one file system.
    auto staging = OwnedDirectory::create(request.destinationDirectory);
    if (!staging)
        return installFailure(staging.error());
    const QString staged = (*staging)->path() + QStringLiteral("/Application");
    // A link stays a link in the copy (and the check of the copy refuses it); it is never
    // followed to copy whatever it points at.
    std::error_code copyError;
    std::filesystem::copy(QFile::encodeName(bundle).toStdString(), QFile::encodeName(staged).toStdString(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks,
                          copyError);
    // The error_code overload reports failures here instead of throwing through install.
    if (copyError)
        return installFailure(posixFailure(copyError.value()));

    // The copy is what gets installed, so it is the copy that must match the signed manifest.
    const InstallResult<AppManifest> stagedManifest = readManifest(staged);
    if (!stagedManifest)
        return installFailure(stagedManifest.error());
    // The target path was built from the first manifest's name. The comparison of raw bytes below
    // would catch a changed name too; this test only gives the more exact reason.
    if (stagedManifest->name != manifest->name)
        return installFailure(verificationFailure(QStringLiteral("application name changed in the copy")));
    // Byte equality carries the identifier and version checks made on the extracted manifest over
    // to the copy, without repeating them.
    if (stagedManifest->raw != manifest->raw)
        return installFailure(verificationFailure(QStringLiteral("manifest changed in the copy")));
    // The last check before the destination changes; nothing may write to the staged tree after
    // it.
    if (auto tree = verifyTree(staged, *manifest); !tree)
        return installFailure(tree.error());

    const QByteArray targetBytes = QFile::encodeName(target);
    if (::lstat(targetBytes.constData(), &info) != 0) {
        // ENOENT means a first installation. Any other error leaves it unknown what is there, so
        // nothing is moved.
        if (errno != ENOENT)
            return installFailure(posixFailure(errno));
        if (const int moved = renameWithoutReplacing(staged, target); moved != 0)
            return installFailure(posixFailure(moved));
    } else {
        if (!S_ISDIR(info.st_mode))
            return installFailure(verificationFailure(QStringLiteral("refused to replace an install target that is not a folder")));
        // An existing folder is replaced only if its own manifest can be read and carries the
        // expected identifier. An unrelated folder that happens to have the same name stays
        // untouched.
        const InstallResult<AppManifest> existing = readManifest(target);
        if (!existing)
            return installFailure(existing.error());
        if (existing->id != request.expectedBundleID)
            return installFailure(InstallError::bundleIDMismatch(request.expectedBundleID, existing->id));
        // The old tree ends up in the staging folder and goes away with it; a process that
        // still has one of its files open keeps reading it.
        if (const int swapped = exchangePaths(QFile::encodeName(staged), targetBytes); swapped != 0)
            return installFailure(posixFailure(swapped));
    }

    // The new tree is already in place, so the refresh returns nothing and its failures end in the
    // log.
    refreshDesktopEntry(request.desktopEntryFolder.isEmpty()
                            ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                                  + QStringLiteral("/applications")
                            : request.desktopEntryFolder);
    return target;
}

// The lines are written in the English the logger's legacy tables make of the tool's
// predecessor's lines; those tables know only the old tool's name.
void AppInstaller::refreshDesktopEntry(const QString& folder) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    if (tool.isEmpty()) {
        AppLogger::log(QStringLiteral("[AppInstaller] update-desktop-database missing; registration refresh skipped: ") + folder,
                       LogLevel::warning);
        return;
    }
    QProcess process;
    // Forwarded output goes straight to this program's own streams, so no pipe has to be drained
    // while waiting.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.start(tool, {folder});
    if (!process.waitForStarted(kRefreshTimeoutMs)) {
        AppLogger::log(QStringLiteral("[AppInstaller] update-desktop-database failed: ") + process.errorString(),
                       LogLevel::warning);
        return;
    }
    if (!process.waitForFinished(kRefreshTimeoutMs)) {
        process.kill();
        // Waits without limit after the kill, so the QProcess is not destroyed while its child
        // still runs.
        process.waitForFinished(-1);
        AppLogger::log(QStringLiteral("[AppInstaller] update-desktop-database failed: time-out"), LogLevel::warning);
        return;
    }
    // The exit code means something only after a normal exit, so a crash is tested for first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        AppLogger::log(QStringLiteral("[AppInstaller] update-desktop-database exit code=%1: ").arg(process.exitCode()) + folder,
                       LogLevel::warning);
}

} // namespace vesk
