#pragma once

#include "foundation/Error.h"

#include <QByteArray>
#include <QImage>

#include <optional>

namespace vesk {

// The image bytes of stored documents: base images, pasted pictures, region-fill masks.
namespace PngData {
// PNG bytes of `image`. A null image, or one the PNG writer refuses (a side beyond what
// the format's encoder accepts), fails with decodeFailed "PNG encode failed"; never
// empty bytes, which could not be read back.
Result<QByteArray> encode(const QImage& image);
// The first image of checked image data at full size, without applying any orientation
// of its own; absent when the data is no image, its size fails the pixel limits, or it
// does not decode. Any format the image readers know is accepted, not only PNG.
std::optional<QImage> decode(const QByteArray& data);
} // namespace PngData

} // namespace vesk
