#pragma once

#include <cstdint>

namespace vesk {

// The three choices of the GIF dialog.
struct GifExportOptions {
    // Frames per second; the dialog offers 5, 10, 15, 20, 25 and 30.
    std::int64_t fps = 15;
    // Widest frame in pixels; the dialog offers 240, 360, 480, 720 and 1080.
    std::int64_t maxWidth = 720;
    // 0 loops forever; 1 plays once.
    std::int64_t loopCount = 0;

    bool operator==(const GifExportOptions&) const = default;
};

} // namespace vesk
