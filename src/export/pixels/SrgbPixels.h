#pragma once

#include <QImage>

namespace vesk {

// `image` with its pixel values in sRGB: converted from the colour space it carries (a
// Display P3 capture, an image pasted with an Adobe RGB profile), returned as is when it
// carries none or already is sRGB. Every writer that labels its output sRGB goes through
// here first, so the label never lies about the numbers. A null image when the converted
// copy cannot be allocated. Any thread.
QImage srgbPixels(const QImage& image);

} // namespace vesk
