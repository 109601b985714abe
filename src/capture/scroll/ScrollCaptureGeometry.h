#pragma once

#include "platform/ScreenSource.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vesk::ScrollCaptureGeometry {

// All rectangles and points are Qt's global logical coordinates, y down: "top" is the edge
// at the top of the screen, "below" is further down.

// A window of the window list, its frame (with decorations) already in logical coordinates.
struct Window {
    std::uint32_t id = 0;
    std::optional<std::int64_t> pid;
    QString appClass; // the class half of WM_CLASS
    WindowType type = WindowType::normal;
    QRectF frame;
    bool onScreen = true; // mapped, not minimised, on the current desktop
};

// A screen: its whole frame and the part that panels and docks leave free.
struct Screen {
    QRectF frame;
    QRectF available;
};

// The minimum size of a scroll area that may replace a selection, and how far it may stick
// out of it.
inline constexpr double kMinimumContentSide = 120;
inline constexpr double kRefineTolerance = 8;
inline constexpr double kRefineMaxGrowth = 16;
inline constexpr double kRefineMinInsideShare = 0.88;
// How much of a selection's surroundings the accessibility search may look at.
inline constexpr double kScrollTargetSearchMargin = 12;

// The selection, or the scroll view of `scrollViewFrame` (what accessibility found under
// the selection's centre) when that lies inside the selection or nearly so; logs the
// replacement.
QRectF refineSelectionUsingContentArea(const QRectF& rect, const std::optional<QRectF>& scrollViewFrame);

// The process of the topmost application window at `point`, of `frontToBack`; windows of
// `ownPid`, without a process, off screen or of a desktop, dock, notification, menu or
// tooltip kind are passed over.
std::optional<std::int64_t> ownerPidOfWindow(const QPointF& point, const std::vector<Window>& frontToBack, std::int64_t ownPid);

// WM_CLASS classes of the browsers whose tab and tool bars are taller than a title bar.
bool isBrowserClass(const QString& appClass);

// The scrolling part of a chosen window: its frame without the bars at the top and thin
// side margins; nothing for a window too small to hold a usable one.
std::optional<QRectF> contentArea(const Window& window);

// Where the control panel of `panelSize` goes for a capture of `captureRect`: beside the
// pointer at `mouse`, on its screen's free area, clear of the pointer and, where it can be,
// of the captured area. `primary` is the index of the main screen in `screens`.
QPointF controlPanelOrigin(const QSizeF& panelSize, const QRectF& captureRect, const QPointF& mouse,
                           const std::vector<Screen>& screens, std::size_t primary = 0);

} // namespace vesk::ScrollCaptureGeometry
