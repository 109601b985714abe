#pragma once

#include "recording/controls/RecordingPanelView.h"
#include "recording/controls/RecordingPanelWindow.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>



namespace vesk {

class LatestValueRelay;
namespace x11 {
class X11RootPropertyWatcher;
}
class RecordingFeed;

// The camera or the microphone, for the alert of a refused device.
enum class MediaDevice { microphone, camera };

// Owns the floating recording panel while a recording is set up and while it runs:
// places it beside the recorded area on the recorded display, keeps it above other
// windows and on every desktop, hides the application's other windows meanwhile, drives
// its view with the recorder's state, time and levels, turns Esc into stop or cancel,
// and shows the alert of a refused camera or microphone. GUI thread.
class RecordingPanel final : public QObject {
    Q_OBJECT
public:
    using OutputSizeProvider = RecordingPanelView::OutputSizeProvider;
    using ActionCallback = RecordingPanelView::ActionCallback;

    // The application's panel, fed by the application's recorder.
    static RecordingPanel& shared();
    explicit RecordingPanel(RecordingFeed& feed, RecordingPanelView::DeviceListers devices = RecordingPanelView::DeviceListers::system(),
                            QObject* parent = nullptr);
    ~RecordingPanel() override;

    // Opens the panel in the set-up face. Ignored (the first callback stays) while open.
    void show(const RecordingPanelConfiguration& configuration, std::optional<std::uint32_t> displayId,
              std::optional<QRectF> anchorRect, OutputSizeProvider outputSizeProvider, ActionCallback callback);
    // Closes the panel and gives back all that show took: the recorder's values, the Esc
    // handling, the hidden windows; then runs the dismiss callback once. Harmless when
    // closed, also from inside the panel's own handlers.
    void dismiss();
    bool isOpen() const { return !m_window.isNull(); }
    void setOnDismiss(std::function<void()> onDismiss) { m_onDismiss = std::move(onDismiss); }

    RecordingPanelWindow* window() const { return m_window; }
    RecordingPanelView* view() const { return m_view; }
    // The panel's X window; 0 when closed or not on X11.
    std::uint32_t windowId() const;
    // Moves an open panel out of `rect` (global logical) when it overlaps it, by the same
    // rule as the first placement.
    void moveClearOf(const QRectF& rect);

    // "Camera Permission Needed" / "Microphone Permission Needed": window-modal on the
    // panel when it is open, else application-modal. Returns at once.
    void showPermissionAlert(MediaDevice device);
    QMessageBox* permissionAlert() const { return m_permissionAlert; }
    // What "Open Settings" does besides dismissing the panel: close the area selection
    // and hide the region indicator. Set by whoever wires the recording controls.
    void setBeforeOpeningSettings(std::function<void()> hook) { m_beforeOpeningSettings = std::move(hook); }

    // The windows hidden while the panel is up (for tests).
    int hiddenPeerWindowCount() const { return int(m_hiddenPeers.size()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void hidePeerWindows();
    void restorePeerWindows();
    void restorePeerWindowsNow();
    void place(std::optional<std::uint32_t> displayId, std::optional<QRectF> anchorRect);
    void assertLevel();
    void subscribe();
    void handleEscape();
    void openSettings(MediaDevice device);

    RecordingFeed& m_feed;
    RecordingPanelView::DeviceListers m_devices;
    QPointer<RecordingPanelWindow> m_window;
    QPointer<RecordingPanelView> m_view;
    std::vector<QMetaObject::Connection> m_subscriptions;
    std::unique_ptr<LatestValueRelay> m_micRelay;
    std::unique_ptr<LatestValueRelay> m_audioRelay;
    bool m_escapeFilterInstalled = false;
    ActionCallback m_callback;
    std::vector<QPointer<QWidget>> m_hiddenPeers;
    // While the window manager moves the focus away from the closed panel: the peers come
    // back only after, so that its fallback does not pick one of them.
    std::unique_ptr<x11::X11RootPropertyWatcher> m_activeWindowWatch;
    QTimer* m_restoreDeadline = nullptr;
    // Restored windows that take no focus until they show.
    std::vector<QPointer<QWindow>> m_refusingFocus;
    std::function<void()> m_onDismiss;
    std::function<void()> m_beforeOpeningSettings;
    std::optional<std::uint32_t> m_displayId;
    QPointer<QMessageBox> m_permissionAlert;
    bool m_levelChecked = false;
    // The Esc that the front-most popup or dialog took: seen again, it is still theirs.
    std::optional<quint64> m_frontEscapeTimestamp;
    std::uint32_t m_closedPanelId = 0;
};

} // namespace vesk
