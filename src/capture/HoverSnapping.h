#pragma once

#include "capture/ScreenCaptureSvc.h"
#include "capture/SelectionTypes.h"
#include "platform/atspi/AccessibilityScrollLocator.h"

#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace vesk {

class ApplicationNames;

// The rules by which the selection overlay decides what a click would take: the window
// under the pointer (from the window list frozen with the picture), a content area estimated
// from its frame, side panels inside it, or a content area that the accessibility search
// found. Pure functions of their arguments; view points are relative to the screen's
// top-left corner, global points are Qt's logical desktop coordinates.
namespace HoverSnapping {

struct Context {
    QRectF screenFrame;
    SnapIntent intent = SnapIntent::capture;
    // This process: its windows never light up.
    std::int64_t ownPid = 0;
    std::set<std::uint32_t> ownWindows;
    const ApplicationNames* names = nullptr;
};

// A window has an owning application when it names its process or its class.
bool hasOwner(const ShareableWindow& w);
bool isOwn(const ShareableWindow& w, const Context& context);
bool isBrowser(const ShareableWindow& w);
// The owning application's name; empty without an owning application.
QString applicationName(const ShareableWindow& w, const Context& context);
// The window's title, else its application's name, else "Window".
QString windowTitle(const ShareableWindow& w, const Context& context);
QRectF viewRect(const ShareableWindow& w, const QRectF& screenFrame);

// The front-most window under a global point: other applications' windows of at least
// 20 × 20 that are not (nearly) transparent; failing that, the first window whose frame
// holds the point, of any opacity, that is not ours.
const ShareableWindow* windowAt(const std::vector<ShareableWindow>& windows, const QPointF& global, const Context& context);

// The content area of a window guessed from its frame: insets for title bars and toolbars,
// larger ones for browsers. Nothing for windows too small to have one.
std::optional<SnapRegion> estimatedContentArea(const ShareableWindow& w, const Context& context);
// Left and right panels inside a wide content area.
std::vector<SnapRegion> sidePanelCandidates(const QRectF& content, const ShareableWindow& w, const Context& context);
// The side panels, then the content area; only the content area for scroll captures; none
// for window intent.
std::vector<SnapRegion> snapCandidates(const ShareableWindow& w, const Context& context);

// The cached accessibility area as a region, when it belongs to `w` and is under `p`.
std::optional<SnapRegion> cachedAccessibilityArea(const ShareableWindow& w, const QPointF& p,
                                                  const std::optional<atspi::AccessibilitySnapArea>& cached,
                                                  std::optional<std::uint32_t> cachedWindow, const Context& context);

// What hovering offers at a view point before falling back to a whole window.
std::optional<SnapRegion> resolveHoverTarget(const std::vector<ShareableWindow>& windows, const QPointF& p,
                                             const std::optional<atspi::AccessibilitySnapArea>& cached,
                                             std::optional<std::uint32_t> cachedWindow, const Context& context);

// The window of the preferred application (its class, compared without case).
const ShareableWindow* preferredWindow(const std::vector<ShareableWindow>& windows, const QString& appClass);

} // namespace HoverSnapping
} // namespace vesk
