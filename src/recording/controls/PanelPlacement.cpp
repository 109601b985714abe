/*
 * Finds a top-left origin for a panel that keeps it off a given area, first on one screen and then
 * across several. placeOnScreen tries its candidate positions in a fixed order and returns the
 * first that fits, with a flag telling whether the area stays uncovered. placePanel reads that
 * flag to decide whether the other screens need to be tried.
 */
#include "recording/controls/PanelPlacement.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vesk::panel {
namespace {

constexpr double kCornerMargin = 24;
constexpr double kAreaGap = 12;

bool finite(const QRectF& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

bool usable(const QRectF& r) { return finite(r) && r.width() > 0 && r.height() > 0; }

// How far the area's centre is from a screen: 0 inside it.
double distanceToArea(const QRectF& screen, const QPointF& centre) {
    // Between the screen's left and right edges both differences are at most 0, so dx is 0. For a
    // screen from 0 to 100, a centre at 130 gives 30.
    const double dx = std::max({screen.left() - centre.x(), 0.0, centre.x() - screen.right()});
    const double dy = std::max({screen.top() - centre.y(), 0.0, centre.y() - screen.bottom()});
    return std::hypot(dx, dy);
}

} // namespace

std::optional<ScreenPlacement> placeOnScreen(const QRectF& v, const QSizeF& panel, const std::optional<QRectF>& area) {
    const double w = panel.width();
    const double h = panel.height();
    if (!usable(v) || !std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0)
        return std::nullopt;
    // On a screen from 0 to 1000, a panel 300 wide starts at 676. One too wide for the margin
    // starts no further left than the screen's edge.
    const double x0 = std::max(v.left(), v.right() - w - kCornerMargin);
    const double y0 = std::max(v.top(), v.bottom() - kCornerMargin - h);
    const QPointF corner(x0, y0);
    if (!area || !usable(*area) || !QRectF(corner, panel).intersects(*area))
        return ScreenPlacement{corner, true};
    const QRectF& a = *area;

    // Positions beside the area need to fit the screen but not keep the corner margin. With the
    // screen's bottom at 1000 and a height of 100, an area ending at 888 still fits.
    if (const double y = a.bottom() + kAreaGap; y + h <= v.bottom())
        return ScreenPlacement{{x0, y}, true};
    if (const double y = a.top() - kAreaGap - h; y >= v.top())
        return ScreenPlacement{{x0, y}, true};
    // For a screen from 0 to 1000, a height of 200 and an area centred at 950, the wanted 850 is
    // pulled back to 800.
    const double yc = std::max(v.top(), std::min(v.bottom() - h, a.center().y() - h / 2));
    if (const double x = a.right() + kAreaGap; x + w <= v.right())
        return ScreenPlacement{{x, yc}, true};
    if (const double x = a.left() - kAreaGap - w; x >= v.left())
        return ScreenPlacement{{x, yc}, true};
    return ScreenPlacement{corner, false};
}

std::optional<QPointF> placePanel(const std::vector<QRectF>& frames, std::size_t target, const QSizeF& panel,
                                  const std::optional<QRectF>& area) {
    if (target >= frames.size())
        return std::nullopt;
    const auto own = placeOnScreen(frames[target], panel, area);
    if (!own)
        return std::nullopt;
    if (own->clearOfArea)
        return own->origin;
    std::vector<std::size_t> others(frames.size());
    std::iota(others.begin(), others.end(), std::size_t(0));
    std::erase(others, target);
    // Reading the area is defined here: placeOnScreen clears the flag only after finding a usable
    // area.
    const QPointF centre = area->center();
    // The stable sort keeps screens at equal distance in their given order.
    std::stable_sort(others.begin(), others.end(), [&](std::size_t a, std::size_t b) {
        return distanceToArea(frames[a], centre) < distanceToArea(frames[b], centre);
    });
    for (const std::size_t i : others)
        if (const auto there = placeOnScreen(frames[i], panel, area); there && there->clearOfArea)
            return there->origin;
    return own->origin;
}

} // namespace vesk::panel
