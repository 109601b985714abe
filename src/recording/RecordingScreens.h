#pragma once

#include "capture/CaptureGeometry.h"

#include <QRect>
#include <QRectF>

#include <cstdint>
#include <optional>
#include <vector>

namespace vesk {

// The displays of the screen layer with the Qt screens that show them, as one start of
// a recording sees them. Made on the GUI thread (it reads the Qt screens); read anywhere.
class RecordingScreens {
public:
    // The displays paired with the application's screens now. GUI thread.
    static RecordingScreens snapshot(const std::vector<DisplayInfo>& displays);
    RecordingScreens(const std::vector<DisplayInfo>& displays, std::vector<ScreenSnapshot> screens,
                     std::optional<ScreenSnapshot> mainScreen);

    // The backing scale of the screen showing the display, its real device-pixel ratio
    // (1.5 stays 1.5); the main screen's for an unknown display; 2 without any screen.
    double backingScale(std::uint32_t displayId) const;
    // The frame of the screen showing the display, y-up (origin at the lower-left corner
    // of the main screen); the main screen's for an unknown display; empty without any.
    QRectF screenFrame(std::uint32_t displayId) const;
    // The height of the screen at the desktop's origin, else the main screen's; 0 without.
    double mainScreenHeight() const;

    const std::vector<DisplayScreen>& displays() const { return m_displays; }
    const DisplayScreen* find(std::uint32_t displayId) const;

    // The device pixels (root-window coordinates) of `rect`, given in points relative to
    // the display's top-left corner, cut to the display. Edges go to the nearest pixel.
    static QRect devicePixels(const DisplayScreen& display, const QRectF& rect);

private:
    std::vector<DisplayScreen> m_displays;
    std::vector<ScreenSnapshot> m_screens;
    std::optional<ScreenSnapshot> m_main;
};

// The grab rectangle for a movie of `output` pixels: a grab at most a pixel larger on a
// side (rounding, an odd side made even) loses that pixel instead of being scaled.
QRect fitGrabToOutput(const QRect& grab, const QSize& output);

} // namespace vesk
