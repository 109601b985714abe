#pragma once

#include "platform/ColorSampler.h"

#include <vector>

class QWidget;

namespace vesk {

// The colour sampler of X11 sessions: it grabs every screen, covers each with a frameless
// full-screen window showing that grab under a crosshair, and reports the pixel the user
// clicks. Escape, a right click or closing a window cancels. Pixels are taken as sRGB.
// GUI thread only.
class ScreenColorPicker : public ColorSampler {
public:
    // objectName of the picker windows, for tests that wait for them.
    static constexpr const char* kWindowName = "vesk-screen-color-picker";

    ScreenColorPicker();
    ~ScreenColorPicker() override;

    void pick(Completion done) override;

private:
    void finish(std::optional<SRGBColor> color);

    std::vector<QWidget*> m_windows;
    Completion m_done;
};

} // namespace vesk
