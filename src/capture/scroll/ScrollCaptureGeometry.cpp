#include "capture/scroll/ScrollCaptureGeometry.h"

#include "capture/CaptureGeometry.h"
#include "capture/OverlayGeometry.h"
#include "foundation/AppLogger.h"

#include <algorithm>
#include <array>
#include <functional>

namespace vesk::ScrollCaptureGeometry {
namespace {

using OverlayGeometry::grown;
using OverlayGeometry::integral;

double area(const QRectF& r) { return r.isNull() ? 0 : std::max(0.0, r.width()) * std::max(0.0, r.height()); }

// The windows an application draws its content in; the rest (the desktop, panels, menus,
// tool tips, notifications) never hold the page a user means to scroll.
bool isApplicationWindow(WindowType type) {
    switch (type) {
    case WindowType::normal:
    case WindowType::dialog:
    case WindowType::utility:
    case WindowType::toolbar:
    case WindowType::splash:
        return true;
    case WindowType::menu:
    case WindowType::dock:
    case WindowType::desktop:
    case WindowType::notification:
    case WindowType::other:
        return false;
    }
    return false;
}

struct Browser {
    const char* name;
    std::array<const char*, 2> classes; // WM_CLASS classes of its Linux builds
};

// Ten browsers, each with the class its Linux build gives its windows (some builds changed
// the class's spelling over the years, so a second one where that happened).
constexpr std::array<Browser, 10> kBrowsers{{
    {"Firefox", {"firefox", "Firefox"}},
    {"Firefox Nightly", {"Firefox Nightly", "firefox-nightly"}},
    {"Google Chrome", {"Google-chrome", nullptr}},
    {"Google Chrome (unstable channel)", {"Google-chrome-unstable", nullptr}},
    {"Microsoft Edge", {"Microsoft-edge", nullptr}},
    {"Microsoft Edge (dev channel)", {"Microsoft-edge-dev", nullptr}},
    {"Brave", {"Brave-browser", nullptr}},
    {"Opera", {"Opera", nullptr}},
    {"Chromium", {"Chromium", "Chromium-browser"}},
    {"GNOME Web", {"Epiphany", "org.gnome.Epiphany"}},
}};

// Bars of a browser: tabs, address bar and bookmarks.
constexpr double kBrowserTopShare = 0.13, kBrowserTopMin = 84, kBrowserTopMax = 136;
// A plain window: title bar and a tool bar, and thin borders at the sides.
constexpr double kPlainTopShare = 0.08, kPlainTopMin = 38, kPlainTopMax = 64;
constexpr double kPlainSideShare = 0.02, kPlainSideMax = 10;
constexpr double kMinimumWindowWidth = 140, kMinimumWindowHeight = 160;

constexpr double kPanelGap = 12;
constexpr double kPointerClearance = 8; // half the square kept free around the pointer
constexpr double kCaptureClearance = 8;

} // namespace

QRectF refineSelectionUsingContentArea(const QRectF& rect, const std::optional<QRectF>& scrollViewFrame) {
    if (!scrollViewFrame)
        return rect;
    const QRectF a = integral(*scrollViewFrame);
    const QRectF e = grown(rect.normalized(), kRefineTolerance);
    if (!e.contains(a) && area(e.intersected(a)) < kRefineMinInsideShare * area(a))
        return rect;
    const bool bigEnough = a.width() >= kMinimumContentSide && a.height() >= kMinimumContentSide;
    const bool grownLittle = a.width() <= rect.width() + kRefineMaxGrowth && a.height() <= rect.height() + kRefineMaxGrowth;
    if (!bigEnough || !grownLittle || a == integral(rect))
        return rect;
    AppLogger::log(QStringLiteral("[ScrollCapture] Refining the selection using the AX content area: ") +
                       CaptureGeometry::formatRect(rect) + QStringLiteral(" -> ") + CaptureGeometry::formatRect(a),
                   LogLevel::info);
    return a;
}

std::optional<std::int64_t> ownerPidOfWindow(const QPointF& point, const std::vector<Window>& frontToBack, std::int64_t ownPid) {
    for (const Window& w : frontToBack) {
        if (!w.onScreen || !isApplicationWindow(w.type) || !w.pid || *w.pid == ownPid || !w.frame.isValid())
            continue;
        if (OverlayGeometry::holds(w.frame, point))
            return w.pid;
    }
    return std::nullopt;
}

bool isBrowserClass(const QString& appClass) {
    for (const Browser& browser : kBrowsers)
        for (const char* cls : browser.classes)
            if (cls && appClass.compare(QLatin1String(cls), Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

std::optional<QRectF> contentArea(const Window& window) {
    const QRectF r = window.frame.normalized();
    if (!(r.width() >= kMinimumWindowWidth && r.height() >= kMinimumWindowHeight))
        return std::nullopt;
    double top = 0, side = 0;
    if (isBrowserClass(window.appClass)) {
        top = std::clamp(kBrowserTopShare * r.height(), kBrowserTopMin, kBrowserTopMax);
    } else {
        top = std::clamp(kPlainTopShare * r.height(), kPlainTopMin, kPlainTopMax);
        side = std::min(kPlainSideShare * r.width(), kPlainSideMax);
    }
    // The bars are at the top of the window; the bottom edge stays.
    const QRectF c = integral(QRectF(r.left() + side, r.top() + top, r.width() - 2 * side, r.height() - top));
    if (c.width() >= kMinimumContentSide && c.height() >= kMinimumContentSide && c.height() < r.height() - 8)
        return c;
    return std::nullopt;
}

QPointF controlPanelOrigin(const QSizeF& panelSize, const QRectF& captureRect, const QPointF& mouse,
                           const std::vector<Screen>& screens, std::size_t primary) {
    const QRectF r = captureRect.normalized();
    const QPointF c = r.center();
    const double w = panelSize.width(), h = panelSize.height();
    const double mx = mouse.x(), my = mouse.y();

    const Screen* screen = nullptr;
    for (const auto& test : std::array<std::function<bool(const Screen&)>, 3>{
             [&](const Screen& s) { return s.frame.contains(mouse); },
             [&](const Screen& s) { return s.frame.contains(c); },
             [&](const Screen& s) { return s.frame.intersects(r); }}) {
        for (const Screen& s : screens)
            if (!screen && test(s))
                screen = &s;
    }
    if (!screen && !screens.empty())
        screen = &screens[std::min(primary, screens.size() - 1)];
    const QRectF b = (screen ? screen->available : r).adjusted(kPanelGap, kPanelGap, -kPanelGap, -kPanelGap);

    // Larger than the work area: the far edge wins, as for a window that cannot fit.
    const auto clamp = [&](double x, double y) {
        return QPointF(std::min(std::max(x, b.left()), b.right() - w), std::min(std::max(y, b.top()), b.bottom() - h));
    };
    const QRectF pointerSquare(mx - kPointerClearance, my - kPointerClearance, 2 * kPointerClearance, 2 * kPointerClearance);
    std::vector<QRectF> candidates;
    for (const QPointF& p : {clamp(mx + kPanelGap, my + kPanelGap),          // below right
                             clamp(mx + kPanelGap, my - h - kPanelGap),      // above right
                             clamp(mx - w - kPanelGap, my + kPanelGap),      // below left
                             clamp(mx - w - kPanelGap, my - h - kPanelGap)}) // above left
    {
        const QRectF frame(p, panelSize);
        if (!frame.intersects(pointerSquare))
            candidates.push_back(frame);
    }
    if (candidates.empty())
        return clamp(b.right() - w, b.bottom() - h);
    const QRectF avoid = grown(r, kCaptureClearance);
    for (const QRectF& f : candidates)
        if (!f.intersects(avoid) && !f.contains(c))
            return f.topLeft();
    for (const QRectF& f : candidates)
        if (!f.contains(c))
            return f.topLeft();
    return candidates.front().topLeft();
}

} // namespace vesk::ScrollCaptureGeometry
