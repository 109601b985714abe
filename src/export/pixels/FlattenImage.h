#pragma once

#include "foundation/Error.h"

#include <QImage>

namespace vesk {

// `image` drawn over opaque white into an opaque 32-bit image (Format_RGB32) of the same
// pixel size, keeping its colour space and resolution: what formats without transparency,
// and exports with transparency switched off, are made from. Fails with
// ImageExportError::encodeFailed (and an error line) when the bitmap cannot be allocated.
// Any thread.
Result<QImage> flattenImage(const QImage& image);

} // namespace vesk
