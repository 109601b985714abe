#include "export/ApprovedExportWrite.h"

#include "export/ImageExport.h"
#include "foundation/AppLogger.h"
#include "foundation/FileRules.h"

#include <QDir>
#include <QFileInfo>

namespace vesk {

Result<void> performApprovedExportWrite(const QImage& image, const QString& destination,
                                        const ImageExportOptions& options,
                                        const std::optional<QString>& approvedPhysicalPath,
                                        const ImageExportWriter& writer) {
    // Links first, ".." after: "lnk/.." is the folder above the link's target, as the
    // system walks it, not the folder that holds the link.
    const auto resolvedPath = resolveSymbolicLinks(destination);
    if (!resolvedPath) {
        // A link that leads nowhere (or in circles) has no file to write; writing would
        // create one wherever it points.
        AppLogger::log(QStringLiteral("[ImageExport] Refused to write through a symbolic link: ")
                           + QFileInfo(destination).fileName(),
                       LogLevel::error);
        return fail(toError(ImageExportError::symbolicLinkTarget));
    }
    const QString resolved = QDir::cleanPath(*resolvedPath);
    if (auto valid = validateExportExtension(destination, options.format); !valid)
        return valid;
    if (auto valid = validateExportExtension(resolved, options.format); !valid)
        return valid;
    const QString name = QFileInfo(resolved).fileName();
    if (approvedPhysicalPath && QDir::cleanPath(*approvedPhysicalPath) != resolved) {
        AppLogger::log(QStringLiteral("[ImageExport] Refused: the path no longer resolves to the approved target: ") + name,
                       LogLevel::error);
        return fail(toError(ImageExportError::approvedTargetChanged));
    }
    if (isInsideManagedLibrary(resolved)) {
        AppLogger::log(QStringLiteral("[ImageExport] Refused to write inside the managed Vesk library: ") + name,
                       LogLevel::error);
        return fail(toError(ImageExportError::managedTarget));
    }
    return writer(image, resolved, options);
}

Result<void> writeImageToApprovedTarget(const QImage& image, const QString& destination,
                                        const ImageExportOptions& options,
                                        const std::optional<QString>& approvedPhysicalPath) {
    return performApprovedExportWrite(image, destination, options, approvedPhysicalPath, writeExportedImage);
}

} // namespace vesk
