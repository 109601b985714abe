// The program folder's manifest: reading it strictly, and checking a tree against it.
#include "update/installer/AppInstaller.h"

#include "foundation/BoundedFile.h"
#include "foundation/JsonParser.h"

#include <QFile>
#include <QHash>

#include <openssl/evp.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <set>

namespace vesk {

namespace {

using Json = nlohmann::json;

// Keys in a parsed object are unique, so an equal count plus the presence of each wanted key rules
// out extra ones. With two keys wanted, an object holding those two and a third fails on size. The
// wanted list must not repeat a key.
bool hasExactKeys(const Json& object, std::initializer_list<const char*> keys) {
    if (!object.is_object() || object.size() != keys.size())
        return false;
    for (const char* key : keys)
        if (!object.contains(key))
            return false;
    return true;
}

// at() throws when the key is missing, so callers check the object with hasExactKeys first. A
// value that is not a string gives an absent result and is not converted.
std::optional<QString> text(const Json& object, const char* key) {
    const Json& value = object.at(key);
    if (!value.is_string())
        return std::nullopt;
    return QString::fromStdString(value.get<std::string>());
}

// A relative path of plain components: what an archive entry may be called.
bool isCleanRelativePath(const QString& path) {
    if (path.isEmpty() || path.size() > AppInstaller::kMaxPathBytes)
        return false;
    // split keeps empty parts, so "/bin/app", "bin//app" and "bin/" each yield one and are
    // refused. That also rules out absolute paths.
    for (const QString& part : path.split(u'/'))
        if (part.isEmpty() || part == u"." || part == u".." || part.contains(u'\\') || part.contains(QChar(0)))
            return false;
    return true;
}

// Hashes in pieces of at most 1 MiB, so memory use does not grow with the file. Any failure to
// open, read or digest gives an absent result, which verifyTree treats like a wrong hash.
std::optional<QByteArray> sha256OfFile(const std::filesystem::path& path) {
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return std::nullopt;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(buffer.data(), buffer.size());
        if (read < 0)
            return std::nullopt;
        if (read == 0)
            break;
        if (EVP_DigestUpdate(context.get(), buffer.constData(), static_cast<size_t>(read)) != 1)
            return std::nullopt;
    }
    QByteArray digest(32, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), reinterpret_cast<unsigned char*>(digest.data()), &length) != 1 || length != 32)
        return std::nullopt;
    return digest;
}

} // namespace

// Reads the manifest in two passes over its shape: first the top-level keys and texts, then each
// file entry. A failed read keeps its own error, while malformed content of whatever kind becomes
// appNotFound. Callers may rely on the result having unique, clean relative paths and a listed
// executable.
InstallResult<AppManifest> AppInstaller::readManifest(const QString& programFolder) {
    const Result<QByteArray> raw =
        readBoundedFile(programFolder + u'/' + QString::fromLatin1(AppManifest::kFileName), AppManifest::kMaxBytes);
    if (!raw)
        return installFailure(InstallError::platform(raw.error()));
    const Result<Json> tree = parseJSON(*raw);
    // The exact key test comes before at("files") and the text() calls, which would throw on a
    // missing key.
    if (!tree || !hasExactKeys(*tree, {"id", "name", "executable", "version", "build", "files"})
        || !tree->at("files").is_array())
        return installFailure(InstallError::appNotFound());

    AppManifest manifest;
    // The untouched bytes are kept so install can tell whether the manifest of the staged copy is
    // the same one.
    manifest.raw = *raw;
    const auto id = text(*tree, "id");
    const auto name = text(*tree, "name");
    const auto executable = text(*tree, "executable");
    const auto version = text(*tree, "version");
    const auto build = text(*tree, "build");
    // Only the identifier is refused here for being empty. An empty executable fails further down,
    // since no listed path can be empty.
    if (!id || id->isEmpty() || !name || !executable || !version || !build)
        return installFailure(InstallError::appNotFound());
    manifest.id = *id;
    manifest.name = *name;
    manifest.executable = *executable;
    manifest.version = *version;
    manifest.build = *build;

    std::set<QString> seen;
    bool executableListed = false;
    for (const Json& item : tree->at("files")) {
        AppManifest::Entry entry;
        // The set of keys decides what kind of entry this is: two keys for a directory, four for a
        // file. The declared type must then agree, so a "file" without hash and mode is refused,
        // and so is a "directory" that carries them.
        const bool isDirectory = hasExactKeys(item, {"path", "type"});
        if (!isDirectory && !hasExactKeys(item, {"path", "type", "sha256", "mode"}))
            return installFailure(InstallError::appNotFound());
        const auto path = text(item, "path");
        const auto type = text(item, "type");
        // The manifest may not list itself, as it cannot contain its own hash; verifyTree passes
        // over it for the same reason. insert reports a path seen before, and refusing duplicates
        // keeps the count in verifyTree meaningful.
        if (!path || !type || !isCleanRelativePath(*path) || *path == QLatin1String(AppManifest::kFileName)
            || !seen.insert(*path).second)
            return installFailure(InstallError::appNotFound());
        entry.path = *path;
        entry.directory = isDirectory;
        if (isDirectory != (*type == u"directory") || (!isDirectory && *type != u"file"))
            return installFailure(InstallError::appNotFound());
        if (!isDirectory) {
            const auto hash = text(item, "sha256");
            const auto mode = text(item, "mode");
            // The 64 hex characters become the 32 raw bytes that sha256OfFile returns, so the two
            // can be compared directly and letter case in the manifest does not matter.
            const auto digest = hash ? QByteArray::fromHex(hash->toLatin1()) : QByteArray();
            if (!hash || hash->size() != 64 || digest.size() != 32 || !mode
                || (*mode != u"0644" && *mode != u"0755"))
                return installFailure(InstallError::appNotFound());
            entry.sha256 = digest;
            // Stored as an octal number, ready to be compared with the permission bits from lstat.
            entry.mode = *mode == u"0755" ? 0755 : 0644;
            // The executable has to be one of the listed files and have mode 0755. A directory of
            // that name or a 0644 file does not count.
            executableListed = executableListed || (entry.path == manifest.executable && entry.mode == 0755);
        }
        manifest.files.push_back(std::move(entry));
    }
    if (!executableListed)
        return installFailure(InstallError::appNotFound());
    return manifest;
}

// Walks the folder and looks up each entry in the manifest, then compares counts to find what the
// walk did not meet. Extra entries fail in the loop, missing ones after it. Directories must be
// listed like files, so even an extra empty folder is refused.
InstallResult<void> AppInstaller::verifyTree(const QString& programFolder, const AppManifest& manifest) {
    namespace fs = std::filesystem;
    // Holds pointers into manifest.files, which therefore must not change while the check runs.
    QHash<QString, const AppManifest::Entry*> listed;
    for (const AppManifest::Entry& entry : manifest.files)
        listed.insert(entry.path, &entry);

    const fs::path root(QFile::encodeName(programFolder).toStdString());
    std::error_code error;
    qsizetype matched = 0;
    // The iterator never follows links; a link is refused where it is met.
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        // Relative with forward slashes, the form the manifest uses for its paths.
        const QString relative = QString::fromStdString(it->path().lexically_relative(root).generic_string());
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0)
            return installFailure(verificationFailure(QStringLiteral("unreadable entry: ") + relative));
        // Matches only at the top of the tree; a "lib/manifest.json" has to be listed like any
        // other file. The manifest's content is not checked here, so install compares its bytes
        // before calling this.
        if (relative == QLatin1String(AppManifest::kFileName)) {
            if (!S_ISREG(info.st_mode))
                return installFailure(verificationFailure(QStringLiteral("entry not in the manifest: ") + relative));
            // Skips the count below, because the manifest is not among the listed entries.
            continue;
        }
        const AppManifest::Entry* entry = listed.value(relative);
        if (!entry)
            return installFailure(verificationFailure(QStringLiteral("entry not in the manifest: ") + relative));
        if (entry->directory ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode))
            return installFailure(verificationFailure(QStringLiteral("entry of another type: ") + relative));
        if (!entry->directory) {
            // The mask 07777 keeps the setuid, setgid and sticky bits, so a file with mode 04755
            // does not pass for 0755. Testing the mode first also spares reading the file when it
            // is already wrong.
            if (static_cast<int>(info.st_mode & 07777) != entry->mode)
                return installFailure(verificationFailure(QStringLiteral("entry of another mode: ") + relative));
            const std::optional<QByteArray> digest = sha256OfFile(it->path());
            if (!digest || *digest != entry->sha256)
                return installFailure(verificationFailure(QStringLiteral("entry of another content: ") + relative));
        }
        ++matched;
    }
    // A failed step ends the loop early. Tested before the count, or an unreadable folder would be
    // reported as missing entries.
    if (error)
        return installFailure(InstallError::platform(posixError(error.value())));
    // The walk meets each path once, so equal numbers mean every listed entry was found: with 12
    // listed and 11 matched, one is missing.
    if (matched != listed.size())
        return installFailure(verificationFailure(QStringLiteral("entries of the manifest missing")));
    return {};
}

} // namespace vesk
