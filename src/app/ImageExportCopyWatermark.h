#pragma once

#include "capture/CopyWatermark.h"

namespace vesk {

// The image export's watermark and its pause, as every image copy applies them.
class ImageExportCopyWatermark final : public CopyWatermark {
public:
    double pauseRemainingSeconds() override;
    QImage apply(const QImage& image) override;
};

} // namespace vesk
