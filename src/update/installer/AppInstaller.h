#pragma once

#include "foundation/Version.h" // applicationIdentifier(): the identifier this program is installed under
#include "update/installer/AppManifest.h"
#include "update/installer/DownloadedArchive.h"
#include "update/installer/FeedEnclosure.h"
#include "update/installer/InstallError.h"
#include "update/installer/ZipSummary.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace vesk {

// The limits an archive must keep before and while it is extracted.
struct InstallLimits {
    qint64 maxUncompressedBytes = 3LL * 1024 * 1024 * 1024;
    qint64 maxEntries = 50'000;
    qint64 maxCompressionRatio = 100;
};

// Everything one installation needs. The signature and the expected version come from
// the feed that announced the archive; the public key from the build.
struct InstallRequest {
    QString archivePath;
    // Base64 of the 64-byte Ed25519 signature over the whole archive file.
    QByteArray signature;
    // Base64 of the 32-byte Ed25519 public key the archive must be signed with.
    QByteArray publicKey;
    QString expectedBundleID;
    QString expectedVersion;
    QString expectedBuild;
    // The running program: an archive not newer than it is refused.
    QString runningVersion;
    QString runningBuild;
    // Parent of the extraction folder (AppInstaller::temporaryRoot() for the program).
    QString temporaryRoot;
    // The folder that receives the program folder.
    QString destinationDirectory;
    InstallLimits limits;
    // The folder of desktop entries whose cache is refreshed afterwards; empty for
    // "$XDG_DATA_HOME/applications".
    QString desktopEntryFolder;
};

// Where a download goes and how it may be stopped.
struct DownloadOptions {
    // The folder that receives the download's files (AppInstaller::temporaryRoot()).
    QString root;
    // A PEM file of certificate authorities to trust instead of the system's; empty for
    // the system store.
    QString caFile;
    std::stop_token stop;
    // Bytes written so far and bytes announced (-1 when the server announced none).
    std::function<void(qint64 written, qint64 announced)> progress;
};

// Installs the program from a signed ZIP archive, and fetches that archive. No instances
// and no stored state: everything an operation creates lives for one call. Every
// operation blocks its thread; run them on a worker thread, never on the GUI thread.
class AppInstaller {
public:
    static constexpr qint64 kRatioFloor = 1'048'576;
    static constexpr qint64 kMaxFeedBytes = 1024 * 1024;
    static constexpr int kMaxRedirects = 10;
    static constexpr qint64 kMaxPathBytes = 4096;
    // Logged for every failed check of the signature or the source; the detail stays with the
    // error, out of the log.
    static constexpr const char* kVerificationLogLine =
        "[AppInstaller] Signature or source verification failed [system details unavailable]";
    static constexpr const char* kInvalidKeyDetail = "invalid trusted signing key";

    // "$XDG_CACHE_HOME/vesk/updates", made with mode 0700 when missing: on the file system
    // of the user's own files, unlike a /tmp that may be a RAM disk shared by all users.
    static InstallResult<QString> temporaryRoot();
    // The public key this build trusts (the build setting VESK_UPDATE_PUBLIC_KEY, base64);
    // empty when the build was made without one, which no archive passes.
    static QByteArray configuredPublicKey();

    // --- The archive: preflight and extraction ---------------------------------------
    // The totals the archive's central directory announces; unzipFailed when it cannot be
    // read or an entry announces no size (logged).
    static InstallResult<ZipSummary> readZipSummary(const QString& archivePath);
    // The first limit the totals break, as the reason text; absent when they keep them.
    static std::optional<QString> summaryLimitViolation(const ZipSummary& summary, const InstallLimits& limits);
    // readZipSummary and summaryLimitViolation; resourceLimit with the reason (logged).
    static InstallResult<void> checkArchiveSummary(const QString& archivePath, const InstallLimits& limits);
    // Writes the archive's entries into `folder` (existing and empty): only directories
    // and regular files, every path relative and without "." or ".." components, never
    // through a link and never over an existing file. Stops at the first entry or byte over
    // a limit with resourceLimit (logged); a link, device or pipe entry is signatureInvalid.
    static InstallResult<void> extractArchive(const QString& archivePath, const QString& folder,
                                              qint64 maxUncompressedBytes, qint64 maxEntries);

    // --- Who made it ----------------------------------------------------------------
    // The Ed25519 signature (base64) over the whole file against the public key (base64).
    static InstallResult<void> verifyArchiveSignature(const QString& archivePath, const QByteArray& signature,
                                                      const QByteArray& publicKey);
    // "manifest.json" of a program folder: at most 1 MiB, exact keys. appNotFound when it
    // is malformed; a read failure passes through.
    static InstallResult<AppManifest> readManifest(const QString& programFolder);
    // The folder holds exactly what the manifest lists, each file with its hash and mode,
    // and nothing else: no link, device or extra file. signatureInvalid otherwise (logged).
    static InstallResult<void> verifyTree(const QString& programFolder, const AppManifest& manifest);
    // False for an empty name, one starting with ".", or one holding "/", ":" or NUL.
    static bool isSafeBundleName(const QString& name);
    // Two versions read by AppVersion, compared part by part (a missing part counts as 0):
    // -1, 0 or 1; absent when either is no version.
    static std::optional<int> compareVersions(const QString& a, const QString& b);

    // --- The installation -------------------------------------------------------------
    // Checks the signature, the archive's limits, extracts it, checks the manifest (our
    // identifier, the announced version, newer than the running one, a safe name), stages a
    // copy beside the destination, checks the copy against the manifest and moves it into
    // place, swapping it atomically with an existing installation of the same identifier.
    // Returns the installed folder's path.
    static InstallResult<QString> install(const InstallRequest& request);
    // Refreshes the desktop-entry cache of `folder` ("update-desktop-database", 10 s at most);
    // failures are logged as warnings and never fail anything.
    static void refreshDesktopEntry(const QString& folder);

    // --- The feed and the download ----------------------------------------------------
    // HTTPS (in any letter case), a host, no user or password.
    static bool isAllowedDownloadURL(const QUrl& url);
    // The first "enclosure" element with a "url" of an RSS feed.
    static InstallResult<FeedEnclosure> parseEnclosure(const QByteArray& feed);
    // Reads the feed (at most 1 MiB, at most 10 redirects, each to an allowed URL).
    static InstallResult<FeedEnclosure> fetchEnclosure(const QString& from, const DownloadOptions& options);
    // Downloads at most `limit` bytes into "archive.zip" of a new working folder of
    // options.root.
    static InstallResult<std::shared_ptr<DownloadedArchive>> download(const QString& from, qint64 limit,
                                                                      const DownloadOptions& options);

    AppInstaller() = delete;

private:
    static InstallError verificationFailure(const QString& detail);
};

} // namespace vesk
