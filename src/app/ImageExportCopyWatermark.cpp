/*
 * Forwards the pause time and the marking of an image to the export's own functions, keeping no
 * state.
 */
#include "app/ImageExportCopyWatermark.h"

#include "export/MediaWatermark.h"
#include "export/WatermarkPause.h"

namespace vesk {

double ImageExportCopyWatermark::pauseRemainingSeconds() { return WatermarkPause::remainingSeconds(); }
QImage ImageExportCopyWatermark::apply(const QImage& image) { return MediaWatermark::apply(image); }

} // namespace vesk
