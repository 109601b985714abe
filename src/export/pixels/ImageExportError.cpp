/*
 * Converts export error cases to the general Error and back.
 */
#include "export/pixels/ImageExportError.h"

namespace vesk {

Error toError(ImageExportError error) {
    return Error(QString::fromLatin1(kImageExportErrorDomain), int(error));
}

std::optional<ImageExportError> imageExportError(const Error& error) {
    // The bound is the last enumerator; a case appended after it would read as absent.
    if (error.domain != QLatin1String(kImageExportErrorDomain) || error.code < 0
        || error.code > int(ImageExportError::approvedTargetChanged))
        return std::nullopt;
    return ImageExportError(error.code);
}

} // namespace vesk
