/*
 * Turns presses, drags, releases and keys into an outcome: an area, a window, an area to scroll,
 * or a cancel. A press sets a start point, a drag past the threshold spans a rect, and the release
 * takes either that rect or, as a click, what is hovered. Adjusting and locked modes change how
 * the same events are read. updateHover finds the target from window geometry and a cached
 * accessibility area, which is scanned asynchronously; a generation number and a window id weed
 * out late answers.
 */
#include "capture/RegionSelectionModel.h"

#include "capture/OverlayGeometry.h"

#include <algorithm>
#include <cmath>

namespace vesk {
namespace {

using OverlayGeometry::holds;

constexpr double kClickSlop = 4;       // a drag this small in either direction is a click
constexpr double kLastRegionReach = 4; // a click this close to the last area takes it
constexpr double kBucketScale = 0.125; // accessibility scans on an 8-point grid

} // namespace

RegionSelectionModel::RegionSelectionModel(Environment environment) : m_env(std::move(environment)) {}

HoverSnapping::Context RegionSelectionModel::hoverContext() const {
    return {screenFrame, snapIntent, m_env.ownPid, m_env.ownWindows, m_env.names};
}

void RegionSelectionModel::redisplay() {
    if (changed)
        changed();
}

void RegionSelectionModel::commit() {
    if (m_env.commitSound)
        m_env.commitSound();
}

// Asks for the live pointer instead of using the last event's position, which can be missing or
// old. An unknown pointer or an empty frame counts as not here.
bool RegionSelectionModel::pointerOnThisScreen() const {
    const std::optional<QPointF> global = m_env.globalPointer ? m_env.globalPointer() : std::nullopt;
    return global && !screenFrame.isEmpty() && holds(screenFrame, *global);
}

QString RegionSelectionModel::windowTitle(const ShareableWindow& w) const { return HoverSnapping::windowTitle(w, hoverContext()); }

QRectF RegionSelectionModel::windowViewRect(const ShareableWindow& w) const { return HoverSnapping::viewRect(w, screenFrame); }

std::optional<QRectF> RegionSelectionModel::sourcePickerButtonRect() const {
    // Needing the pointer on this screen keeps the button off the overlays of other screens.
    if (!onSourcePickerRequested || m_isDragging || m_isAdjusting || m_lockedRect || !pointerOnThisScreen())
        return std::nullopt;
    return OverlayGeometry::sourcePickerButtonRect(m_env.sourcePickerTitleWidth, viewSize());
}

std::optional<SnapRegion> RegionSelectionModel::scrollShortcutTarget() const {
    if (!onCmdScroll || !allowsWindowSnap || m_isDragging || m_isAdjusting || m_lockedRect)
        return std::nullopt;
    // A region of at least 120 by 120 settles the matter: scrollable, it is the target; otherwise
    // there is none. A smaller one, say 300 by 80, also ends in no target, since no window is
    // hovered beside a region.
    if (m_hoveredRegion && m_hoveredRegion->rect.width() >= 120 && m_hoveredRegion->rect.height() >= 120)
        return m_hoveredRegion->isScrollable ? m_hoveredRegion : std::nullopt;
    if (m_hoveredWindow) {
        if (auto c = HoverSnapping::estimatedContentArea(*m_hoveredWindow, hoverContext()))
            return c;
        return SnapRegion{windowViewRect(*m_hoveredWindow), windowTitle(*m_hoveredWindow), true};
    }
    return std::nullopt;
}

std::optional<QRectF> RegionSelectionModel::scrollShortcutButtonRect() const {
    const std::optional<SnapRegion> target = scrollShortcutTarget();
    // Not for a target on another screen: the button would be pinned to this one's edge.
    if (!target || !target->rect.intersects(QRectF(QPointF(0, 0), viewSize())))
        return std::nullopt;
    return OverlayGeometry::scrollShortcutButtonRect(target->rect, viewSize());
}

bool RegionSelectionModel::shouldShowLastRegion(const QRectF& r) const {
    if (m_isAdjusting || m_isDragging || m_lockedRect || m_currentRect)
        return false;
    if (!(r.width() > 8 && r.height() > 8))
        return false;
    // Before any pointer position is known the last area shows unconditionally; afterwards only
    // while the pointer is in or near it.
    if (!m_currentMousePos)
        return true;
    return holds(OverlayGeometry::grown(r, 12), *m_currentMousePos);
}

// Sets both hover fields together, so that a region and a window are never lit at once. The window
// is copied, so the hover does not depend on shareableWindows staying unchanged.
void RegionSelectionModel::setHovered(std::optional<SnapRegion> region, const ShareableWindow* window) {
    m_hoveredRegion = std::move(region);
    if (window)
        m_hoveredWindow = *window;
    else
        m_hoveredWindow.reset();
}

void RegionSelectionModel::mouseDown(const QPointF& p) {
    if (auto button = sourcePickerButtonRect(); button && holds(*button, p)) {
        if (onSourcePickerRequested)
            onSourcePickerRequested();
        return;
    }
    if (m_lockedRect)
        return;
    if (m_isAdjusting && m_adjustRect) {
        const std::optional<HandlePos> handle = OverlayGeometry::handleAt(p, *m_adjustRect);
        if (!handle) {
            // A press off the handles leaves the adjustment, except in the recording flavour,
            // where the rect stays and the press is ignored.
            if (!isRecordingFlavour()) {
                m_isAdjusting = false;
                m_adjustRect.reset();
                // The release of this same press is still to come. Without the flag, mouseUp would
                // read it as a click and select something or cancel.
                m_justExitedAdjust = true;
                m_cursor = Cursor::cross;
                redisplay();
            }
            return;
        }
        m_activeHandle = handle;
        m_adjustDragStart = p;
        m_adjustDragOrigRect = m_adjustRect;
        return;
    }
    m_startPoint = p;
    m_isDragging = false;
    m_currentRect.reset();
    refreshHover();
    redisplay();
}

void RegionSelectionModel::mouseDragged(const QPointF& p) {
    m_currentMousePos = p;
    if (m_isAdjusting && m_activeHandle && m_adjustDragOrigRect && m_adjustDragStart) {
        // Each move is worked out from the rect and point saved at the press, so errors from
        // earlier moves do not add up.
        m_adjustRect = OverlayGeometry::dragHandle(*m_activeHandle, *m_adjustDragOrigRect, p - *m_adjustDragStart);
        redisplay();
        return;
    }
    if (!m_startPoint) {
        redisplay();
        return;
    }
    if (!m_isDragging) {
        // The threshold is measured per axis from the press, and both axes must stay within it for
        // the pointer to count as still.
        if (std::abs(p.x() - m_startPoint->x()) <= OverlayGeometry::kDragThreshold
            && std::abs(p.y() - m_startPoint->y()) <= OverlayGeometry::kDragThreshold) {
            redisplay();
            return;
        }
        // Stays set until the release even if the pointer returns to the start; mouseUp then
        // judges the final rect by its size.
        m_isDragging = true;
        m_preselectedAt.reset();
        setHovered(std::nullopt, nullptr);
    }
    // Not cut to the screen: a drag onto the next monitor reaches beyond this one.
    m_currentRect = OverlayGeometry::spanned(*m_startPoint, p);
    redisplay();
}

void RegionSelectionModel::mouseUp(const QPointF& c, bool ctrlHeld, bool shiftHeld) {
    if (m_lockedRect)
        return;
    if (m_isAdjusting) {
        // Only the handle is let go. The rect and the adjusting mode remain, so another handle can
        // be dragged next.
        m_activeHandle.reset();
        m_adjustDragStart.reset();
        m_adjustDragOrigRect.reset();
        redisplay();
        return;
    }
    // Runs after the callbacks and touches members, so the owner must not destroy the model from
    // inside one. It leaves the adjusted and locked rects alone, so a rect that a callback
    // configured survives.
    const auto endPress = [this] {
        m_startPoint.reset();
        m_currentRect.reset();
        m_isDragging = false;
        redisplay();
    };
    // Both sides must exceed 4: a drag of 200 by 3 falls through and is handled as a click.
    if (m_isDragging && m_currentRect && m_currentRect->width() > kClickSlop && m_currentRect->height() > kClickSlop) {
        // A copy, because a callback may clear m_currentRect, for instance through
        // setConfiguredRect.
        const QRectF r = *m_currentRect;
        if (isRecordingFlavour()) {
            // Adjusting starts before the owner is told, so a rect it configures in the callback
            // has the last word.
            enterRecordingAdjust(r);
            onRegionDrawn(r);
        } else if (ctrlHeld && onCmdScroll) {
            onCmdScroll(r);
        } else if (shiftHeld) {
            // Shift reports nothing yet: the rect waits for keyDown to confirm it.
            m_adjustRect = r;
            m_isAdjusting = true;
            m_cursor = Cursor::arrow;
        } else {
            commit();
            if (onSelected)
                onSelected(r);
        }
        endPress();
        return;
    }

    // A release without a real drag is a click.
    if (m_justExitedAdjust) {
        m_justExitedAdjust = false;
        endPress();
        return;
    }
    // What is lit is what the click takes: a window lit for the front application while the
    // pointer rests on the bare desktop is not dropped by the click itself.
    refreshHover();
    // The scroll button is tested before the hover targets, since it acts on one of them and a
    // click on it would otherwise select that target.
    if (auto target = scrollShortcutTarget(); target && onCmdScroll) {
        if (auto button = OverlayGeometry::scrollShortcutButtonRect(target->rect, viewSize()); button && holds(*button, c)) {
            commit();
            onCmdScroll(target->rect);
            endPress();
            return;
        }
    }
    if (ctrlHeld && onCmdScroll) {
        // A Ctrl click needs an area: the hovered region, or else the estimated content of the
        // hovered window. With neither, the selection is cancelled.
        std::optional<QRectF> area;
        if (m_hoveredRegion)
            area = m_hoveredRegion->rect;
        else if (m_hoveredWindow)
            if (auto c2 = HoverSnapping::estimatedContentArea(*m_hoveredWindow, hoverContext()))
                area = c2->rect;
        if (area)
            onCmdScroll(*area);
        else if (onCancelled)
            onCancelled();
        endPress();
        return;
    }
    // The first match wins: region, window, last area, cancel. The last area is therefore
    // reachable by a click only where nothing is hovered.
    if (m_hoveredRegion) {
        const QRectF r = m_hoveredRegion->rect;
        commit();
        if (onSelected)
            onSelected(r);
    } else if (m_hoveredWindow) {
        const ShareableWindow w = *m_hoveredWindow;
        commit();
        if (onWindowPicked)
            onWindowPicked(w);
    } else if (lastUsedRegion && holds(OverlayGeometry::grown(*lastUsedRegion, kLastRegionReach), c)) {
        const QRectF r = *lastUsedRegion;
        commit();
        if (onSelected)
            onSelected(r);
    } else if (onCancelled) {
        onCancelled();
    }
    endPress();
}

bool RegionSelectionModel::keyDown(Key key) {
    // False tells the caller that the key was not used. In the recording flavour no key confirms
    // the area here.
    if (key != Key::confirm || !m_isAdjusting || !m_adjustRect || isRecordingFlavour())
        return false;
    const QRectF r = *m_adjustRect;
    commit();
    if (onSelected)
        onSelected(r);
    return true;
}

void RegionSelectionModel::mouseMoved(const QPointF& p) {
    m_currentMousePos = p;
    if (auto button = sourcePickerButtonRect(); button && holds(*button, p)) {
        m_cursor = Cursor::pointingHand;
        redisplay();
        return;
    }
    m_cursor = Cursor::cross;
    if (m_lockedRect) {
        m_cursor = Cursor::arrow;
    } else if (m_isAdjusting && m_adjustRect) {
        // No handle is folded into inside, so the inside case asks handleAt again to tell the
        // interior (open hand) from a point outside the rect (arrow).
        switch (OverlayGeometry::handleAt(p, *m_adjustRect).value_or(HandlePos::inside)) {
        case HandlePos::left:
        case HandlePos::right: m_cursor = Cursor::resizeHorizontal; break;
        case HandlePos::inside:
            m_cursor = OverlayGeometry::handleAt(p, *m_adjustRect) ? Cursor::openHand : Cursor::arrow;
            break;
        default: m_cursor = Cursor::resizeVertical; break;
        }
    } else if (!m_isDragging && allowsWindowSnap && leftPreselection(p)) {
        // leftPreselection stands last in the condition because a yes from it also ends the
        // preselection, which must not happen during a drag or with snapping off.
        updateHover();
    }
    redisplay();
}

void RegionSelectionModel::mouseEntered() { redisplay(); }

void RegionSelectionModel::mouseExited() {
    m_currentMousePos.reset();
    m_preselectedAt.reset();
    setHovered(std::nullopt, nullptr);
    // Makes the answer of a running scan stale. m_axInflight stays set until that answer arrives,
    // so no second scan starts beside it.
    ++m_axGeneration;
    m_axArea.reset();
    m_axWindow.reset();
    m_axLastBucket.reset();
    redisplay();
}

void RegionSelectionModel::movedIntoWindow() {
    m_preselectedAt.reset();
    // No move event need have come yet, so the position is taken from the global pointer: (2000,
    // 300) on a screen that starts at (1920, 0) becomes (80, 300).
    if (pointerOnThisScreen())
        m_currentMousePos = *m_env.globalPointer() - screenFrame.topLeft();
    if (allowsWindowSnap && !shareableWindows.empty()) {
        updateHover();
        // The application that was in front is lit only when nothing was found by the pointer, so
        // it never replaces a real hover.
        if (!m_hoveredRegion && !m_hoveredWindow)
            preselectPreferredApplication();
    }
    redisplay();
}

void RegionSelectionModel::willLeaveWindow() {
    ++m_axGeneration;
    m_axArea.reset();
    m_axWindow.reset();
    m_axLastBucket.reset();
}

bool RegionSelectionModel::tickMarching() {
    // The phase advances even when there is nothing to redraw. A last area counts as bordered by
    // being set, whether or not shouldShowLastRegion lets it show.
    m_phase = OverlayGeometry::advancePhase(m_phase);
    const bool bordered = m_isAdjusting || m_isDragging || m_lockedRect || m_hoveredRegion || m_hoveredWindow || lastUsedRegion;
    if (bordered)
        redisplay();
    return bordered;
}

void RegionSelectionModel::setConfiguredRect(const std::optional<QString>& title, bool adjustable, const QRectF& rect) {
    // Drops any press in progress, so a release that follows cannot select anything: both modes
    // make mouseUp return early.
    m_startPoint.reset();
    m_currentRect.reset();
    m_activeHandle.reset();
    m_adjustDragStart.reset();
    m_adjustDragOrigRect.reset();
    m_isDragging = false;
    setHovered(std::nullopt, nullptr);
    resetAccessibilityHover();
    // Exactly one of the adjustable and locked rects is set afterwards. The title is kept for the
    // locked one only.
    if (adjustable) {
        m_lockedRect.reset();
        m_lockedTitle.reset();
        m_adjustRect = rect;
        m_isAdjusting = true;
    } else {
        m_adjustRect.reset();
        m_isAdjusting = false;
        m_lockedRect = rect;
        m_lockedTitle = title;
    }
    m_cursor = Cursor::arrow;
    redisplay();
}

// Leaves the press fields alone, as mouseUp is still using them and clears them itself through
// endPress.
void RegionSelectionModel::enterRecordingAdjust(const QRectF& r) {
    m_lockedRect.reset();
    m_lockedTitle.reset();
    m_adjustRect = r;
    m_isAdjusting = true;
    setHovered(std::nullopt, nullptr);
    resetAccessibilityHover();
    m_cursor = Cursor::arrow;
    redisplay();
}

void RegionSelectionModel::detach() {
    onSelected = nullptr;
    onWindowPicked = nullptr;
    onCancelled = nullptr;
    onRegionDrawn = nullptr;
    onCmdScroll = nullptr;
    onSourcePickerRequested = nullptr;
    // globalPointer and changed stay set, so later events can still read the pointer and ask for a
    // redraw.
    m_env.commitSound = nullptr;
    // An answer already on its way still reaches applyAccessibilityScan, but without a scanner it
    // cannot lead to another scan.
    m_env.scanner = nullptr;
}

void RegionSelectionModel::resetAccessibilityHover() {
    ++m_axGeneration;
    m_axArea.reset();
    m_axWindow.reset();
    m_axLastBucket.reset();
    // Unlike the leave handlers, this also clears the flag, so the next hover can scan at once
    // without waiting for the old answer.
    m_axInflight = false;
}

// Tries targets from precise to coarse: a resolved region, the estimated content of the window
// under the pointer, that whole window, then nothing.
void RegionSelectionModel::updateHover() {
    if (!allowsWindowSnap || m_lockedRect) {
        setHovered(std::nullopt, nullptr);
        return;
    }
    const HoverSnapping::Context context = hoverContext();
    const std::optional<QPointF> m = m_env.globalPointer ? m_env.globalPointer() : std::nullopt;
    std::optional<QPointF> p;
    // The live pointer is preferred when it is on this screen; otherwise the last position an
    // event gave is used, if there is one.
    if (m && !screenFrame.isEmpty() && holds(screenFrame, *m))
        p = *m - screenFrame.topLeft();
    else
        p = m_currentMousePos;
    // Remote: the pointer is on another screen and this overlay has no position of its own.
    const bool remote = !p.has_value();
    const QPointF global = m ? *m : (p ? *p + screenFrame.topLeft() : QPointF());

    if (p) {
        if (auto region = HoverSnapping::resolveHoverTarget(shareableWindows, *p, m_axArea, m_axWindow, context)) {
            setHovered(std::move(region), nullptr);
            // The region may rest on an old scan or none, so one is requested for the present
            // spot; its answer serves a later update.
            requestAccessibilityScan(global);
            return;
        }
    }
    m_hoveredRegion.reset();
    if (!m && !p) {
        setHovered(std::nullopt, nullptr);
        return;
    }
    const ShareableWindow* w = HoverSnapping::windowAt(shareableWindows, global, context);
    if (w) {
        // With the scroll intent the content area is taken wherever in the window the pointer is.
        // Otherwise the pointer must be inside that area, or the whole window is lit instead.
        if (!remote && snapIntent != SnapIntent::window) {
            const std::optional<SnapRegion> c = HoverSnapping::estimatedContentArea(*w, context);
            if (c && (snapIntent == SnapIntent::scroll || holds(c->rect, *p))) {
                setHovered(c, nullptr);
                requestAccessibilityScan(global);
                return;
            }
        }
        setHovered(std::nullopt, w);
        // A remote pointer gets the window lit but no scan, as this overlay has no position to
        // refine.
        if (!remote)
            requestAccessibilityScan(global);
        return;
    }
    setHovered(std::nullopt, nullptr);
    if (m_axArea || m_axWindow)
        clearAccessibilityCache();
}

void RegionSelectionModel::preselectPreferredApplication() {
    if (!preferredAppClass)
        return;
    const ShareableWindow* w = HoverSnapping::preferredWindow(shareableWindows, *preferredAppClass);
    if (!w)
        return;
    if (snapIntent == SnapIntent::window)
        setHovered(std::nullopt, w);
    else if (auto c = HoverSnapping::estimatedContentArea(*w, hoverContext()))
        setHovered(c, nullptr);
    else
        setHovered(std::nullopt, w);
    // Without a known position no spot is remembered, and the first move replaces the preselection
    // straight away.
    if (m_currentMousePos)
        m_preselectedAt = m_currentMousePos;
}

void RegionSelectionModel::refreshHover() {
    // Looking afresh here would drop the lit application whenever the pointer rests on nothing.
    if (m_preselectedAt && (m_hoveredRegion || m_hoveredWindow) && !m_lockedRect)
        return;
    m_preselectedAt.reset();
    updateHover();
}

bool RegionSelectionModel::leftPreselection(const QPointF& p) {
    if (!m_preselectedAt)
        return true;
    if (std::abs(p.x() - m_preselectedAt->x()) <= OverlayGeometry::kDragThreshold
        && std::abs(p.y() - m_preselectedAt->y()) <= OverlayGeometry::kDragThreshold)
        return false;
    // Forgetting the spot is what lets every later move update the hover, even one back to where
    // the pointer began.
    m_preselectedAt.reset();
    return true;
}

void RegionSelectionModel::clearAccessibilityCache() {
    if (m_axArea || m_axWindow) {
        m_axArea.reset();
        m_axWindow.reset();
        m_axLastBucket.reset();
    }
}

RegionSelectionModel::Bucket RegionSelectionModel::bucketAt(std::uint32_t windowId, const QPointF& g) const {
    // One cell is 8 units: 100 gives 12.5 and so 12, 103 still 12, and 104 gives 13. Truncation
    // goes toward zero, so -7 and 7 share cell 0. The finite check and the clamp keep the cast
    // within what a long long can hold.
    const auto cell = [](double v) { return std::isfinite(v) ? static_cast<long long>(std::trunc(std::clamp(v * kBucketScale, -1e15, 1e15))) : 0LL; };
    return {windowId, cell(g.x()), cell(g.y())};
}

void RegionSelectionModel::requestAccessibilityScan(const QPointF& global) {
    if (snapIntent == SnapIntent::window) {
        clearAccessibilityCache();
        return;
    }
    // Looked up again because the hover may hold a region, which does not say which window it
    // belongs to.
    const ShareableWindow* w = HoverSnapping::windowAt(shareableWindows, global, hoverContext());
    // AT-SPI finds an application by its process, so a window that names none gets no scan.
    if (!w || !HoverSnapping::hasOwner(*w) || !w->info.pid || !m_env.scanner || !m_env.scanner->maybeTrusted()) {
        clearAccessibilityCache();
        return;
    }
    // Another window drops the cached area at once, before its own scan answers, so that the old
    // window's area is not offered for it.
    if (m_axWindow != w->info.id) {
        m_axArea.reset();
        m_axWindow = w->info.id;
        m_axLastBucket.reset();
    }
    const Bucket b = bucketAt(w->info.id, global);
    // One scan per cell, and one at a time. A cell skipped because a scan is running is not
    // recorded, so applyAccessibilityScan can still see that it needs one.
    if (m_axLastBucket == b || m_axInflight)
        return;
    // The bookkeeping is complete before the scanner is called, so it already holds if the answer
    // comes during the call.
    m_axLastBucket = b;
    m_axInflight = true;
    ++m_axScansAsked;
    const int generation = m_axGeneration;
    const std::uint32_t windowId = w->info.id;
    const atspi::AccessibleWindowHint hint{*w->info.pid, w->info.title, w->frame, w->clientFrame};
    m_env.scanner->locateSnapArea(*w->info.pid, global, hint, m_env.scanContext,
                                  [this, generation, windowId](std::optional<atspi::AccessibilitySnapArea> area) {
                                      applyAccessibilityScan(generation, windowId, std::move(area));
                                  });
}

void RegionSelectionModel::applyAccessibilityScan(int generation, std::uint32_t windowId,
                                                  std::optional<atspi::AccessibilitySnapArea> area) {
    // Cleared for stale answers too, or an answer that came after the pointer left would block
    // every later scan.
    m_axInflight = false;
    // The answer is dropped if the hover was reset since it was asked for, or if the pointer has
    // moved on to another window.
    if (generation != m_axGeneration || m_axWindow != windowId)
        return;
    // An empty answer replaces the cached area as well. The hover itself is not recomputed here;
    // the next updateHover uses the new value.
    m_axArea = std::move(area);
    redisplay();
    // The pointer may have reached another cell meanwhile: scan where it is now.
    if (m_currentMousePos) {
        const QPointF global = *m_currentMousePos + screenFrame.topLeft();
        // Within the same cell nothing more is asked, so the follow-up scans stop once the pointer
        // rests.
        if (!m_axLastBucket || !(*m_axLastBucket == bucketAt(windowId, global)))
            requestAccessibilityScan(global);
    }
}

} // namespace vesk
