#pragma once

#include <functional>

namespace vesk {

// The editor commands of the video editor, in this order: the inspector hands them to the
// video effects panel, whose trim and speed sections add a region with them, and the
// editor page's toolbar, menu commands and timeline menus run them.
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
