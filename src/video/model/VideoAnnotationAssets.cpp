// Where the editor keeps the image files of its image annotations, and the removal of
// those nothing refers to any more.

#include "video/model/VideoEditorVM.h"

#include "foundation/AppLogger.h"
#include "foundation/CheckedImage.h"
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

// Names are compared as the loading reads them: trimmed, then only their last component.
void collectImageNames(const std::vector<AnnotationRegion>& annotations, QSet<QString>& names) {
    for (const AnnotationRegion& annotation : annotations) {
        if (annotation.kind != AnnotationKind::image || !annotation.imageFileName)
            continue;
        const QString trimmed = annotation.imageFileName->trimmed();
        if (!trimmed.isEmpty())
            names.insert(trimmed.section(u'/', -1));
    }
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

QSet<QString> VideoEditorVM::referencedImageAnnotationNames() const {
    QSet<QString> referenced;
    collectImageNames(m_annotationRegions, referenced);
    for (const VideoSnapshot& snapshot : m_undoStack)
        collectImageNames(snapshot.annotationRegions, referenced);
    for (const VideoSnapshot& snapshot : m_redoStack)
        collectImageNames(snapshot.annotationRegions, referenced);
    return referenced;
}

std::optional<QImage> VideoEditorVM::loadImageAnnotationImage(const std::optional<QString>& fileName,
                                                               const std::optional<QString>& assetDirectory) {
    if (!fileName || !assetDirectory || assetDirectory->isEmpty() || fileName->trimmed().isEmpty())
        return std::nullopt;
    // Only the last component of the name as stored: "../x.png" or an absolute path
    // names the file of that name inside the folder, never one elsewhere.
    const QString name = fileName->section(u'/', -1);
    const QString path = *assetDirectory + u'/' + name;
    if (!isSafeFileName(name) || !isSameFolderSidecar(path, *assetDirectory))
        return std::nullopt;
    const std::optional<QByteArray> bytes = validateImageAnnotationAsset(path);
    if (!bytes)
        return std::nullopt;
    std::optional<QImage> image = decodeCheckedImage(*bytes);
    if (!image || image->isNull())
        return std::nullopt;
    return image->convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void VideoEditorVM::pruneImageAnnotationAssets() {
    const QString folder = annotationAssetDirectory();
    const QString baseName = projectBaseName();
    const QSet<QString> referenced = referencedImageAnnotationNames();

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
