#pragma once

#include "capture/SelectionTypes.h"

#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>

namespace vesk {

class Defaults;

// The last area chosen per kind of selection and per display, under
// "capture.lastRegion.<kind>.<display>" as [x, y, width, height] with the y axis pointing
// up from the bottom of the main screen (the stored form the rest of the system shares);
// this class converts at that boundary to Qt's top-down coordinates.
//
// The entries are user-editable: anything but four finite numbers within ±1e6 is refused.
class LastRegionStore {
public:
    // `mainScreenHeight`: the height that flips between the two forms.
    LastRegionStore(Defaults& defaults, double mainScreenHeight);

    static QString key(LastRegionKind kind, std::uint32_t displayId);

    // Saves `rect` (global logical, top-down) unless it is smaller than 8 × 8; the old
    // entry then stays.
    void save(LastRegionKind kind, std::uint32_t displayId, const QRectF& rect);
    // The remembered area of a display in view coordinates of a screen at `screenFrame`,
    // cut to the screen; nothing when absent, unreadable, smaller than 8 × 8, or no longer
    // within 2 of the screen.
    std::optional<QRectF> restore(LastRegionKind kind, std::uint32_t displayId, const QRectF& screenFrame) const;
    // The stored rect itself, in global logical coordinates, when it is readable.
    std::optional<QRectF> stored(LastRegionKind kind, std::uint32_t displayId) const;

private:
    Defaults& m_defaults;
    double m_mainScreenHeight;
};

} // namespace vesk
