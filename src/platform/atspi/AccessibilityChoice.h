#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace vesk::atspi {

// The choice rules of the accessibility searches, as pure functions of what the tree gave:
// which element of a list of candidates is the scroll target, which element of a parent
// chain is the snap area, which window a point belongs to, and whether a scroll bar stands
// at its end. Frames are in the overlay's global logical coordinates (top-left origin).
namespace AccessibilityChoice {

// One element considered by the scroll-target search.
struct Candidate {
    QString role;
    QRectF frame;
    bool hasScrollBar = false;
    // The frame grown by 1 on every side holds the point of the search.
    bool containsPoint = false;
};

// One element of the parent chain of the snap-area search, the element under the point first.
struct ChainElement {
    QString role;
    std::optional<QRectF> frame;
};

bool isContentRole(const QString& role);    // web area, text area, table, outline, list
bool isScrollableRole(const QString& role); // the content roles, scroll area, browser
bool isContainerRole(const QString& role);  // further roles the deep search keeps
bool isSnapRole(const QString& role);
// Web area 0, text area 1, table, outline and list 2, anything else 99 (lower is better).
int rolePriority(const QString& role);

// Width × height with negative sides counted as 0; 0 for an empty rect.
double area(const QRectF& rect);
// The smallest rect with whole-number edges that holds `rect`.
QRectF integral(const QRectF& rect);
// A rect with non-negative width and height covering the same area.
QRectF standardized(const QRectF& rect);
// Half-open containment, as the searches test points.
bool contains(const QRectF& rect, const QPointF& point);
// Whether two rects share some area.
bool meets(const QRectF& a, const QRectF& b);
QRectF grown(const QRectF& rect, double by);

// Whether `a` is a better content candidate than `b`: lower role priority, then the one
// holding the point, then for two web areas the larger, for anything else the smaller.
bool isBetterContentCandidate(const Candidate& a, const Candidate& b);
// The best candidate of a content role; equal candidates keep the earlier one.
std::optional<std::size_t> bestContentCandidate(const std::vector<Candidate>& candidates);
// The fallback: among the scrollable candidates and those with a scroll bar (never a window
// or the application), the one holding the point, then the one with a scroll bar, then
// the smaller one.
std::optional<std::size_t> bestScrollableCandidate(const std::vector<Candidate>& candidates);
// The content choice, else the fallback.
std::optional<std::size_t> chooseScrollTarget(const std::vector<Candidate>& candidates);

// Whether the vertical scroll bar stands at its end: its value within 0.3 % of the range
// (at least 0.0001) below the maximum. Nothing without a value; a missing minimum counts as
// 0 and a missing maximum as 1.
std::optional<bool> isScrolledToEnd(std::optional<double> value, std::optional<double> minimum,
                                    std::optional<double> maximum);

// The snap area of a parent chain: of the snap-role elements at least 56 × 36 whose frame
// grown by 2 holds the point and meets the window frame grown by 2, the one with the
// smallest area (a web area counting 0.4 times its area); equal scores keep the deeper.
std::optional<std::size_t> bestSnapArea(const std::vector<ChainElement>& chain, const QPointF& point,
                                        const QRectF& windowFrame);

// The window of a point among an application's windows (frames absent when unreadable):
// frames of at least 120 × 120 that meet `within` grown by 6 (with it) or hold the point
// (without it); the one holding the point first, then the larger area (within `within`
// grown by 6 when given); equal windows keep the earlier one.
std::optional<std::size_t> bestWindow(const std::vector<std::optional<QRectF>>& frames,
                                      const std::optional<QRectF>& within, const QPointF& point);

} // namespace AccessibilityChoice
} // namespace vesk::atspi
