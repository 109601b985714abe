#pragma once

#include "foundation/RawValueTable.h"

#include <QRectF>
#include <QString>

#include <optional>

namespace vesk {

// Which snap targets hovering offers on the selection overlay.
enum class SnapIntent { capture, area, window, scroll };

// The eight handles of an adjusted rect, then the inside (a move). Visual positions: top is
// the edge at the top of the screen.
enum class HandlePos { topLeft, top, topRight, left, right, bottomLeft, bottom, bottomRight, inside };

// A content area that a click would take: a part of a window, with its label.
struct SnapRegion {
    QRectF rect; // view coordinates
    QString title;
    bool isScrollable = false;

    bool operator==(const SnapRegion&) const = default;
};

// Which remembered last area a selection restores and saves.
enum class LastRegionKind { area, record, scroll };

inline constexpr RawValueTable<LastRegionKind, 3> kLastRegionKinds{{{
    {LastRegionKind::area, "area"},
    {LastRegionKind::record, "record"},
    {LastRegionKind::scroll, "scroll"},
}}};

namespace LastRegionKinds {
inline QString toRaw(LastRegionKind kind) { return kLastRegionKinds.toRaw(kind); }
inline std::optional<LastRegionKind> fromRaw(QStringView raw) { return kLastRegionKinds.fromRaw(raw); }
} // namespace LastRegionKinds

} // namespace vesk
