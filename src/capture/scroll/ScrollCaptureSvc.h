#pragma once

#include "capture/RegionSelectionWindow.h"
#include "capture/ScrollCapture.h"
#include "capture/scroll/ScrollCaptureGeometry.h"
#include "capture/scroll/ScrollKeyMonitor.h"
#include "capture/scroll/ScrollSession.h"
#include "platform/atspi/AccessibilityScrollLocator.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class DesktopNotifier;
struct DesktopNotification;
class ScreenSource;
class ScrollControlPanel;

// What the service uses of the world around it; everything left empty takes the program's
// own. Tests put a portal screen, a shorter review or a notification recorder in.
struct ScrollCaptureEnvironment {
    // The screen layer: its windows, displays and kind (scrolling needs X11); the session's
    // when null.
    std::shared_ptr<ScreenSource> source;
    // The selection overlay; the shared one when null.
    RegionSelectionWindow* selection = nullptr;
    // Whether accessibility is switched on for this session; AT-SPI's status when empty.
    std::function<bool()> accessibilityTrusted;
    // The scroll target under a point within a rectangle; the accessibility queue when empty.
    std::function<void(const QPointF&, const QRectF&, QObject*, std::function<void(std::optional<atspi::AccessibilityScrollTarget>)>)>
        locateScrollTarget;
    // Where the desktop's notification server is.
    QDBusConnection bus = QDBusConnection::sessionBus();
    ScrollSessionTuning tuning;
    // Handed to every session (its wheel defaults to the platform's XTEST on X11).
    ScrollSessionEnvironment session;
};

// The one entry to scroll capture: it lets the user choose an area or a window (or takes a
// rectangle already chosen), checks that automatic scrolling can work, runs one
// ScrollSession at a time with its control panel and key monitors, relays Continue, Done
// and Cancel to it, and hands the stitched capture (or nothing) to the caller. Every
// request ends in exactly one call of its completion, except a run that finds itself
// replaced. GUI thread.
class ScrollCaptureSvc : public QObject, public ScrollCapture {
    Q_OBJECT
public:
    // The application's service, made on first use.
    static ScrollCaptureSvc& shared();

    explicit ScrollCaptureSvc(ScrollCaptureEnvironment environment = {}, QObject* parent = nullptr);
    ~ScrollCaptureSvc() override;

    // --- The port the capture coordinator uses ---
    void start(Completion completion) override;
    bool hasSession() const override { return m_session != nullptr || m_starting; }
    void raiseSessionWindow() override;
    // The coordinator's variant: on false it ends the capture itself.
    bool ensureScrollPermissions() override;
    void startSession(std::uint32_t displayId, const QRectF& rect, Completion completion) override;

    // --- Operations ---
    // The scrolling permissions for start(): on false `completion` has had nothing.
    bool ensureScrollPermissions(const Completion& completion);
    void handleRegionSelection(const std::optional<RegionSelectionWindow::Result>& result, const Completion& completion);
    void cancel();
    void handleControlAction(ScrollControlAction action);

    // The content area of a window of the window list; nothing when it has none usable.
    std::optional<QRectF> contentArea(std::uint32_t windowId) const;
    // The process of the topmost window of another application at `point` (logical).
    std::optional<std::int64_t> ownerPidOfWindow(const QPointF& point) const;

    // --- State ---
    ScrollSession* session() const { return m_session.get(); }
    ScrollControlPanel* sessionWindow() const;
    bool monitorsInstalled() const { return m_keys.localInstalled() || m_keys.globalInstalled(); }

private:
    // Why the permission check refused: the caller's own refusal runs after the log line.
    bool checkPermissions(const std::function<void()>& refuse);
    bool onX11() const;
    std::shared_ptr<ScreenSource> source() const;
    RegionSelectionWindow& selection() const;
    std::vector<ScrollCaptureGeometry::Window> logicalWindows() const;
    std::vector<atspi::AccessibleWindowHint> windowHints() const;
    void locate(const QRectF& rect, std::function<void(std::optional<atspi::AccessibilityScrollTarget>)> done);
    void beginSession(std::uint32_t displayId, const QRectF& rect, const Completion& completion,
                      std::optional<atspi::AccessibilityScrollTarget> target);
    void showPanel(const QRectF& rect);
    void closePanel();
    void installMonitors();
    void removeMonitors();
    bool handleShortcut(ScrollShortcut shortcut);
    bool gateOpen(std::optional<std::int64_t> frontPid) const;
    bool requestFinish();
    bool requestContinue();
    void notify(const DesktopNotification& notification);
    void dropSession();

    ScrollCaptureEnvironment m_env;
    std::unique_ptr<ScrollSession> m_session;
    QPointer<ScrollControlPanel> m_sessionWindow;
    ScrollKeyMonitor m_keys;
    // A session being prepared (the accessibility search is under way): the next request
    // is refused as if it ran.
    bool m_starting = false;
    std::unique_ptr<DesktopNotifier> m_notifier;
};

} // namespace vesk
