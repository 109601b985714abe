#pragma once

#include <functional>

namespace vesk {

class Cfg;
class Defaults;
class HistoryStore;
class ThumbnailCache;
struct CaptureRequest;

// What the main window and its toolbar use besides the main window model: the settings
// (tool shortcut letters), the user defaults (the window's frame, the global hot keys),
// the library and its thumbnails for the strip, and the start of a capture.
struct MainWindowServices {
    Cfg& cfg;
    Defaults& defaults;
    HistoryStore& store;
    ThumbnailCache& thumbnails;
    std::function<void(const CaptureRequest&)> startCapture;

    // The application's: the shared settings, defaults, library, thumbnail cache and
    // capture coordinator.
    static MainWindowServices application();
};

} // namespace vesk
