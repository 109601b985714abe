#pragma once

#include <QSet>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUuid>

#include <optional>

namespace vesk {

class FolderListing;

// Rules that paths from stored data, and names the application composes, pass before
// any file is opened, written or deleted. Paths are absolute file-system paths. Only
// isSameFolderSidecar, resolveSymbolicLinks and isInsideManagedLibrary touch the file
// system (to resolve symbolic links).

// The lower-case extensions of the image files a stored location may name:
// png, jpg, jpeg, heic, tif, tiff, jp2, exr, pdf.
const QSet<QString>& allowedImageFileExtensions();

// A hidden, unique file beside `targetPath` for writing an export before it is renamed
// onto the target: "<folder>/.vesk-export-<UUID>.<target's extension or tmp>", the UUID
// in upper case. Being in the same folder keeps the final rename on one file system.
QString makeExportTempURL(const QString& targetPath);

// Renames `from` to `to` unless something (a file, a folder, a link that leads nowhere)
// is already at `to`: 0, or the error number (EEXIST when the name is taken). Where the
// file system lacks RENAME_NOREPLACE, link() and unlink() give the same guarantee for
// files.
int renameWithoutReplacing(const QString& from, const QString& to);

// True when `path` is in its clean form: no "." or ".." components, no doubled or
// trailing slash (QDir::cleanPath leaves it as it is).
bool isCleanPath(const QString& path);

// `path` when it is absolute, clean, holds no NUL character and has an extension that, in
// lower case, is in `allowedExtensions`; absent otherwise. The path need not exist.
std::optional<QString> validatedFileURL(const std::optional<QString>& path, const QSet<QString>& allowedExtensions);

// True for one plain path component: not empty, not "." or "..", no "/", "\" or NUL.
bool isSafeFileName(const QString& name);

// True when `candidate` lies directly in `folder`, both as written (after removing "."
// and ".." components) and after resolving symbolic links on both sides: a link in the
// folder that points elsewhere is refused, while a folder reached through a link works.
// Both must be absolute paths.
bool isSameFolderSidecar(const QString& candidate, const QString& folder);

// isSameFolderSidecar against one folder for many candidates: the folder's links are
// resolved once, when the test is made, so each candidate costs one look at itself, or
// none when a listing of the folder is given (only a listed link is then looked at). The
// listing must outlive the test.
class SameFolderTest {
public:
    explicit SameFolderTest(const QString& folder, const FolderListing* listing = nullptr);
    bool contains(const QString& candidate) const;

private:
    bool m_absolute = false;
    QString m_cleanFolder;
    std::optional<QString> m_resolvedFolder;
    const FolderListing* m_listing = nullptr;
};

// The UUID of its 36-character text form (8-4-4-4-12 hexadecimal digits in either letter
// case, nothing around them, no braces); absent for any other text.
std::optional<QUuid> parseUuidText(QStringView text);

// True when `name` is "<mainFileName>.annotation-<UUID>.<png|jpg|jpeg|webp>", the UUID
// in either letter case and the extension in any letter case.
bool isAnnotationSidecarName(const QString& name, const QString& mainFileName);

// `path` with the symbolic links of every component that exists resolved (realpath);
// components that do not exist yet are kept as written, so a file about to be created
// resolves through its folder. Absent when something exists but cannot be resolved (a
// dangling or looping link, no permission to look): callers treat that as "elsewhere".
// `path` must be absolute.
std::optional<QString> resolveSymbolicLinks(const QString& path);

// True when `path` lies strictly below the managed library folder (Cfg::saveDirectory(),
// read at every call), both with their symbolic links resolved and "." and ".." removed.
// The folder itself, and every path no deeper than it, is outside. A path that cannot be
// resolved is judged as written. GUI thread (it reads the settings).
bool isInsideManagedLibrary(const QString& path);
// The same against a given library folder; touches no settings, so any thread may call it.
bool isInsideManagedLibrary(const QString& path, const QString& libraryFolder);

// The same test with the library folder resolved once, for checking many paths (a whole
// index) against it; the folder's links are as they were when this was made. The folders
// that hold the paths are resolved once each as well (a whole index's save targets lie in
// a few), so each path costs one look at its own last component.
class ManagedLibraryFolder {
public:
    explicit ManagedLibraryFolder(const QString& libraryFolder);
    bool contains(const QString& path) const;

private:
    QStringList resolvedComponentsOf(const QString& path) const;

    bool m_absolute = false;
    QStringList m_components;
    mutable QHash<QString, std::optional<QString>> m_resolvedParents;
};

} // namespace vesk
