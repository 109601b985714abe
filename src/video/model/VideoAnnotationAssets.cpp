// Where the editor keeps the image files of its image annotations, and the removal of
// those nothing refers to any more.

#include "video/model/VideoEditorVM.h"

#include "foundation/AppLogger.h"
#include "foundation/FileRules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <cerrno>
#include <unistd.h>

namespace vesk {
namespace {

QString folderOf(const QString& path) { return QFileInfo(path).absolutePath(); }

// The file's name without its last extension.
QString baseNameOf(const QString& path) { return QFileInfo(path).completeBaseName(); }

void collectImageNames(const std::vector<AnnotationRegion>& annotations, QSet<QString>& names) {
    for (const AnnotationRegion& annotation : annotations)
        if (annotation.imageFileName)
            names.insert(*annotation.imageFileName);
}

} // namespace

// The project file is where the images must live: a project that names its images is
// only whole when they sit beside it. An editor with a project file therefore keeps them
// in its folder, also for a movie outside the library, whose transient folder goes to
// the Trash when the editor is left; the transient folder only serves an editor without
// a project file, whose images are never saved anyway.
QString VideoEditorVM::annotationAssetDirectory() const {
    if (m_projectFiles.loadedProject)
        return folderOf(*m_projectFiles.loadedProject);
    if (m_projectFiles.autosaveTarget)
        return folderOf(*m_projectFiles.autosaveTarget);
    if (isInsideManagedLibrary(m_sourcePath))
        return folderOf(m_sourcePath);
    if (auto transient = transientAssetDirectory(m_projectFiles.transientAssetName)) {
        QDir().mkpath(*transient); // a failure shows when the image is written there
        return *transient;
    }
    return folderOf(m_sourcePath);
}

QString VideoEditorVM::projectBaseName() const {
    if (m_projectFiles.loadedProject)
        return baseNameOf(*m_projectFiles.loadedProject);
    if (m_projectFiles.autosaveTarget)
        return baseNameOf(*m_projectFiles.autosaveTarget);
    return baseNameOf(m_sourcePath);
}

std::optional<QString> VideoEditorVM::transientAssetDirectory(const QString& name) {
    if (name.isEmpty() || !isSafeFileName(name))
        return std::nullopt;
    QString caches = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (caches.isEmpty())
        caches = QDir::tempPath();
    return caches + QStringLiteral("/transient-video-assets/") + name;
}

void VideoEditorVM::pruneImageAnnotationAssets() {
    const QString folder = annotationAssetDirectory();
    const QString baseName = projectBaseName();

    QSet<QString> referenced;
    collectImageNames(m_annotationRegions, referenced);
    for (const VideoSnapshot& snapshot : m_undoStack)
        collectImageNames(snapshot.annotationRegions, referenced);
    for (const VideoSnapshot& snapshot : m_redoStack)
        collectImageNames(snapshot.annotationRegions, referenced);

    // Only names of the exact form an import gives its copies: a file of the user's that
    // merely starts with the project's name stays.
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : names) {
        if (!isAnnotationSidecarName(name, baseName) || referenced.contains(name))
            continue;
        // Our own copy, made by an import: removed for good rather than sent to the Trash.
        if (::unlink(QFile::encodeName(folder + u'/' + name).constData()) == 0) {
            AppLogger::log(QStringLiteral("[VideoEditor] Removed an unreferenced image annotation asset: ") + name);
        } else {
            const Error error = posixError(errno);
            AppLogger::log(QStringLiteral("[VideoEditor] Failed to remove an unreferenced image annotation asset ") +
                               name + QStringLiteral(": ") + describeErrorChain(error),
                           LogLevel::warning);
        }
    }
}

} // namespace vesk
