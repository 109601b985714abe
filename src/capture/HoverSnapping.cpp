/*
 * Turns a pointer position into the region a click would take. resolveHoverTarget finds the window
 * under the pointer with windowAt, then tries the cached accessibility area, the side panels and
 * the content area guessed from the window's frame, in that order. Windows and cached areas come
 * in global coordinates while regions go out in view coordinates, so the screen's top-left corner
 * is added or subtracted in between. Nothing is kept between calls.
 */
#include "capture/HoverSnapping.h"

#include "capture/ApplicationNames.h"
#include "capture/OverlayGeometry.h"
#include "foundation/Localization.h"
#include "platform/atspi/AccessibleRoles.h"

#include <algorithm>

namespace vesk::HoverSnapping {
namespace {

using OverlayGeometry::holds;
using OverlayGeometry::integral;

constexpr double kMinimumWindowSide = 20;
constexpr double kInvisibleOpacity = 0.01;

// Roles whose areas offer a scroll capture.
bool isScrollableRole(const QString& role) {
    return role == atspi::kRoleWebArea || role == atspi::kRoleTextArea || role == atspi::kRoleTable
           || role == atspi::kRoleOutline || role == atspi::kRoleList || role == atspi::kRoleScrollArea;
}

QString contentTitle(const ShareableWindow& w, const Context& context) {
    QString name = applicationName(w, context);
    if (name.isEmpty())
        name = QStringLiteral("App");
    return localized("Content Area: %1").arg(name);
}

} // namespace

bool hasOwner(const ShareableWindow& w) { return w.info.pid.has_value() || !w.info.appClass.isEmpty(); }

bool isOwn(const ShareableWindow& w, const Context& context) {
    // Either test is enough: a window that reports no process id is still recognised by its window
    // id.
    return (w.info.pid && *w.info.pid == context.ownPid) || context.ownWindows.contains(w.info.id);
}

bool isBrowser(const ShareableWindow& w) { return ApplicationNames::isBrowserClass(w.info.appClass); }

QString applicationName(const ShareableWindow& w, const Context& context) {
    // A window known only by its process id has an owner but no name.
    if (!hasOwner(w) || w.info.appClass.isEmpty())
        return {};
    return context.names ? context.names->nameForClass(w.info.appClass) : w.info.appClass;
}

QString windowTitle(const ShareableWindow& w, const Context& context) {
    if (!w.info.title.isEmpty())
        return w.info.title;
    const QString app = applicationName(w, context);
    return app.isEmpty() ? localized("Window") : app;
}

QRectF viewRect(const ShareableWindow& w, const QRectF& screenFrame) { return w.frame.translated(-screenFrame.topLeft()); }

const ShareableWindow* windowAt(const std::vector<ShareableWindow>& windows, const QPointF& global, const Context& context) {
    // Front to back, as the picture was frozen.
    for (const ShareableWindow& w : windows) {
        if (!hasOwner(w) || isOwn(w, context))
            continue;
        // A window that reports no opacity counts as visible.
        if (w.info.opacity && *w.info.opacity <= kInvisibleOpacity)
            continue;
        // Small windows are passed over here: a 300 × 15 strip in front of an 800 × 600 window
        // gives the window behind it.
        if (w.frame.width() >= kMinimumWindowSide && w.frame.height() >= kMinimumWindowSide && holds(w.frame, global))
            return &w;
    }
    // Nothing qualified, so small, transparent and ownerless windows count now, still front to
    // back. The result points into `windows` and is valid only while that list is unchanged.
    for (const ShareableWindow& w : windows) {
        if (isOwn(w, context))
            continue;
        if (holds(w.frame, global))
            return &w;
    }
    return nullptr;
}

std::optional<SnapRegion> estimatedContentArea(const ShareableWindow& w, const Context& context) {
    const QRectF r = viewRect(w, context.screenFrame);
    if (r.width() < 140 || r.height() < 160)
        return std::nullopt;
    const bool browser = isBrowser(w);
    double top, left, right;
    // A browser window of 1200 × 800 at the view's origin gets top = 104 and left = 216, so its
    // page area is (216, 104, 984, 696). Another application's window of 800 × 600 gets top = 48
    // and 10 on both sides, so (10, 48, 780, 552).
    if (browser) {
        top = std::clamp(0.13 * r.height(), 84.0, 136.0);
        left = r.width() >= 1000 ? std::min(0.18 * r.width(), 260.0) : 0.0;
        right = 0;
    } else {
        top = std::clamp(0.08 * r.height(), 38.0, 64.0);
        left = right = std::min(0.02 * r.width(), 10.0);
    }
    // The top inset is the title bar and the toolbars, at the top of the window.
    const QRectF c = integral(QRectF(r.left() + left, r.top() + top, r.width() - left - right, r.height() - top));
    // The insets can leave too little of a window that passed the first size check: a browser
    // window 160 high loses 84 at the top and keeps only 76.
    if (c.width() < 120 || c.height() < 120 || c.height() >= r.height() - 8)
        return std::nullopt;
    return SnapRegion{c, browser ? localized("Page Area") : contentTitle(w, context), true};
}

std::vector<SnapRegion> sidePanelCandidates(const QRectF& c, const ShareableWindow& w, const Context& context) {
    std::vector<SnapRegion> out;
    if (c.width() < 620 || c.height() < 180)
        return out;
    // A content area 984 wide gives panels of about 236. The upper limit of 280 keeps the two from
    // overlapping even at the smallest accepted width of 620.
    const double pw = std::clamp(0.24 * c.width(), 160.0, 280.0);
    for (const QRectF& panel : {QRectF(c.left(), c.top(), pw, c.height()), QRectF(c.right() - pw, c.top(), pw, c.height())}) {
        const QRectF p = integral(panel);
        if (p.width() >= 120 && p.height() >= 120)
            out.push_back({p, contentTitle(w, context), false});
    }
    return out;
}

std::vector<SnapRegion> snapCandidates(const ShareableWindow& w, const Context& context) {
    if (context.intent == SnapIntent::window)
        return {};
    const std::optional<SnapRegion> c = estimatedContentArea(w, context);
    if (!c)
        return {};
    if (context.intent == SnapIntent::scroll)
        return {*c};
    // The panels must come before the content area that contains them, because resolveHoverTarget
    // takes the first candidate under the pointer.
    std::vector<SnapRegion> out = sidePanelCandidates(c->rect, w, context);
    out.push_back(*c);
    return out;
}

std::optional<SnapRegion> cachedAccessibilityArea(const ShareableWindow& w, const QPointF& p,
                                                  const std::optional<atspi::AccessibilitySnapArea>& cached,
                                                  std::optional<std::uint32_t> cachedWindow, const Context& context) {
    // An unset cachedWindow differs from every id, so a cached area without a window is refused
    // too.
    if (!hasOwner(w) || !cached || cachedWindow != w.info.id)
        return std::nullopt;
    const QRectF a = integral(cached->frame.translated(-context.screenFrame.topLeft()));
    // The area is grown by 1 for the hit test only, which tolerates a pointer just outside its
    // edge; the returned region keeps its real size.
    if (!holds(OverlayGeometry::grown(a, 1), p) || a.width() < 56 || a.height() < 36)
        return std::nullopt;
    const bool browser = isBrowser(w);
    const QString title = browser && cached->role == atspi::kRoleWebArea ? localized("Page Area") : contentTitle(w, context);
    const bool scrollable = cached->hasVerticalScrollBar || browser || isScrollableRole(cached->role);
    return SnapRegion{a, title, scrollable};
}

std::optional<SnapRegion> resolveHoverTarget(const std::vector<ShareableWindow>& windows, const QPointF& p,
                                             const std::optional<atspi::AccessibilitySnapArea>& cached,
                                             std::optional<std::uint32_t> cachedWindow, const Context& context) {
    const ShareableWindow* w = windowAt(windows, p + context.screenFrame.topLeft(), context);
    if (!w || context.intent == SnapIntent::window)
        return std::nullopt;
    if (auto area = cachedAccessibilityArea(*w, p, cached, cachedWindow, context))
        return area;
    // The pointer need not be inside the area here: over the title bar, a scroll capture still
    // offers the content below it.
    if (context.intent == SnapIntent::scroll)
        return estimatedContentArea(*w, context);
    for (const SnapRegion& candidate : snapCandidates(*w, context))
        if (holds(candidate.rect, p))
            return candidate;
    if (context.intent == SnapIntent::area) {
        // Only x is compared, so a pointer above the content still selects it. In the 1200 × 800
        // browser example, (500, 20) gives the page area, while (100, 20) lies left of 216 and
        // gives nothing.
        if (auto c = estimatedContentArea(*w, context); c && p.x() >= c->rect.left() && p.x() <= c->rect.right())
            return c;
    }
    return std::nullopt;
}

const ShareableWindow* preferredWindow(const std::vector<ShareableWindow>& windows, const QString& appClass) {
    // An empty class would otherwise match the first window that reports none.
    if (appClass.isEmpty())
        return nullptr;
    auto it = std::find_if(windows.begin(), windows.end(),
                           [&](const ShareableWindow& w) { return w.info.appClass.compare(appClass, Qt::CaseInsensitive) == 0; });
    return it == windows.end() ? nullptr : &*it;
}

} // namespace vesk::HoverSnapping
