#pragma once

#include "foundation/Error.h"

#include <QByteArray>
#include <QImage>

class QIODevice;

namespace vesk {

// Baseline JPEG through Qt's writer (libjpeg-turbo), `quality` 0-100 as the lossy
// compression quality. The image is written as it is: flattening transparent pixels is the
// caller's rule. Fails with ImageExportError::encodeFailed when the image is empty or the
// writer gives up. Any thread.
Result<void> writeJpeg(const QImage& image, int quality, QIODevice& out);
// The same JPEG in memory. From about a megapixel of 32-bit pixels it is encoded in strips
// on several threads and joined with restart markers between them: the same pixels when
// decoded, a few bytes more.
Result<QByteArray> encodeJpeg(const QImage& image, int quality);

} // namespace vesk
