#pragma once

#include "capture/FrozenFrame.h"
#include "capture/SelectionTypes.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QScreen;

namespace vesk {

class Defaults;
class OverlayPointer;
class RegionOverlayWindow;
class ScreenSource;
class TimerFactory;
namespace atspi {
class SnapAreaScanner;
}
namespace x11 {
class X11StackingGuard;
}

// The one controller through which the application asks the user to choose an area, a
// window or a scroll area on screen. It freezes the screen, covers every monitor with an
// overlay (RegionOverlayWindow with its RegionSelectionView), turns what the user does into
// one Result and tears the overlays down again.
//
// How to use it (GUI thread only):
//   1. Check isBusy(); when it is, log busyLogLine() and do not start another selection.
//   2. Set the configuration fields below, one by one, and presenting = true.
//   3. Call present(); the completion later receives the Result, or nothing when the user
//      cancelled (16 ms after the overlays have gone).
//   4. After a result, frozenFrame() still holds the picture the user chose from: crop from
//      it (Result rects are global logical, displays are DisplayInfo::id) until the next
//      present().
// finish() ends a selection from outside (deliver false: silently).
//
// Escape cancels from any monitor while the user chooses. The overlays stay above every
// other window until they are lowered (a recording area was drawn, or a result arrived with
// keepAliveAfterSelection); then Escape is inert and the windows registered with
// OverlayStacking stay directly above them.
class RegionSelectionWindow : public QObject {
    Q_OBJECT
public:
    struct Result {
        enum class Kind { region, window, cmdScroll };
        Kind kind = Kind::region;
        std::uint32_t displayId = 0;
        QRectF rect;                // region and cmdScroll: global logical
        std::uint32_t windowId = 0; // window: the X window of the client

        static Result region(std::uint32_t displayId, const QRectF& rect) { return {Kind::region, displayId, rect, 0}; }
        static Result window(std::uint32_t windowId, std::uint32_t displayId) { return {Kind::window, displayId, {}, windowId}; }
        static Result cmdScroll(std::uint32_t displayId, const QRectF& rect) { return {Kind::cmdScroll, displayId, rect, 0}; }
        bool operator==(const Result&) const = default;
    };
    using Completion = std::function<void(std::optional<Result>)>;

    static RegionSelectionWindow& shared();
    explicit RegionSelectionWindow(QObject* parent = nullptr);
    ~RegionSelectionWindow() override;

    // --- Configuration, set field by field before present() ---
    // Receives the outcome; nothing means cancelled.
    Completion completion = [](std::optional<Result>) {};
    // A selection was asked for and its overlays are not up yet.
    bool presenting = false;
    // A result leaves the overlays on screen, lowered (recording areas).
    bool keepAliveAfterSelection = false;
    // Ctrl gestures and the one-click scroll button start scroll captures.
    bool enableCmdScroll = false;
    SnapIntent snapIntent = SnapIntent::capture;
    LastRegionKind lastRegionKind = LastRegionKind::area;
    // Receives a recording area the moment it is drawn; its presence also keeps chosen
    // areas adjustable and chosen windows locked with their titles on screen.
    std::function<void(Result)> regionDrawnCallback;
    // Offered as "Select Window..." only when set.
    std::function<void()> sourcePickerRequestCallback;
    // The WM_CLASS class of the application that was in front before the capture; its window
    // lights up from the start.
    std::optional<QString> preferredAppClass;
    // The commit sound (the shutter); nothing sounds without one.
    std::function<void()> commitSound;

    // --- Collaborators (defaults: the session's screen, the shared settings, AT-SPI) ---
    void setScreenSource(std::shared_ptr<ScreenSource> source);
    void setDefaults(Defaults* defaults);
    // nullptr: no accessibility snap areas.
    void setSnapAreaScanner(atspi::SnapAreaScanner* scanner);
    void setTimerFactory(TimerFactory* timers);

    // --- Operations ---
    bool isBusy() const { return !m_overlays.empty() || presenting; }
    static QString busyLogLine();

    void present(bool allowsWindowSnap);
    void finish(std::optional<Result> result, bool deliver);
    // The area being adjusted on any overlay (display, global logical rect).
    std::optional<std::pair<std::uint32_t, QRectF>> currentSelection() const;
    void saveLastRegion(LastRegionKind kind, std::uint32_t displayId, const QRectF& rect);
    std::optional<QRectF> restoreLastRegion(LastRegionKind kind, std::uint32_t displayId, const QRectF& screenFrame) const;
    // The picture and window list of the last presentation.
    const FrozenFrame& frozenFrame() const { return m_frozen; }

    enum class Phase { idle, preparing, choosing, lowered };
    Phase phase() const;
    const std::vector<RegionOverlayWindow*>& overlays() const { return m_overlays; }

signals:
    // The overlays are up and painted.
    void presented();
    void lowered();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showFrame(FrozenFrame frame, bool allowsWindowSnap);
    RegionOverlayWindow* makeOverlay(QScreen* screen, const FrozenDisplay& display, bool allowsWindowSnap, bool bypass);
    void lowerOverlays();
    void tearDown();
    void setEscapeActive(bool active);
    void updateStacking();
    std::uint32_t displayForWindowFrame(const QRectF& frame, std::uint32_t fallback) const;
    void presentThroughPortalDialog();
    Defaults& defaults() const;

    std::vector<RegionOverlayWindow*> m_overlays;
    std::shared_ptr<OverlayPointer> m_pointer;
    FrozenFrame m_frozen;
    std::shared_ptr<ScreenSource> m_source;
    bool m_sourceSet = false;
    Defaults* m_defaults = nullptr;
    atspi::SnapAreaScanner* m_scanner = nullptr;
    bool m_scannerSet = false;
    TimerFactory* m_timers = nullptr;
    std::unique_ptr<x11::X11StackingGuard> m_stacking;
    // Every presentation and tear-down moves it on; a grab that finishes for an older one is
    // dropped, so a finish() during the grab abandons that presentation.
    int m_generation = 0;
    bool m_escapeActive = false;
    bool m_lowered = false;
};

} // namespace vesk
