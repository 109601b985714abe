#pragma once

#include "capture/HoverSnapping.h"
#include "capture/ScreenCaptureSvc.h"
#include "capture/SelectionTypes.h"
#include "platform/atspi/SnapAreaScanner.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

class QObject;

namespace vesk {

class ApplicationNames;

// What one overlay of the selection shows and does, without a widget: the state machine of
// presses, drags, releases, keys and pointer moves, the hover targets and the accessibility
// scans. The view draws it and feeds it events; the owner configures it and receives its
// callbacks. All points are view points: logical pixels from the top-left corner of the
// overlay's screen. GUI thread only.
class RegionSelectionModel {
public:
    // What the model needs of the world around it.
    struct Environment {
        std::int64_t ownPid = 0;
        std::set<std::uint32_t> ownWindows;
        const ApplicationNames* names = nullptr;
        // Accessibility snap areas; none: no scans.
        atspi::SnapAreaScanner* scanner = nullptr;
        // Scan results are dropped once this is gone (the view).
        QObject* scanContext = nullptr;
        // The pointer in global logical coordinates, wherever it is; nothing when unknown.
        std::function<std::optional<QPointF>()> globalPointer;
        // The commit sound; without one nothing sounds.
        std::function<void()> commitSound;
        // Width of the "Select Window..." title in its font.
        double sourcePickerTitleWidth = 0;
    };

    // Callbacks set by the owner; an unset one is simply not called.
    std::function<void(const QRectF&)> onSelected;
    std::function<void(const ShareableWindow&)> onWindowPicked;
    std::function<void()> onCancelled;
    // Its presence switches the model to choosing a recording area.
    std::function<void(const QRectF&)> onRegionDrawn;
    // Its presence enables the Ctrl gestures, their hints and the one-click scroll button.
    std::function<void(const QRectF&)> onCmdScroll;
    // Its presence shows the "Select Window..." button.
    std::function<void()> onSourcePickerRequested;
    // Redisplay.
    std::function<void()> changed;

    // Configuration, set by the owner before the overlay shows.
    std::vector<ShareableWindow> shareableWindows;
    QRectF screenFrame; // global logical
    bool allowsWindowSnap = true;
    SnapIntent snapIntent = SnapIntent::capture;
    // The class of the application that was in front before the capture.
    std::optional<QString> preferredAppClass;
    std::optional<QRectF> lastUsedRegion;
    // The desktop gives no window list (Wayland): only areas can be chosen, and the hint
    // bar says so.
    bool windowSnappingUnavailable = false;

    explicit RegionSelectionModel(Environment environment);

    // Events, in view coordinates.
    void mouseDown(const QPointF& p);
    void mouseDragged(const QPointF& p);
    void mouseUp(const QPointF& p, bool ctrlHeld, bool shiftHeld);
    // Return, keypad Enter and Space confirm an adjusted area; true when the key was used.
    enum class Key { confirm, other };
    bool keyDown(Key key);
    void mouseMoved(const QPointF& p);
    void mouseEntered();
    void mouseExited();
    // The overlay was mapped / is about to go.
    void movedIntoWindow();
    void willLeaveWindow();
    // One tick of the border animation; true when something with a marching border shows.
    bool tickMarching();

    // A rect handed back by the owner: adjustable (handles, recording flavour) or locked
    // with a title.
    void setConfiguredRect(const std::optional<QString>& title, bool adjustable, const QRectF& rect);
    void resetAccessibilityHover();
    // Drops every callback and hook: events that still arrive after the owner let go of the
    // overlay (a release after a tear-down) change nothing outside it.
    void detach();

    // State.
    QSizeF viewSize() const { return screenFrame.size(); }
    std::optional<QPointF> currentMousePos() const { return m_currentMousePos; }
    std::optional<QPointF> startPoint() const { return m_startPoint; }
    std::optional<QRectF> currentRect() const { return m_currentRect; }
    bool isDragging() const { return m_isDragging; }
    bool isAdjusting() const { return m_isAdjusting; }
    std::optional<QRectF> adjustRect() const { return m_adjustRect; }
    std::optional<QRectF> configurationLockedRect() const { return m_lockedRect; }
    std::optional<QString> configurationLockedTitle() const { return m_lockedTitle; }
    const std::optional<SnapRegion>& hoveredRegion() const { return m_hoveredRegion; }
    const ShareableWindow* hoveredWindow() const { return m_hoveredWindow ? &*m_hoveredWindow : nullptr; }
    double marchingBorderPhase() const { return m_phase; }
    bool isRecordingFlavour() const { return bool(onRegionDrawn); }
    const std::optional<atspi::AccessibilitySnapArea>& cachedAccessibilityArea() const { return m_axArea; }
    std::optional<std::uint32_t> cachedAccessibilityWindow() const { return m_axWindow; }
    bool accessibilityScanInFlight() const { return m_axInflight; }
    int accessibilityScansAsked() const { return m_axScansAsked; }

    // Derived.
    bool pointerOnThisScreen() const;
    std::optional<QRectF> sourcePickerButtonRect() const;
    std::optional<SnapRegion> scrollShortcutTarget() const;
    std::optional<QRectF> scrollShortcutButtonRect() const;
    bool shouldShowLastRegion(const QRectF& r) const;
    // The title of a hovered window: its title, its application's name, or "Window".
    QString windowTitle(const ShareableWindow& w) const;
    QRectF windowViewRect(const ShareableWindow& w) const;
    enum class Cursor { cross, arrow, resizeVertical, resizeHorizontal, openHand, pointingHand };
    Cursor cursor() const { return m_cursor; }

private:
    HoverSnapping::Context hoverContext() const;
    void updateHover();
    void preselectPreferredApplication();
    // The hover under the pointer, unless a preselection still holds.
    void refreshHover();
    // True once the pointer has left the spot of the preselection (which then ends).
    bool leftPreselection(const QPointF& p);
    void requestAccessibilityScan(const QPointF& global);
    void applyAccessibilityScan(int generation, std::uint32_t windowId, std::optional<atspi::AccessibilitySnapArea> area);
    void clearAccessibilityCache();
    void enterRecordingAdjust(const QRectF& r);
    void setHovered(std::optional<SnapRegion> region, const ShareableWindow* window);
    void commit();
    void redisplay();

    struct Bucket {
        std::uint32_t windowId = 0;
        long long bx = 0, by = 0;
        bool operator==(const Bucket&) const = default;
    };
    Bucket bucketAt(std::uint32_t windowId, const QPointF& global) const;

    Environment m_env;
    std::optional<QPointF> m_startPoint;
    std::optional<QRectF> m_currentRect;
    bool m_isDragging = false;
    bool m_isAdjusting = false;
    std::optional<QRectF> m_adjustRect;
    std::optional<HandlePos> m_activeHandle;
    std::optional<QPointF> m_adjustDragStart;
    std::optional<QRectF> m_adjustDragOrigRect;
    std::optional<QRectF> m_lockedRect;
    std::optional<QString> m_lockedTitle;
    bool m_justExitedAdjust = false;
    std::optional<QPointF> m_currentMousePos;
    // Where the pointer stood when the front application's window was lit up for it; the
    // light stays (and a click takes it) until the pointer really moves away from there.
    std::optional<QPointF> m_preselectedAt;
    std::optional<ShareableWindow> m_hoveredWindow;
    std::optional<SnapRegion> m_hoveredRegion;
    double m_phase = 0;
    Cursor m_cursor = Cursor::cross;

    std::optional<atspi::AccessibilitySnapArea> m_axArea;
    std::optional<std::uint32_t> m_axWindow;
    std::optional<Bucket> m_axLastBucket;
    bool m_axInflight = false;
    int m_axGeneration = 0;
    int m_axScansAsked = 0;
};

} // namespace vesk
