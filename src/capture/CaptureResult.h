#pragma once

#include "capture/CaptureMode.h"

#include <QDateTime>
#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>

namespace vesk {

// One finished still capture on its way to the coordinator. The image is shared
// (QImage is implicitly shared); nothing on the way copies or changes it.
struct CaptureResult {
    QImage image;
    // area, fullscreen, window or scroll.
    CaptureMode mode = CaptureMode::area;
    // When the result was put together, after the pixels arrived.
    QDateTime captureDate;
    std::optional<std::uint32_t> displayId;
    // Window captures only.
    std::optional<QString> sourceWindowTitle;
    // Set only by a scroll capture that could not reach the end.
    bool isIncomplete = false;
};

} // namespace vesk
