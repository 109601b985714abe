#include "capture/scroll/view/ScrollControlPanel.h"

#include "foundation/Localization.h"
#include "platform/x11/XcbConnection.h"

#include <QGuiApplication>
#include <QVBoxLayout>
#include <QWindow>

#include <mutex>

namespace vesk {
namespace {

// The connection the panel's desktop request goes through, opened on first use.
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

ScrollControlPanel::ScrollControlPanel(ScrollControlPanelView::Callback callback, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
    setWindowTitle(localized("Scrolling Capture"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("ScrollControlPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new ScrollControlPanelView(ScrollCapturePhase::capturing(), std::move(callback), this);
    layout->addWidget(m_view);
    setFixedSize(kContentSize);
}

ScrollControlPanel::~ScrollControlPanel() = default;

quint64 ScrollControlPanel::windowNumber() const {
    const QWindow* handle = windowHandle();
    return handle && handle->handle() ? handle->winId() : 0;
}

void ScrollControlPanel::present() {
    show();
    raise();
}

bool ScrollControlPanel::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // The window manager acts on requests about a window only once it has taken it on.
    if (event->type() == QEvent::Expose && windowHandle() && windowHandle()->isExposed() && windowNumber() != m_joinedWindow) {
        m_joinedWindow = windowNumber();
        joinAllDesktops();
    }
    return handled;
}

void ScrollControlPanel::joinAllDesktops() {
    x11::XcbConnection* conn = desktopConnection();
    if (!conn || !m_joinedWindow)
        return;
    // EWMH: a mapped window asks the window manager to show it on every desktop, so that
    // switching desktops during a capture never hides its controls.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(m_joinedWindow);
    message.type = conn->ewmh()._NET_WM_DESKTOP;
    message.data.data32[0] = 0xFFFFFFFFu;
    message.data.data32[1] = 1; // from an application
    xcb_send_event(conn->get(), 0, conn->root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(conn->get());
}

} // namespace vesk

#include "moc_ScrollControlPanel.cpp"
