#pragma once

#include "platform/atspi/AtspiClient.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace vesk::atspi {

// A content area under the pointer inside a window: a web page, a text area, a table, a
// scroll area and the like. Frame in global logical coordinates, whole numbers.
struct AccessibilitySnapArea {
    QRectF frame;
    QString role;
    // The snap-area search never looks for one, so this stays false there.
    bool hasVerticalScrollBar = false;

    bool operator==(const AccessibilitySnapArea&) const = default;
};

// The element a scroll capture scrolls, with the vertical scroll bar it watches.
struct AccessibilityScrollTarget {
    AccessibleRef element;
    QRectF frame;
    std::optional<AccessibleRef> verticalScrollBar;
    std::optional<std::int64_t> pid;
};

// What the X server says of a window of another application, in the overlay's global
// logical coordinates. Its accessible tree is found through the process.
struct AccessibleWindowHint {
    std::int64_t pid = 0;
    QString title;
    QRectF frame;       // with decorations
    QRectF clientFrame; // without
};

// From an application's accessible screen coordinates to ours. Toolkits disagree on what
// "screen" means under scaling (physical pixels, their own logical pixels), so each window
// is calibrated: its accessible frame is laid onto its client area as the X server has it.
class CoordinateMapping {
public:
    CoordinateMapping() = default;
    // The mapping that lays `theirs` onto `ours`; the identity when the two disagree too much
    // in shape to be the same window at some scale.
    static CoordinateMapping between(const QRectF& theirs, const QRectF& ours);

    QRectF toOurs(const QRectF& theirs) const;
    QPointF toOurs(const QPointF& theirs) const;
    QPointF toTheirs(const QPointF& ours) const;
    bool isIdentity() const { return m_scaleX == 1 && m_scaleY == 1 && m_theirs == m_ours; }

private:
    double m_scaleX = 1, m_scaleY = 1;
    QPointF m_theirs, m_ours;
};

// The two searches of other applications' accessibility trees. Synchronous: run them on the
// accessibility thread (AccessibilityScanQueue), never on the GUI thread. Each gives nothing
// when accessibility is off, the application is not on the accessibility bus, or the
// deadline passes before the search is complete.
class AccessibilityScrollLocator {
public:
    explicit AccessibilityScrollLocator(AtspiClient& client) : m_client(client) {}

    // The snap area under `point` inside `window` of the process `pid`.
    std::optional<AccessibilitySnapArea> locateSnapArea(std::int64_t pid, const QPointF& point,
                                                        const AccessibleWindowHint& window, const Deadline& deadline);

    // The element under `point` that scrolls, in the application `pid` (without one: the
    // application of the front-most window of `windows` under the point); with `within`,
    // only elements meeting that rect count. `windows` run front to back.
    std::optional<AccessibilityScrollTarget> locateScrollTarget(const QPointF& point, std::optional<std::int64_t> pid,
                                                                const std::optional<QRectF>& within,
                                                                const std::vector<AccessibleWindowHint>& windows,
                                                                const Deadline& deadline);

    // Whether the target's vertical scroll bar stands at its end; nothing without a bar or a
    // readable value.
    std::optional<bool> isScrolledToEnd(const AccessibilityScrollTarget& target, const Deadline& deadline);

private:
    struct Element {
        AccessibleRef ref;
        QString role; // empty: none could be read
        std::uint32_t atspiRole = 0;
        std::optional<QRectF> frame;
    };
    struct Window {
        AccessibleRef root;
        AccessibleRef window;
        CoordinateMapping mapping;
        std::vector<Element> allWindows;
    };

    std::optional<Window> windowOf(std::int64_t pid, const AccessibleWindowHint& hint, const QPointF& point);
    std::optional<Window> findWindow(std::int64_t pid, const AccessibleWindowHint& hint, const QPointF& point);
    Element describe(const AccessibleRef& ref, const CoordinateMapping& mapping);
    std::vector<AccessibleRef> chainAt(const Window& window, const QPointF& point);
    std::optional<AccessibleRef> findVerticalScrollBar(const AccessibleRef& element, int budget, const CoordinateMapping& mapping);
    bool beginSearch(const Deadline& deadline);

    AtspiClient& m_client;
    // The last window found, for the searches that follow while the pointer stays over it:
    // finding it costs a handful of calls, and hovering asks again for every 8-point cell.
    struct CachedWindow {
        std::int64_t pid = 0;
        QRectF clientFrame;
        QString title;
        std::chrono::steady_clock::time_point found;
        Window window;
    };
    std::optional<CachedWindow> m_lastWindow;
};

} // namespace vesk::atspi
