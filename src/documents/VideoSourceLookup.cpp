#include "documents/VeskVideoDocument.h"

#include "foundation/FileRules.h"

#include <QDir>
#include <QFileInfo>

#include <array>
#include <span>

namespace vesk {
namespace {

const std::array<const char*, 5> kRecordingExtensions{"mp4", "mov", "m4v", "mkv", "webm"};
const std::array<const char*, 3> kWebcamExtensions{"mp4", "mov", "m4v"};

// A regular file that lies directly in `folder`, also once symbolic links are resolved.
bool isSidecarFile(const QString& candidate, const QString& folder) {
    return isSameFolderSidecar(candidate, folder) && QFileInfo(candidate).isFile();
}

// The stored file name reduced to its last component, in the project's folder, when it
// has one of `extensions` (in any letter case) and is a sidecar file there.
std::optional<QString> storedCandidate(const QString& stored, const QString& folder,
                                       std::span<const char* const> extensions) {
    const QString name = stored.section(u'/', -1);
    if (name.isEmpty() || name.startsWith(u'.'))
        return std::nullopt;
    const QString extension = QFileInfo(name).suffix().toLower();
    bool allowed = false;
    for (const char* e : extensions)
        allowed = allowed || extension == QLatin1StringView(e);
    if (!allowed)
        return std::nullopt;
    const QString candidate = QDir(folder).filePath(name);
    if (!isSidecarFile(candidate, folder))
        return std::nullopt;
    return candidate;
}

struct ProjectPlace {
    QString folder;
    QString basePath; // the project's path without its extension
};

ProjectPlace placeOf(const QString& projectPath) {
    const QFileInfo info(QDir::cleanPath(projectPath));
    return {info.absolutePath(), QDir(info.absolutePath()).filePath(info.completeBaseName())};
}

} // namespace

std::optional<QString> VeskVideoDocument::sourceVideoURL(const QString& projectPath, const VeskVideoDocument* document) {
    const ProjectPlace place = placeOf(projectPath);
    if (document && document->sourceFileName)
        if (auto found = storedCandidate(*document->sourceFileName, place.folder, kRecordingExtensions))
            return found;
    for (const char* extension : kRecordingExtensions) {
        const QString candidate = place.basePath + QLatin1Char('.') + QLatin1StringView(extension);
        if (isSidecarFile(candidate, place.folder))
            return candidate;
    }
    return std::nullopt;
}

std::optional<QString> VeskVideoDocument::webcamVideoURL(const QString& projectPath, const VeskVideoDocument* document) {
    const ProjectPlace place = placeOf(projectPath);
    if (document && document->webcamFileName)
        if (auto found = storedCandidate(*document->webcamFileName, place.folder, kWebcamExtensions))
            return found;
    const QString candidate = place.basePath + QStringLiteral(".webcam.mp4");
    if (isSidecarFile(candidate, place.folder))
        return candidate;
    return std::nullopt;
}

} // namespace vesk
