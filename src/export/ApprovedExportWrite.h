#pragma once

#include "export/ImageExportFormat.h"
#include "foundation/Error.h"

#include <QImage>
#include <QString>

#include <functional>
#include <optional>

namespace vesk {

// Writes an image to a destination with the options (writeExportedImage in the product).
using ImageExportWriter = std::function<Result<void>(const QImage&, const QString& destination, const ImageExportOptions&)>;

// The checks every write to a file the user chose passes before any byte is written, in
// this order: the destination's links are resolved (a link that leads nowhere is refused
// as symbolicLinkTarget); the extension of the destination as given and of the resolved one
// must belong to the format; when `approvedPhysicalPath` is given the resolved destination
// must still be it (approvedTargetChanged); it must not lie inside the managed library
// (managedTarget). Then `writer` writes to the resolved destination and its error comes
// back unchanged. GUI thread (the library folder is a setting).
Result<void> performApprovedExportWrite(const QImage& image, const QString& destination,
                                        const ImageExportOptions& options,
                                        const std::optional<QString>& approvedPhysicalPath,
                                        const ImageExportWriter& writer);

// The guarded write of an image Save As, with writeExportedImage as the writer.
Result<void> writeImageToApprovedTarget(const QImage& image, const QString& destination,
                                        const ImageExportOptions& options,
                                        const std::optional<QString>& approvedPhysicalPath);

} // namespace vesk
