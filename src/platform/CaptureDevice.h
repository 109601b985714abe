#pragma once

#include <QString>

#include <vector>

namespace vesk {

// A microphone or camera as the recording panel lists it. The id is opaque: it is kept
// in the settings and compared by exact match against the current list, never taken
// apart or joined to a path.
struct CaptureDevice {
    QString id;
    QString title;
    // The device recorded when none is chosen.
    bool isDefault = false;

    bool operator==(const CaptureDevice&) const = default;
};

using CaptureDeviceList = std::vector<CaptureDevice>;

} // namespace vesk
