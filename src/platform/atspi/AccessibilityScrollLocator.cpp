/*
 * Finds the snap area or the scroll target at a point by asking an application's accessibility
 * tree. A search sets the deadline on the client, finds the accessible window that matches the X
 * window, and maps between the two coordinate systems. It then descends to the element under the
 * point and climbs its parents, describes each one, and leaves the choice to AccessibilityChoice.
 * The scroll search goes on through the whole window when that chain holds no content element. The
 * locator remembers the last window briefly, and a search that runs past its deadline gives
 * nothing.
 */
#include "platform/atspi/AccessibilityScrollLocator.h"

#include "platform/atspi/AccessibilityChoice.h"
#include "platform/atspi/AccessibleRoles.h"

#include <QSet>

#include <functional>

#include <cmath>

namespace vesk::atspi {
namespace {

namespace Choice = AccessibilityChoice;

constexpr int kChainLength = 16;
// Toolkits answer a hit test with a direct child (GTK) or the deepest element (Qt); going
// down until nothing deeper answers gives the same in both.
constexpr int kHitDepth = 32;
constexpr int kScrollBarBudget = 80;
constexpr int kDeepSearchBudget = 1400;
constexpr double kMinimumTargetSide = 80;
// How long a window found for one search serves the next ones at the same place.
constexpr auto kWindowReuse = std::chrono::seconds(2);

bool largeEnough(const QRectF& f) { return f.width() >= kMinimumTargetSide && f.height() >= kMinimumTargetSide; }

} // namespace

// Returns the default mapping when the rects cannot belong to the same window. For theirs 800 by
// 600 at (0, 0) and ours 1600 by 1200 at (100, 50), both scales are 2 and their point (10, 20)
// becomes (120, 90).
CoordinateMapping CoordinateMapping::between(const QRectF& theirs, const QRectF& ours) {
    CoordinateMapping m;
    if (theirs.width() <= 0 || theirs.height() <= 0 || ours.width() <= 0 || ours.height() <= 0)
        return m;
    // The two scales may differ by about a tenth. Theirs at 800 by 600 against ours at 1600 by
    // 1300 gives 2 and 2.17, a ratio of 0.92, which passes; 1600 by 1400 gives 0.86 and is
    // refused.
    const double sx = ours.width() / theirs.width();
    const double sy = ours.height() / theirs.height();
    // The same window at another scale keeps its shape; anything else is not this window.
    if (sx < 0.2 || sx > 5 || sy < 0.2 || sy > 5 || std::abs(sx / sy - 1) > 0.1)
        return m;
    m.m_scaleX = sx;
    m.m_scaleY = sy;
    m.m_theirs = theirs.topLeft();
    m.m_ours = ours.topLeft();
    return m;
}

QPointF CoordinateMapping::toOurs(const QPointF& p) const {
    return m_ours + QPointF((p.x() - m_theirs.x()) * m_scaleX, (p.y() - m_theirs.y()) * m_scaleY);
}

QRectF CoordinateMapping::toOurs(const QRectF& r) const {
    return QRectF(toOurs(r.topLeft()), QSizeF(r.width() * m_scaleX, r.height() * m_scaleY));
}

QPointF CoordinateMapping::toTheirs(const QPointF& p) const {
    return m_theirs + QPointF((p.x() - m_ours.x()) / m_scaleX, (p.y() - m_ours.y()) / m_scaleY);
}

// The deadline is set first, so that it covers the trust question as well.
bool AccessibilityScrollLocator::beginSearch(const Deadline& deadline) {
    m_client.setDeadline(deadline);
    return m_client.isTrusted();
}

// A failed read leaves the role empty or the frame absent instead of failing the whole element, so
// callers must check both. States are read only for roles whose name depends on them, which spares
// a call for the rest.
AccessibilityScrollLocator::Element AccessibilityScrollLocator::describe(const AccessibleRef& ref,
                                                                          const CoordinateMapping& mapping) {
    Element e;
    e.ref = ref;
    if (auto role = m_client.role(ref)) {
        e.atspiRole = *role;
        const std::uint64_t states = roleNeedsStates(*role) ? m_client.states(ref).value_or(0) : 0;
        e.role = roleName(*role, states);
    }
    if (auto extents = m_client.extents(ref))
        e.frame = mapping.toOurs(QRectF(*extents));
    return e;
}

std::optional<AccessibilityScrollLocator::Window>
AccessibilityScrollLocator::windowOf(std::int64_t pid, const AccessibleWindowHint& hint, const QPointF& point) {
    const auto now = std::chrono::steady_clock::now();
    // The point is not compared, so moving within a window still reuses it. A hint without a
    // client frame is never served from here, because its window was picked by the point.
    if (m_lastWindow && m_lastWindow->pid == pid && m_lastWindow->clientFrame == hint.clientFrame
        && m_lastWindow->title == hint.title && now - m_lastWindow->found < kWindowReuse && !hint.clientFrame.isEmpty())
        return m_lastWindow->window;
    m_lastWindow.reset();
    std::optional<Window> found = findWindow(pid, hint, point);
    // A window found as time ran out is not kept, since its data may be incomplete and would spoil
    // the next searches.
    if (found && !m_client.deadlineHit())
        m_lastWindow = CachedWindow{pid, hint.clientFrame, hint.title, now, *found};
    return found;
}

std::optional<AccessibilityScrollLocator::Window>
AccessibilityScrollLocator::findWindow(std::int64_t pid, const AccessibleWindowHint& hint, const QPointF& point) {
    for (const AccessibleRef& app : m_client.applications()) {
        if (m_client.processId(app.service) != pid)
            continue;
        std::vector<Element> windows;
        // The mapping is not known until a window is chosen, so the frames stay in the
        // application's own coordinates for now.
        for (const AccessibleRef& child : m_client.children(app))
            windows.push_back(describe(child, CoordinateMapping()));
        if (m_client.deadlineHit())
            return std::nullopt;
        // The accessible window that is the X window: the title when it tells, else the
        // shape of the client area, else the one holding the point.
        const QRectF client = hint.clientFrame.isEmpty() ? hint.frame : hint.clientFrame;
        std::optional<std::size_t> chosen;
        double chosenScore = 0;
        for (std::size_t i = 0; i < windows.size(); ++i) {
            const std::optional<QRectF>& f = windows[i].frame;
            if (!f || f->width() <= 0 || f->height() <= 0)
                continue;
            // The lowest score wins. The logarithm compares shapes whatever their scale: for a
            // client area of 1600 by 1200, a window of 800 by 600 scores 0 and one of 400 by 400
            // about 0.29. A wrong title adds 1, which a shape outweighs only when the proportions
            // differ by a factor of more than about 2.7.
            double score = 0;
            if (!client.isEmpty())
                score += std::abs(std::log((f->width() / f->height()) / (client.width() / client.height())));
            else if (!Choice::contains(*f, point))
                score += 1;
            if (windows.size() > 1 && !hint.title.isEmpty() && m_client.name(windows[i].ref) != hint.title)
                score += 1;
            if (!chosen || score < chosenScore) {
                chosen = i;
                chosenScore = score;
            }
        }
        // Another entry may carry the same process id, so an application without a usable window
        // does not end the search.
        if (!chosen)
            continue;
        Window w;
        w.root = app;
        w.window = windows[*chosen].ref;
        // Must come before the loop below, which moves the elements out of `windows`.
        w.mapping = client.isEmpty() ? CoordinateMapping() : CoordinateMapping::between(*windows[*chosen].frame, client);
        for (Element& e : windows) {
            if (e.frame)
                e.frame = w.mapping.toOurs(*e.frame);
            w.allWindows.push_back(std::move(e));
        }
        return w;
    }
    return std::nullopt;
}

std::vector<AccessibleRef> AccessibilityScrollLocator::chainAt(const Window& window, const QPointF& point) {
    const QPointF theirs = window.mapping.toTheirs(point);
    // Rounds down rather than towards zero, so that -0.5 falls in pixel -1 and not in pixel 0.
    const QPoint at(int(std::floor(theirs.x())), int(std::floor(theirs.y())));
    AccessibleRef hit = window.window;
    for (int depth = 0; depth < kHitDepth; ++depth) {
        std::optional<AccessibleRef> child = m_client.childAtPoint(hit, at);
        if (!child || *child == hit)
            break;
        hit = *child;
    }
    // The chain is built by climbing from the hit, not from the steps down, because a toolkit that
    // answers with the deepest element at once skips everything in between. It holds at most 16
    // elements, the hit included.
    std::vector<AccessibleRef> chain{hit};
    QSet<QString> seen{hit.identity()};
    while (int(chain.size()) < kChainLength) {
        std::optional<AccessibleRef> parent = m_client.parent(chain.back());
        // A cycle in a broken tree ends the chain like a missing parent.
        if (!parent || seen.contains(parent->identity()))
            break;
        seen.insert(parent->identity());
        chain.push_back(*parent);
    }
    return chain;
}

// Searches depth first, in child order. The budget limits position and depth together: with 3
// left, the first child is searched with 2, the second with 1 and the third with 0. What one
// subtree uses is not taken from its later siblings, so the deadline is the other limit on a wide
// tree.
std::optional<AccessibleRef> AccessibilityScrollLocator::findVerticalScrollBar(const AccessibleRef& element, int budget,
                                                                               const CoordinateMapping& mapping) {
    if (budget <= 0)
        return std::nullopt;
    const std::vector<AccessibleRef> children = m_client.children(element);
    for (int i = 0; i < int(children.size()); ++i) {
        if (budget - i < 1 || m_client.deadlineHit())
            return std::nullopt;
        const AccessibleRef& child = children[std::size_t(i)];
        if (auto role = m_client.role(child); role && isScrollBarRole(*role)) {
            const std::uint64_t states = m_client.states(child).value_or(0);
            bool vertical = statesSayVertical(states);
            // Some toolkits (Qt) give scroll bars no orientation state: their shape tells.
            if (!vertical && !statesSayHorizontal(states)) {
                // A scroll bar as wide as it is high, or one without readable extents, does not
                // count as vertical.
                if (auto extents = m_client.extents(child))
                    vertical = mapping.toOurs(QRectF(*extents)).height() > mapping.toOurs(QRectF(*extents)).width();
            }
            if (vertical)
                return child;
        }
        if (auto found = findVerticalScrollBar(child, budget - i - 1, mapping))
            return found;
    }
    return std::nullopt;
}

std::optional<AccessibilitySnapArea> AccessibilityScrollLocator::locateSnapArea(std::int64_t pid, const QPointF& point,
                                                                                const AccessibleWindowHint& window,
                                                                                const Deadline& deadline) {
    if (!beginSearch(deadline))
        return std::nullopt;
    std::optional<Window> w = windowOf(pid, window, point);
    if (!w)
        return std::nullopt;
    std::vector<Choice::ChainElement> chain;
    for (const AccessibleRef& ref : chainAt(*w, point)) {
        const Element e = describe(ref, w->mapping);
        chain.push_back({e.role, e.frame});
    }
    // A search cut short may have missed the element that would have won.
    if (m_client.deadlineHit())
        return std::nullopt;
    const std::optional<std::size_t> best = Choice::bestSnapArea(chain, point, window.frame);
    if (!best)
        return std::nullopt;
    // The frame can be read without a check, as bestSnapArea passes over elements that have none.
    return AccessibilitySnapArea{Choice::integral(*chain[*best].frame), chain[*best].role, false};
}

std::optional<AccessibilityScrollTarget>
AccessibilityScrollLocator::locateScrollTarget(const QPointF& point, std::optional<std::int64_t> pid,
                                               const std::optional<QRectF>& within,
                                               const std::vector<AccessibleWindowHint>& windows, const Deadline& deadline) {
    if (!beginSearch(deadline))
        return std::nullopt;
    // AT-SPI has no hit test across applications: the X server's front-most window under the
    // point names the application.
    std::optional<AccessibleWindowHint> hint;
    // The list must run from front to back, as the first window holding the point wins. With a
    // process id, its first window is remembered in case none holds the point, and the loop goes
    // on looking for a better one.
    for (const AccessibleWindowHint& h : windows) {
        if ((pid && h.pid != *pid) || h.pid < 1)
            continue;
        if (Choice::contains(h.frame, point)) {
            hint = h;
            break;
        }
        if (pid && !hint)
            hint = h;
    }
    // With nothing but a process id, the window is picked by the point and its coordinates are
    // taken as they come.
    if (!hint && pid)
        hint = AccessibleWindowHint{*pid, {}, {}, {}};
    if (!hint)
        return std::nullopt;
    std::optional<Window> w = windowOf(hint->pid, *hint, point);
    if (!w)
        return std::nullopt;

    struct Found {
        AccessibleRef node;
        std::optional<AccessibleRef> bar;
    };
    // The two lists run in step: each push to one needs a push to the other, because the chosen
    // index is used for both.
    std::vector<Choice::Candidate> candidates;
    std::vector<Found> found;
    const std::optional<QRectF> area = within ? std::optional<QRectF>(Choice::grown(*within, 2)) : std::nullopt;

    const std::vector<AccessibleRef> chainRefs = chainAt(*w, point);
    std::vector<Element> chain;
    for (const AccessibleRef& ref : chainRefs) {
        Element e = describe(ref, w->mapping);
        if (!e.role.isEmpty() && e.frame && largeEnough(*e.frame) && (!area || Choice::meets(*e.frame, *area))
            && Choice::contains(Choice::grown(*e.frame, 1), point)) {
            candidates.push_back({e.role, Choice::integral(*e.frame), false, true});
            found.push_back({ref, findVerticalScrollBar(ref, kScrollBarBudget, w->mapping)});
            candidates.back().hasScrollBar = found.back().bar.has_value();
        }
        chain.push_back(std::move(e));
    }

    // The deep search can cost up to 1400 visits, so it runs only when no content element lies
    // under the point.
    if (!Choice::bestContentCandidate(candidates)) {
        std::optional<AccessibleRef> start;
        // The search starts at the nearest window in the chain, else at the best of the
        // application's windows, else at the top of the chain.
        for (const Element& e : chain)
            if (e.role == kRoleWindow) {
                start = e.ref;
                break;
            }
        if (!start) {
            std::vector<std::optional<QRectF>> frames;
            // Absent frames are passed on too, so that the index bestWindow returns fits
            // allWindows.
            for (const Element& e : w->allWindows)
                frames.push_back(e.frame);
            if (auto best = Choice::bestWindow(frames, within, point))
                start = w->allWindows[*best].ref;
        }
        if (!start && !chain.empty())
            start = chain.back().ref;
        if (!start)
            return std::nullopt;

        int visits = 0;
        QSet<QString> visited;
        // Visits the tree depth first, parents before children. The visited set stops a cycle from
        // using up the budget.
        std::function<void(const AccessibleRef&)> collect = [&](const AccessibleRef& ref) {
            if (visits >= kDeepSearchBudget || m_client.deadlineHit() || visited.contains(ref.identity()))
                return;
            visited.insert(ref.identity());
            ++visits;
            const Element e = describe(ref, w->mapping);
            if (!e.role.isEmpty() && e.frame && largeEnough(*e.frame) && (!area || Choice::meets(*e.frame, *area))) {
                std::optional<AccessibleRef> bar;
                if (Choice::isContentRole(e.role) || Choice::isScrollableRole(e.role))
                    bar = findVerticalScrollBar(ref, kScrollBarBudget, w->mapping);
                if (Choice::isContentRole(e.role) || Choice::isScrollableRole(e.role) || Choice::isContainerRole(e.role) || bar) {
                    candidates.push_back({e.role, Choice::integral(*e.frame), bar.has_value(),
                                          Choice::contains(Choice::grown(*e.frame, 1), point)});
                    found.push_back({ref, bar});
                }
            }
            // A subtree outside the area is skipped whole. An element without a frame is still
            // entered, as its children may have one, and so is an element too small to be a
            // candidate itself.
            if (!e.frame || !area || Choice::meets(*e.frame, *area)) {
                for (const AccessibleRef& child : m_client.children(ref)) {
                    if (visits >= kDeepSearchBudget)
                        break;
                    collect(child);
                }
            }
        };
        collect(*start);
    }
    if (m_client.deadlineHit())
        return std::nullopt;

    // The chosen element may have no scroll bar below it, as when the bar belongs to the scroll
    // area around a text. The first bar found for any candidate then stands in.
    std::optional<AccessibleRef> fallbackBar;
    for (const Found& f : found)
        if (f.bar) {
            fallbackBar = f.bar;
            break;
        }
    const std::optional<std::size_t> chosen = Choice::chooseScrollTarget(candidates);
    if (!chosen)
        return std::nullopt;
    AccessibilityScrollTarget target;
    target.element = found[*chosen].node;
    target.frame = candidates[*chosen].frame;
    target.verticalScrollBar = found[*chosen].bar ? found[*chosen].bar : fallbackBar;
    // Asked of the element's own bus connection, not copied from the window hint.
    target.pid = m_client.processId(target.element.service);
    return target;
}

std::optional<bool> AccessibilityScrollLocator::isScrolledToEnd(const AccessibilityScrollTarget& target,
                                                                const Deadline& deadline) {
    if (!target.verticalScrollBar || !beginSearch(deadline))
        return std::nullopt;
    // The value is read first: without it there is no answer, and the other two reads are spared.
    // A minimum or maximum that cannot be read is passed on as absent.
    const std::optional<double> value = m_client.value(*target.verticalScrollBar, "CurrentValue");
    if (!value)
        return std::nullopt;
    return Choice::isScrolledToEnd(value, m_client.value(*target.verticalScrollBar, "MinimumValue"),
                                   m_client.value(*target.verticalScrollBar, "MaximumValue"));
}

} // namespace vesk::atspi
