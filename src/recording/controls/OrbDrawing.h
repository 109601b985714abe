#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSize>

namespace vesk {

// The glossy round buttons of the recording panel, drawn in code: the start button and
// the orbs of the mini bar.
enum class OrbStyle { pauseOrange, resumeGreen, stopRed };

struct OrbLook {
    QColor top, middle, bottom;
    QColor glowStart, glowEnd; // the glow at 0.62 and at the bottom
    double inset = 2, pressedInset = 4;
    double pressedOffset = 1;
    double minimumSize = 6;
    double shadowOffset[3] = {0.5, 2.0, 1.5}; // pressed, hovering, normal
    double shadowBlur[3] = {1, 3, 2.5};
    double strokeWidth = 0.6;
    bool lightensTopGreenBlueOnly = false; // the start button's hover
    bool hasGlyph = true;
    OrbStyle style = OrbStyle::pauseOrange;

    static OrbLook startButton();
    static OrbLook orb(OrbStyle style);
};

struct OrbState {
    bool enabled = true;
    bool hovering = false;
    bool pressed = false;
};

// The orb for a button of `size` logical pixels at device-pixel ratio `dpr`, on a
// transparent image. Disabled, the whole drawing — shadow, highlight and stroke included —
// shows at 0.4 of its opacity. Too small an orb draws nothing.
QImage renderOrb(const OrbLook& look, const OrbState& state, QSize size, qreal dpr);

// The orb's rectangle inside a button of `size`, y-down: inset, and moved down while
// pressed. Public so that the glyph and shadow positions can be checked against it.
QRectF orbRect(const OrbLook& look, bool pressed, QSizeF size);

} // namespace vesk
