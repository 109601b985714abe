#pragma once

#include <functional>

namespace vesk {

class Cfg;
class Defaults;
class HistoryStore;
class ThumbnailCache;
class TimerFactory;
struct CaptureRequest;

// What the main window and its toolbar use besides the main window model: the settings
// (tool shortcut letters), the user defaults (the window's frame, the global hot keys),
// the library and its thumbnails for the strip, the start of a capture, and the timers of
// the focus hand-over after a capture.
struct MainWindowServices {
    Cfg& cfg;
    Defaults& defaults;
    HistoryStore& store;
    ThumbnailCache& thumbnails;
    std::function<void(const CaptureRequest&)> startCapture;
    TimerFactory& timers;

    // The application's: the shared settings, defaults, library, thumbnail cache, capture
    // coordinator and the system clock.
    static MainWindowServices application();
};

} // namespace vesk
