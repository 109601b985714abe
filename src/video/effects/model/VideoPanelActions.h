#pragma once

#include <functional>

namespace vesk {

// The editor commands the inspector hands the video effects panel, in this order. The
// panel keeps them; none of its sections invokes them.
struct VideoPanelActions {
    std::function<void()> playPause;
    std::function<void()> addTrim;
    std::function<void()> addSpeed;
    std::function<void()> ocrFrame;
    std::function<void()> clearAll;
    std::function<void()> copyVideo;
    std::function<void()> exportVideo;
    std::function<void()> showInFinder;
};

} // namespace vesk
