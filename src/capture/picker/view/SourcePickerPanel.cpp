#include "capture/picker/view/SourcePickerPanel.h"

#include "platform/x11/XcbConnection.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QWindow>

#include <mutex>

namespace vesk {
namespace {

// The connection the panel's desktop requests go through, opened on first use.
x11::XcbConnection* desktopConnection() {
    static std::once_flag once;
    static std::shared_ptr<x11::XcbConnection> conn;
    std::call_once(once, [] {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return;
        if (auto opened = x11::XcbConnection::open())
            conn = std::move(*opened);
    });
    return conn.get();
}

} // namespace

SourcePickerPanel::KeyAction SourcePickerPanel::keyAction(int key, Qt::KeyboardModifiers modifiers) {
    if (modifiers & Qt::ControlModifier)
        return key == Qt::Key_F ? KeyAction::commandF : KeyAction::none;
    if (modifiers & (Qt::AltModifier | Qt::MetaModifier))
        return KeyAction::none;
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return KeyAction::returnKey;
    if (key == Qt::Key_Escape)
        return KeyAction::escapeKey;
    return KeyAction::none;
}

quint64 SourcePickerPanel::windowNumber() const {
    // The window handle's, not the widget's: when a new hint makes Qt replace the native
    // window, the widget goes on reporting the old number.
    const QWindow* handle = windowHandle();
    return handle && handle->handle() ? handle->winId() : m_lastWindowNumber;
}

SourcePickerPanel::SourcePickerPanel(QWidget* parent) : QWidget(parent, Qt::Dialog) {
    // Application-wide, so that the keys are seen before the focused child gets them.
    qApp->installEventFilter(this);
}

SourcePickerPanel::~SourcePickerPanel() { qApp->removeEventFilter(this); }

bool SourcePickerPanel::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Expose && watched == windowHandle()) {
        // The window manager has taken the window on: only now does it act on requests
        // about it. Once per native window (a new hint makes a new one).
        const quint64 number = windowNumber();
        m_lastWindowNumber = number;
        if (windowHandle()->isExposed() && m_joinedWindow != number) {
            m_joinedWindow = number;
            joinAllDesktops();
        }
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    const bool ours = watched == windowHandle()
                      || (watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this);
    if (!ours)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const KeyAction action = keyAction(key->key(), key->modifiers());
    if (action == KeyAction::none)
        return false;
    if (type == QEvent::ShortcutOverride) {
        // Claim the key, so that no application shortcut takes it before the press.
        event->accept();
        return true;
    }
    // The callback may end the session and close this panel; take a copy first.
    std::function<void()> callback = action == KeyAction::commandF  ? onCommandF
                                     : action == KeyAction::returnKey ? onReturnKey
                                                                      : onEscapeKey;
    if (callback)
        callback();
    return true;
}

void SourcePickerPanel::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (!event->isAccepted() || !onWillClose)
        return;
    QPointer<SourcePickerPanel> self(this);
    const quint64 number = windowNumber();
    QMetaObject::invokeMethod(
        qApp, [callback = onWillClose, self, number] { callback(self, number); }, Qt::QueuedConnection);
}

void SourcePickerPanel::setFloating(bool floating) {
    if (bool(windowFlags() & Qt::WindowStaysOnTopHint) == floating)
        return;
    const QRect where = geometry();
    const bool shown = isVisible();
    // Qt makes a new native window for the new hint and hides the widget meanwhile.
    setWindowFlag(Qt::WindowStaysOnTopHint, floating);
    setGeometry(where);
    if (shown)
        present();
}

void SourcePickerPanel::present() {
    show();
    raise();
    activateWindow();
}

void SourcePickerPanel::joinAllDesktops() {
    x11::XcbConnection* conn = desktopConnection();
    const quint64 number = windowNumber();
    if (!conn || !number)
        return;
    // EWMH: a mapped window asks the window manager to move it to "all desktops".
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(number);
    message.type = conn->ewmh()._NET_WM_DESKTOP;
    message.data.data32[0] = 0xFFFFFFFFu;
    message.data.data32[1] = 1; // from an application
    xcb_send_event(conn->get(), 0, conn->root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(conn->get());
}

} // namespace vesk
