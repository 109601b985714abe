#pragma once

#include "platform/ScreenSource.h"

#include <QByteArrayView>

namespace vesk::x11 {

class XcbConnection;

// The monitors of the X screen: RandR 1.5 monitors when the server has them, else the
// active CRTCs (RandR 1.2), else the whole root window as one display. The primary
// display comes first, the others follow from left to right.
Result<std::vector<DisplayInfo>> queryDisplays(XcbConnection& conn);

// Device pixels per logical pixel from the Xft.dpi resource (dpi / 96, fractions kept);
// 1 when the resource is absent or unreadable.
double xftScale(XcbConnection& conn);
// The same, from the text of the RESOURCE_MANAGER property.
double xftScaleFromResources(QByteArrayView resources);

} // namespace vesk::x11
