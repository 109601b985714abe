#pragma once

#include <QImage>

namespace vesk::bench {

// A 3840 x 2160 desktop: window chrome and flat panels, a sidebar, lines of text and code,
// buttons, and a photograph (smooth light with fine grain) in one window. The same pixels
// on every call (fixed random seed), so the export benchmarks measure one picture.
QImage drawScreenshot();

} // namespace vesk::bench
