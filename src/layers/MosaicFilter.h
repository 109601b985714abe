#pragma once

#include <QImage>
#include <QRect>

namespace vesk::MosaicFilter {

// The pixels of `outputRect` of `source` blurred with a Gaussian of standard deviation
// `sigma`, reading only the pixels of `sourceRect` and repeating its edge pixels outwards
// (so the result has no faded or darkened border). `outputRect` must lie inside
// `sourceRect`, and both inside the image. Large deviations are blurred on a reduced copy
// and interpolated back, which keeps the cost independent of the radius at no visible
// loss. A null image when the rectangles are unusable or the pixels cannot be read.
QImage gaussianBlur(const QImage& source, const QRect& sourceRect, const QRect& outputRect, double sigma);

// The deviation from which gaussianBlur works on a reduced copy.
inline constexpr double kReducedBlurFromSigma = 16.0;

// `area` of `source` pixelated into blocks of `blockSize` pixels, each block the average
// of the source pixels it covers. The grid starts at the bottom-left corner of the area;
// a partial row or column left over at the top or right is merged into its neighbour, so
// every block averages at least `blockSize` pixels on each side the area allows and no
// single source pixel is ever copied through. A null image when the area has fewer than
// two pixels (it cannot be hidden by averaging), lies outside the image, or the pixels
// cannot be read.
QImage pixelate(const QImage& source, const QRect& area, int blockSize);

// The block size pixelation uses for a requested intensity: rounded, at least 2, so a
// tiny intensity still hides the pixels.
int blockSizeFor(double intensity);

} // namespace vesk::MosaicFilter
