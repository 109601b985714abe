/*
 * Ranks accessibility elements that others have already read, and answers with an index into the
 * caller's list, or nothing when no entry passes. Each chooser makes one pass over its list: it
 * filters by role, size or position, then keeps the best so far by a strict comparison, so a tie
 * leaves the earlier entry in place. chooseScrollTarget tries the content roles first and falls
 * back to scrollable elements. The functions share no changing state, only constant role sets, so
 * they need no order of calls.
 */
#include "platform/atspi/AccessibilityChoice.h"

#include "platform/atspi/AccessibleRoles.h"

#include <QSet>

#include <cmath>
#include <limits>

namespace vesk::atspi::AccessibilityChoice {
namespace {

// The set is built on the first call and kept. These are the same five roles that rolePriority
// ranks below 99, so a role added here needs a rank there too, or it loses to the others.
const QSet<QString>& contentRoles() {
    static const QSet<QString> roles{kRoleWebArea, kRoleTextArea, kRoleTable, kRoleOutline, kRoleList};
    return roles;
}

const QSet<QString>& scrollableRoles() {
    static const QSet<QString> roles{kRoleScrollArea, kRoleWebArea, kRoleTextArea, kRoleTable,
                                     kRoleOutline,    kRoleList,    QStringLiteral("AXBrowser")};
    return roles;
}

// Being in this set does not make an element a scroll target: bestScrollableCandidate takes a role
// that is not scrollable only when a scroll bar was found for it.
const QSet<QString>& containerRoles() {
    static const QSet<QString> roles{
        kRoleScrollArea,          QStringLiteral("AXSplitGroup"), QStringLiteral("AXGroup"),
        QStringLiteral("AXToolbar"), QStringLiteral("AXTabGroup"), kRoleTable,
        kRoleOutline,             kRoleList,                      QStringLiteral("AXBrowser"),
        QStringLiteral("AXGrid"), QStringLiteral("AXLayoutArea"), kRoleTextArea,
        kRoleWebArea,             QStringLiteral("AXCollection"), QStringLiteral("AXLayoutItem"),
        QStringLiteral("AXPageGroup"), QStringLiteral("AXRow"),   QStringLiteral("AXColumn"),
        QStringLiteral("AXCell")};
    return roles;
}

const QSet<QString>& snapRoles() {
    static const QSet<QString> roles{
        kRoleScrollArea, QStringLiteral("AXSplitGroup"), QStringLiteral("AXGroup"), QStringLiteral("AXTabGroup"),
        kRoleTable,      kRoleOutline,                   kRoleList,                 QStringLiteral("AXLayoutArea"),
        kRoleTextArea,   kRoleWebArea,                   QStringLiteral("AXLayoutItem"), QStringLiteral("AXPageGroup")};
    return roles;
}

constexpr double kMinimumSnapWidth = 56;
constexpr double kMinimumSnapHeight = 36;
constexpr double kMinimumWindowSide = 120;
// A web page is usually the largest element of a browser window; counting it smaller lets
// a large part inside it (a group, a text area) still win.
constexpr double kWebAreaDiscount = 0.4;

} // namespace

QRectF grown(const QRectF& r, double by) { return r.adjusted(-by, -by, by, by); }

// The comparisons are strict, so rects that only touch do not meet: 0 to 10 and 10 to 20 share the
// edge 10 and give false.
bool meets(const QRectF& a, const QRectF& b) {
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

bool isContentRole(const QString& role) { return contentRoles().contains(role); }
bool isScrollableRole(const QString& role) { return scrollableRoles().contains(role); }
bool isContainerRole(const QString& role) { return containerRoles().contains(role); }
bool isSnapRole(const QString& role) { return snapRoles().contains(role); }

int rolePriority(const QString& role) {
    if (role == kRoleWebArea)
        return 0;
    if (role == kRoleTextArea)
        return 1;
    if (role == kRoleTable || role == kRoleOutline || role == kRoleList)
        return 2;
    return 99;
}

// Each side is clamped before multiplying, since two negative sides would otherwise make a
// positive area: -3 by -4 gives 0, not 12.
double area(const QRectF& rect) {
    if (rect.isNull())
        return 0;
    return std::max(0.0, rect.width()) * std::max(0.0, rect.height());
}

// The edges are rounded outwards, not the width. A left edge of 10.9 with width 5.2 ends at 16.1,
// so the result runs from 10 to 17; rounding the width up to 6 would stop at 16 and cut the end
// off.
QRectF integral(const QRectF& rect) {
    const QRectF r = standardized(rect);
    const double left = std::floor(r.left()), top = std::floor(r.top());
    return QRectF(left, top, std::ceil(r.right()) - left, std::ceil(r.bottom()) - top);
}

QRectF standardized(const QRectF& rect) { return rect.normalized(); }

// Unlike QRectF::contains, the right and bottom edges are outside, so with neighbours 0 to 10 and
// 10 to 20 the point 10 belongs to the second alone.
bool contains(const QRectF& rect, const QPointF& point) {
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() && point.y() < rect.bottom();
}

// Gives false both ways for equal candidates; bestContentCandidate relies on this to keep the
// earlier one.
bool isBetterContentCandidate(const Candidate& a, const Candidate& b) {
    const int pa = rolePriority(a.role), pb = rolePriority(b.role);
    if (pa != pb)
        return pa < pb;
    if (a.containsPoint != b.containsPoint)
        return a.containsPoint;
    // Nested web areas: the outermost page; nested lists and texts: the innermost.
    if (a.role == kRoleWebArea && b.role == kRoleWebArea)
        return area(a.frame) > area(b.frame);
    return area(a.frame) < area(b.frame);
}

std::optional<std::size_t> bestContentCandidate(const std::vector<Candidate>& candidates) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!isContentRole(candidates[i].role))
            continue;
        if (!best || isBetterContentCandidate(candidates[i], candidates[*best]))
            best = i;
    }
    return best;
}

std::optional<std::size_t> bestScrollableCandidate(const std::vector<Candidate>& candidates) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Candidate& c = candidates[i];
        if (c.role == kRoleWindow || c.role == kRoleApplication)
            continue;
        if (!isScrollableRole(c.role) && !c.hasScrollBar)
            continue;
        if (!best) {
            best = i;
            continue;
        }
        const Candidate& b = candidates[*best];
        // Each test settles the matter as soon as the two differ, so a later one cannot overturn
        // it: an element holding the point without a scroll bar beats one with a scroll bar
        // elsewhere.
        if (c.containsPoint != b.containsPoint) {
            if (c.containsPoint)
                best = i;
            continue;
        }
        if (c.hasScrollBar != b.hasScrollBar) {
            if (c.hasScrollBar)
                best = i;
            continue;
        }
        if (area(c.frame) < area(b.frame))
            best = i;
    }
    return best;
}

// Any content candidate wins over the fallback, even one that does not hold the point or has no
// scroll bar.
std::optional<std::size_t> chooseScrollTarget(const std::vector<Candidate>& candidates) {
    if (auto content = bestContentCandidate(candidates))
        return content;
    return bestScrollableCandidate(candidates);
}

std::optional<bool> isScrolledToEnd(std::optional<double> value, std::optional<double> minimum,
                                    std::optional<double> maximum) {
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    const double lo = minimum && std::isfinite(*minimum) ? *minimum : 0.0;
    const double hi = maximum && std::isfinite(*maximum) ? *maximum : 1.0;
    const double range = hi - lo;
    // For 0 to 1000 the tolerance is 3, so 997 already counts as the end. An empty or reversed
    // range uses 0.0001, so a bar with value, minimum and maximum all 0 stands at its end.
    const double tolerance = range <= 0.0001 ? 0.0001 : std::max(0.0001, 0.003 * range);
    return *value >= hi - tolerance;
}

std::optional<std::size_t> bestSnapArea(const std::vector<ChainElement>& chain, const QPointF& point,
                                        const QRectF& windowFrame) {
    const QRectF window = grown(standardized(windowFrame), 2);
    double bestScore = std::numeric_limits<double>::max();
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const ChainElement& e = chain[i];
        if (!e.frame || !isSnapRole(e.role))
            continue;
        const QRectF f = standardized(*e.frame);
        // The size is tested before the frame is grown, so the margin of 2 cannot lift a small
        // element over the limit.
        if (f.width() < kMinimumSnapWidth || f.height() < kMinimumSnapHeight)
            continue;
        if (!contains(grown(f, 2), point) || !meets(f, window))
            continue;
        // The lowest score wins. A web area of 1000 by 800 scores 320000, so a group of 600 by 500
        // (300000) inside it is chosen and one of 700 by 500 (350000) is not.
        double score = f.width() * f.height();
        if (e.role == kRoleWebArea)
            score *= kWebAreaDiscount;
        // Strictly smaller: of equal scores the deeper element, met first, stays.
        if (score < bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

std::optional<std::size_t> bestWindow(const std::vector<std::optional<QRectF>>& frames,
                                      const std::optional<QRectF>& within, const QPointF& point) {
    const std::optional<QRectF> widened = within ? std::optional<QRectF>(grown(standardized(*within), 6)) : std::nullopt;
    std::optional<std::size_t> best;
    bool bestHolds = false;
    double bestArea = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (!frames[i])
            continue;
        const QRectF f = standardized(*frames[i]);
        if (f.width() < kMinimumWindowSide || f.height() < kMinimumWindowSide)
            continue;
        const bool holds = contains(f, point);
        if (widened ? !meets(f, *widened) : !holds)
            continue;
        // With `within`, only the overlap counts, so a huge window that barely reaches into it
        // loses to a smaller one that fills it.
        const double a = widened ? area(f.intersected(*widened)) : area(f);
        // Holding the point outranks area: once a window that holds it is kept, a larger one that
        // does not cannot replace it. Without `within`, every window that gets here holds the
        // point, and area alone decides.
        if (!best || (holds && !bestHolds) || (holds == bestHolds && a > bestArea)) {
            best = i;
            bestHolds = holds;
            bestArea = a;
        }
    }
    return best;
}

} // namespace vesk::atspi::AccessibilityChoice
