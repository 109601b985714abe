/*
 * The choice follows Qt's platform plugin, not the desktop session, so a program running on xcb
 * under Wayland gets the X11 picker.
 */
#include "ui/ScreenColorSampler.h"

#include "platform/portal/PortalColorSampler.h"
#include "ui/ScreenColorPicker.h"

#include <QGuiApplication>

namespace vesk {

std::unique_ptr<ColorSampler> makeScreenColorSampler() {
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return std::make_unique<ScreenColorPicker>();
    return std::make_unique<PortalColorSampler>();
}

} // namespace vesk
