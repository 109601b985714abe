#include "recording/controls/RecordingPanel.h"

#include "capture/OverlayStacking.h"
#include "capture/ScreenPermissionAlert.h"
#include "foundation/AppLogger.h"
#include "foundation/Localization.h"
#include "platform/ScreenSource.h"
#include "platform/x11/X11RootPropertyWatcher.h"
#include "platform/x11/X11WindowDesktop.h"
#include "platform/x11/XcbConnection.h"
#include "recording/controls/LatestValueRelay.h"
#include "recording/controls/PanelPlacement.h"
#include "recording/controls/RecordingFeed.h"
#include "recording/controls/RecordingPanelWindow.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <mutex>

namespace vesk {
namespace {

using namespace std::chrono_literals;

// The level the panel must keep: the status bar's on the original platform. On X11 it
// reads back as this while the window manager keeps the panel above normal windows.
constexpr int kPanelLevel = 25;
// The recorded level can come a hundred times a second; the wave needs no more than this.
constexpr auto kRecordedAudioInterval = 33ms;
// The settings application starts after the panel and the selection have gone, so that
// it does not open beneath them.
constexpr auto kOpenSettingsDelay = 120ms;
// The longest the hidden windows wait for the window manager to move the focus on.
constexpr auto kFocusFallbackWait = 1000ms;

bool panelOnX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// Our own connection for the window-manager requests Qt has no call for.
x11::XcbConnection* desktopConnection() {
    static std::once_flag once;
    static std::shared_ptr<x11::XcbConnection> conn;
    std::call_once(once, [] {
        if (!panelOnX11())
            return;
        if (auto opened = x11::XcbConnection::open())
            conn = std::move(*opened);
    });
    return conn.get();
}

// The application's screens' usable frames, and the index of the one showing the
// display (the display's identifier is made from the output's name, which Qt's screen
// carries too); the primary screen's index when none does.
std::pair<std::vector<QRectF>, std::size_t> screenFrames(std::optional<std::uint32_t> displayId) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    std::vector<QRectF> frames;
    std::size_t target = 0;
    bool matched = false;
    for (QScreen* s : screens) {
        if (!matched && displayId && displayIdForName(s->name().toUtf8()) == *displayId) {
            target = frames.size();
            matched = true;
        } else if (!matched && s == QGuiApplication::primaryScreen()) {
            target = frames.size();
        }
        frames.emplace_back(s->availableGeometry());
    }
    return {frames, target};
}

struct PermissionTexts {
    const char* message;
    const char* informative;
    const char* gnomePanel;
};

PermissionTexts permissionTexts(MediaDevice device) {
    if (device == MediaDevice::camera)
        return {"Camera Permission Needed",
                "Vesk could not open the camera: the system refused access, another application is using it, or "
                "no camera is connected.\n\nClose other applications that use the camera, check that your camera "
                "is allowed in your desktop's privacy settings, then turn Webcam on again.",
                "camera"};
    return {"Microphone Permission Needed",
            "The sound server refused Vesk access to the microphone.\n\nAllow microphone access for Vesk in your "
            "desktop's privacy or sound settings, then turn Microphone on again.",
            "microphone"};
}

} // namespace

RecordingPanel& RecordingPanel::shared() {
    static RecordingPanel panel(RecordingFeed::shared());
    return panel;
}

RecordingPanel::RecordingPanel(RecordingFeed& feed, RecordingPanelView::DeviceListers devices, QObject* parent)
    : QObject(parent), m_feed(feed), m_devices(std::move(devices)) {}

RecordingPanel::~RecordingPanel() {
    m_onDismiss = nullptr;
    dismiss();
    restorePeerWindowsNow();
}

std::uint32_t RecordingPanel::windowId() const {
    if (!m_window || !panelOnX11())
        return 0;
    const QWindow* handle = m_window->windowHandle();
    return handle && handle->handle() ? std::uint32_t(handle->winId()) : 0;
}

void RecordingPanel::show(const RecordingPanelConfiguration& configuration, std::optional<std::uint32_t> displayId,
                          std::optional<QRectF> anchorRect, OutputSizeProvider outputSizeProvider, ActionCallback callback) {
    if (m_window)
        return;
    m_callback = std::move(callback);
    const QPointer<RecordingPanel> self(this);
    auto* view = new RecordingPanelView(configuration, std::move(outputSizeProvider),
                                        [self](const RecordingPanelAction& action) {
                                            // After dismiss there is no callback: the action is dropped.
                                            if (self && self->m_callback)
                                                ActionCallback(self->m_callback)(action);
                                        },
                                        m_devices);
    auto* window = new RecordingPanelWindow(view);
    m_window = window;
    m_view = view;
    m_displayId = displayId;
    m_levelChecked = false;

    hidePeerWindows();
    // Elsewhere than on X11 (Wayland) the compositor places the window and has no levels
    // for clients; the panel is an ordinary window there.
    if (!panelOnX11())
        window->setWindowFlag(Qt::WindowStaysOnTopHint, false);
    window->resizeToFit();
    if (panelOnX11()) {
        place(displayId, anchorRect);
        // The desktop property goes on before the window is mapped.
        window->winId();
        if (x11::XcbConnection* conn = desktopConnection())
            x11::joinAllDesktops(*conn, windowId());
        window->windowHandle()->installEventFilter(this);
    }
    // Above the region indicator (24 while recording) and the lowered selection overlay.
    OverlayStacking::shared().registerWindow(window, kPanelLevel);
    // The window holds the activation lease while shown.
    window->show();
    window->raise();
    window->activateWindow();
    // Once more on the next turn: a window manager still busy with the map can take the
    // first activation as a request from a window it does not know yet.
    QTimer::singleShot(0, window, [window] {
        window->raise();
        window->activateWindow();
    });
    subscribe();
    qApp->installEventFilter(this);
    m_escapeFilterInstalled = true;
}

void RecordingPanel::place(std::optional<std::uint32_t> displayId, std::optional<QRectF> anchorRect) {
    const auto [frames, target] = screenFrames(displayId);
    if (frames.empty())
        return;
    if (const auto origin = panel::placePanel(frames, target, m_window->size(), anchorRect))
        m_window->move(QPoint(int(std::lround(origin->x())), int(std::lround(origin->y()))));
}

void RecordingPanel::moveClearOf(const QRectF& rect) {
    if (!m_window || !panelOnX11())
        return;
    if (!QRectF(m_window->frameGeometry()).intersects(rect))
        return;
    place(m_displayId, rect);
}

void RecordingPanel::assertLevel() {
    x11::XcbConnection* conn = desktopConnection();
    const std::uint32_t id = windowId();
    if (!conn || !id)
        return;
    // The window is mapped now: a window manager heeds the request for all desktops only
    // for windows it manages.
    x11::joinAllDesktops(*conn, id);
    const int level = x11::hasStateAbove(*conn, id) ? kPanelLevel : 0;
    if (level < kPanelLevel) {
        AppLogger::log(QStringLiteral("[Recording] panel level %1 < %2, Restoring required .statusBar window level")
                               .arg(level)
                               .arg(kPanelLevel),
                       LogLevel::warning);
        x11::requestStateAbove(*conn, id);
    }
}

void RecordingPanel::subscribe() {
    RecordingPanelView* view = m_view;
    m_micRelay = std::make_unique<LatestValueRelay>();
    m_audioRelay = std::make_unique<LatestValueRelay>(std::chrono::milliseconds(kRecordedAudioInterval));
    connect(m_micRelay.get(), &LatestValueRelay::delivered, view, &RecordingPanelView::setMicrophoneLevel);
    connect(m_audioRelay.get(), &LatestValueRelay::delivered, view, &RecordingPanelView::updateRecordingAudioLevel);
    LatestValueRelay* mic = m_micRelay.get();
    LatestValueRelay* audio = m_audioRelay.get();
    m_subscriptions = {
        connect(&m_feed, &RecordingFeed::stateChanged, view, &RecordingPanelView::applyState, Qt::QueuedConnection),
        connect(&m_feed, &RecordingFeed::elapsedSecondsChanged, view, &RecordingPanelView::updateElapsedTime,
                Qt::QueuedConnection),
        // The relays take the levels on the recorder's threads and hand the newest over.
        connect(&m_feed, &RecordingFeed::micLevelChanged, mic, [mic](float level) { mic->push(level); }, Qt::DirectConnection),
        connect(&m_feed, &RecordingFeed::recordingAudioLevelChanged, audio, [audio](float level) { audio->push(level); },
                Qt::DirectConnection),
    };
    // The present values arrive as the next ones would: on a later turn of the loop.
    QMetaObject::invokeMethod(
        view,
        [view, feed = &m_feed] {
            view->applyState(feed->state());
            view->updateElapsedTime(feed->elapsedSeconds());
            view->setMicrophoneLevel(feed->micLevel());
        },
        Qt::QueuedConnection);
}

void RecordingPanel::dismiss() {
    if (m_escapeFilterInstalled) {
        qApp->removeEventFilter(this);
        m_escapeFilterInstalled = false;
    }
    for (const QMetaObject::Connection& c : m_subscriptions)
        disconnect(c);
    m_subscriptions.clear();
    m_micRelay.reset();
    m_audioRelay.reset();
    if (m_view)
        m_view->tearDown();
    const bool panelHadFocus = m_window && m_window->isActiveWindow();
    m_closedPanelId = windowId();
    if (m_window) {
        OverlayStacking::shared().unregisterWindow(m_window);
        m_window->hide();
        // dismiss can run inside the panel's own button or key handler.
        m_window->deleteLater();
    }
    m_window = nullptr;
    m_view = nullptr;
    m_callback = nullptr;
    if (panelHadFocus)
        restorePeerWindows();
    else
        restorePeerWindowsNow();
    if (std::function<void()> onDismiss = std::exchange(m_onDismiss, nullptr))
        onDismiss();
}

void RecordingPanel::hidePeerWindows() {
    // Windows still waiting to come back from the last panel stay hidden for this one.
    m_activeWindowWatch.reset();
    if (m_restoreDeadline) {
        m_restoreDeadline->deleteLater();
        m_restoreDeadline = nullptr;
    }
    std::erase_if(m_hiddenPeers, [](const QPointer<QWidget>& w) { return w.isNull() || w->isVisible(); });
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if (w == m_window || !w->isVisible() || (type != Qt::Window && type != Qt::Dialog))
            continue;
        // Windows kept above others (another panel, a toolbar), windows the window manager
        // never sees (the tray icon's, docked in the tray: once unmapped the tray lets it go)
        // and file dialogs the user is working in stay where they are.
        if ((w->windowFlags() & (Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint)) || qobject_cast<QFileDialog*>(w))
            continue;
        m_hiddenPeers.emplace_back(w);
        // A window closed while hidden must not come back.
        w->installEventFilter(this);
        w->hide();
    }
    if (!m_hiddenPeers.empty())
        AppLogger::log(QStringLiteral("[Recording] Temporarily hiding %1 normal Vesk windows during recording setup")
                               .arg(m_hiddenPeers.size()),
                       LogLevel::info);
}

void RecordingPanel::restorePeerWindows() {
    if (m_hiddenPeers.empty() || !panelOnX11()) {
        restorePeerWindowsNow();
        return;
    }
    // The closed panel had the focus: the window manager now gives it to the window
    // focused before, which would be one of ours shown again too soon.
    // Settled once another window is active; a window manager that finds none to focus
    // leaves the deadline to end the wait.
    const std::uint32_t closedPanel = m_closedPanelId;
    if (auto watch = x11::X11RootPropertyWatcher::open("_NET_ACTIVE_WINDOW")) {
        m_activeWindowWatch = std::move(*watch);
        connect(m_activeWindowWatch.get(), &x11::X11RootPropertyWatcher::changed, this, [this, closedPanel] {
            x11::XcbConnection* conn = desktopConnection();
            const std::uint32_t active = conn ? x11::activeWindow(*conn) : 0;
            if (active != 0 && active != closedPanel)
                QMetaObject::invokeMethod(this, &RecordingPanel::restorePeerWindowsNow, Qt::QueuedConnection);
        });
    }
    m_restoreDeadline = new QTimer(this);
    m_restoreDeadline->setSingleShot(true);
    connect(m_restoreDeadline, &QTimer::timeout, this, &RecordingPanel::restorePeerWindowsNow);
    m_restoreDeadline->start(kFocusFallbackWait);
}

void RecordingPanel::restorePeerWindowsNow() {
    m_activeWindowWatch.reset();
    if (m_restoreDeadline) {
        m_restoreDeadline->deleteLater();
        m_restoreDeadline = nullptr;
    }
    const std::vector<QPointer<QWidget>> peers = std::exchange(m_hiddenPeers, {});
    for (const QPointer<QWidget>& w : peers) {
        if (!w)
            continue;
        w->removeEventFilter(this);
        if (w->isVisible())
            continue;
        // Back behind the other windows, without taking the focus from what has it now. A
        // window manager that focuses every window it takes on (openbox's focusNew) would
        // still give it the focus: until the window shows, it takes none.
        const bool quiet = w->testAttribute(Qt::WA_ShowWithoutActivating);
        w->setAttribute(Qt::WA_ShowWithoutActivating, true);
        QWindow* handle = w->windowHandle();
        const bool refusesFocus = handle && handle->flags().testFlag(Qt::WindowDoesNotAcceptFocus);
        if (handle && !refusesFocus) {
            handle->setFlag(Qt::WindowDoesNotAcceptFocus, true);
            m_refusingFocus.emplace_back(handle);
            handle->installEventFilter(this);
        }
        w->show();
        w->lower();
        w->setAttribute(Qt::WA_ShowWithoutActivating, quiet);
    }
    // However the window manager deals with them, none stays unable to take the focus.
    if (!m_refusingFocus.empty())
        QTimer::singleShot(kFocusFallbackWait, this, [this] {
            for (const QPointer<QWindow>& handle : std::exchange(m_refusingFocus, {}))
                if (handle) {
                    handle->setFlag(Qt::WindowDoesNotAcceptFocus, false);
                    handle->removeEventFilter(this);
                }
        });
}

bool RecordingPanel::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Close && watched->isWidgetType()) {
        std::erase_if(m_hiddenPeers, [&](const QPointer<QWidget>& w) { return w.isNull() || w == watched; });
        watched->removeEventFilter(this);
        return false;
    }
    if (type == QEvent::Expose) {
        // A restored window is on screen: the window manager has placed the focus; it may
        // take the focus again from now on.
        const auto it = std::ranges::find(m_refusingFocus, watched);
        if (it != m_refusingFocus.end()) {
            (*it)->setFlag(Qt::WindowDoesNotAcceptFocus, false);
            (*it)->removeEventFilter(this);
            m_refusingFocus.erase(it);
        }
    }
    if (type == QEvent::Expose && m_window && watched == m_window->windowHandle()) {
        if (!m_levelChecked && m_window->windowHandle()->isExposed()) {
            m_levelChecked = true;
            assertLevel();
        }
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
        return false;
    // The front-most thing takes Esc first: an open popup list closes, a dialog of ours
    // (an alert on the panel) answers it. Only then does Esc stop or cancel. A popup may
    // close on the shortcut check already, so the press that follows belongs to it too.
    const auto timestamp = static_cast<QKeyEvent*>(event)->timestamp();
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) {
        m_frontEscapeTimestamp = timestamp;
        return false;
    }
    // The same key seen again on its way to the widget, once its popup has closed.
    if (m_frontEscapeTimestamp && *m_frontEscapeTimestamp == timestamp)
        return false;
    if (type == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    handleEscape();
    return true;
}

void RecordingPanel::handleEscape() {
    if (!m_callback)
        return;
    const RecordingState state = m_feed.state();
    const auto kind = state == RecordingState::recording || state == RecordingState::paused ? RecordingPanelAction::Kind::stop
                                                                                            : RecordingPanelAction::Kind::cancel;
    // The callback may dismiss the panel and clear itself.
    ActionCallback callback = m_callback;
    callback(RecordingPanelAction::of(kind));
}

void RecordingPanel::showPermissionAlert(MediaDevice device) {
    const PermissionTexts texts = permissionTexts(device);
    QWidget* parent = m_window;
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), localized(texts.message), QMessageBox::NoButton, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(localized(texts.informative));
    const std::optional<DesktopSettingsPage> page = desktopPrivacySettings(QString::fromLatin1(texts.gnomePanel));
    QPushButton* settings = page ? box->addButton(localized("Open Settings"), QMessageBox::AcceptRole) : nullptr;
    QPushButton* ok = box->addButton(localized("OK"), QMessageBox::RejectRole);
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    if (parent) {
        // A sheet of the panel: modal to it alone, and above it as the panel is above others.
        box->setWindowModality(Qt::WindowModal);
        box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    } else {
        box->setWindowModality(Qt::ApplicationModal);
    }
    m_permissionAlert = box;
    const QPointer<RecordingPanel> self(this);
    connect(box, &QMessageBox::buttonClicked, this, [self, settings, device](QAbstractButton* clicked) {
        if (self && settings && clicked == settings)
            self->openSettings(device);
    });
    // Not exec(): a dismiss of the panel while the alert is up takes the alert with it.
    if (parent)
        box->open();
    else
        box->show();
    box->raise();
    box->activateWindow();
}

void RecordingPanel::openSettings(MediaDevice device) {
    const std::optional<DesktopSettingsPage> page =
        desktopPrivacySettings(QString::fromLatin1(permissionTexts(device).gnomePanel));
    if (!page)
        return;
    if (m_beforeOpeningSettings)
        m_beforeOpeningSettings();
    dismiss();
    QTimer::singleShot(kOpenSettingsDelay, qApp, [page = *page] {
        if (!QProcess::startDetached(page.program, page.arguments))
            AppLogger::log(QStringLiteral("[Recording] The desktop's privacy settings could not be opened"), LogLevel::error);
    });
}

} // namespace vesk
