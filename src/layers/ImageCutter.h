#pragma once

#include "layers/CutOutMask.h"

#include <QImage>
#include <QRectF>

#include <optional>

namespace vesk {

// Removes the band `rect` (image pixels) from `image` and joins what lies on either side
// of it. A straight cut joins the parts edge to edge; the other styles leave a seam of up
// to 18 pixels between them whose torn, zigzag or wavy outline is cut into both parts,
// with transparent pixels between. Absent when no cut is possible: the band misses the
// image, is thinner than 6 pixels, or would leave less than 1 pixel.
std::optional<QImage> cutOut(const QImage& image, CutOutOrientation orientation, CutOutEdgeStyle edgeStyle,
                             const QRectF& rect, double density, double depth);

} // namespace vesk
