/*
 * Copies the Qt screen layout into plain values and answers geometry questions about capture
 * displays from that copy. Only the snapshot step reads QScreen objects; the constructor pairs the
 * displays with the copied screens, and later queries look a display up by id in the paired list.
 * A display without a paired screen falls back to the main screen, then to a fixed value or an
 * empty frame.
 */
#include "recording/RecordingScreens.h"

#include "recording/values/RecordingGeometry.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace vesk {

RecordingScreens RecordingScreens::snapshot(const std::vector<DisplayInfo>& displays) {
    std::vector<ScreenSnapshot> screens;
    for (QScreen* s : QGuiApplication::screens())
        screens.push_back({s->name(), s->geometry(), s->devicePixelRatio()});
    std::optional<ScreenSnapshot> main;
    if (QScreen* primary = QGuiApplication::primaryScreen())
        main = ScreenSnapshot{primary->name(), primary->geometry(), primary->devicePixelRatio()};
    return RecordingScreens(displays, std::move(screens), std::move(main));
}

// m_displays is built from `screens` before that vector is moved into m_screens. Members are
// initialised in declaration order, so m_displays has to stay declared ahead of m_screens.
RecordingScreens::RecordingScreens(const std::vector<DisplayInfo>& displays, std::vector<ScreenSnapshot> screens,
                                   std::optional<ScreenSnapshot> mainScreen)
    : m_displays(CaptureGeometry::pairDisplays(displays, screens)), m_screens(std::move(screens)), m_main(std::move(mainScreen)) {}

const DisplayScreen* RecordingScreens::find(std::uint32_t displayId) const {
    for (const DisplayScreen& d : m_displays)
        if (d.display.id == displayId)
            return &d;
    return nullptr;
}

double RecordingScreens::backingScale(std::uint32_t displayId) const {
    // Zero, negative, infinite and NaN ratios become 1 (NaN fails the comparison with 0).
    const auto usable = [](double ratio) { return ratio > 0 && std::isfinite(ratio) ? ratio : 1.0; };
    const DisplayScreen* d = find(displayId);
    if (d && d->screen)
        return usable(d->screen->devicePixelRatio);
    if (m_main)
        return usable(m_main->devicePixelRatio);
    return 2;
}

double RecordingScreens::mainScreenHeight() const {
    for (const ScreenSnapshot& s : m_screens)
        if (s.geometry.topLeft() == QPoint(0, 0))
            return s.geometry.height();
    return m_main ? m_main->geometry.height() : 0.0;
}

QRectF RecordingScreens::screenFrame(std::uint32_t displayId) const {
    const DisplayScreen* d = find(displayId);
    QRectF frame;
    if (d && d->screen)
        frame = QRectF(d->screen->geometry);
    else if (m_main)
        frame = QRectF(m_main->geometry);
    else
        return QRectF();
    // The flip takes the height of the screen at the origin, not the frame's own, so that all
    // frames share one y-up space.
    return RecordingGeometry::flipVertically(frame, mainScreenHeight());
}

QRect RecordingScreens::devicePixels(const DisplayScreen& display, const QRectF& rect) {
    const double scale = display.scale() > 0 ? display.scale() : 1.0;
    const QPoint origin = display.display.geometry.topLeft();
    // Edges are rounded, not the size, so rectangles that touch in points still touch in pixels:
    // at scale 1.5, spans 1 to 2 and 2 to 3 become 2 to 3 and 3 to 5.
    const int left = static_cast<int>(std::lround(rect.left() * scale));
    const int top = static_cast<int>(std::lround(rect.top() * scale));
    const int right = static_cast<int>(std::lround(rect.right() * scale));
    const int bottom = static_cast<int>(std::lround(rect.bottom() * scale));
    return QRect(origin + QPoint(left, top), QSize(right - left, bottom - top)).intersected(display.display.geometry);
}

QRect fitGrabToOutput(const QRect& grab, const QSize& output) {
    QRect fitted = grab;
    // With an output 1280 wide, a grab of 1281 loses its rightmost column, while 1282 stays as it
    // is.
    if (grab.width() > output.width() && grab.width() - output.width() <= 1)
        fitted.setWidth(output.width());
    if (grab.height() > output.height() && grab.height() - output.height() <= 1)
        fitted.setHeight(output.height());
    return fitted;
}

} // namespace vesk
