/*
 * Answers display, window and image requests over one shared X connection. The lists come straight
 * from query functions, while a grab first takes the given windows off the screen, then reads the
 * pixels, then lets the windows return.
 */
#include "platform/x11/X11ScreenSource.h"

#include "platform/x11/X11Displays.h"
#include "platform/x11/X11Grabber.h"
#include "platform/x11/X11WindowList.h"
#include "platform/x11/X11Withdrawal.h"
#include "platform/x11/XcbConnection.h"

namespace vesk::x11 {

Result<std::unique_ptr<X11ScreenSource>> X11ScreenSource::open(const QByteArray& displayName) {
    auto conn = XcbConnection::open(displayName);
    if (!conn)
        return fail(conn.error());
    return std::unique_ptr<X11ScreenSource>(new X11ScreenSource(std::move(*conn)));
}

// The grabber is built from the member, since the parameter has been moved from by then; m_conn
// must stay declared before m_grabber.
X11ScreenSource::X11ScreenSource(std::shared_ptr<XcbConnection> conn)
    : m_conn(std::move(conn)), m_grabber(std::make_unique<X11Grabber>(m_conn)) {}

X11ScreenSource::~X11ScreenSource() = default;

void X11ScreenSource::setWithdrawalTimes(std::chrono::milliseconds timeout, std::chrono::milliseconds settle) {
    m_timeout = timeout;
    m_settle = settle;
}

Result<std::vector<DisplayInfo>> X11ScreenSource::displays() { return queryDisplays(*m_conn); }

Result<std::vector<WindowInfo>> X11ScreenSource::windows() { return queryWindows(*m_conn); }

Result<QImage> X11ScreenSource::grab(const QRect& area, const std::set<std::uint32_t>& withdraw) {
    std::lock_guard lock(m_grabMutex);
    // Declared after the lock and so destroyed before it: the windows are put back before another
    // grab can start.
    std::unique_ptr<WindowWithdrawal> withdrawn;
    if (!withdraw.empty()) {
        auto w = WindowWithdrawal::withdraw(m_conn, withdraw, m_timeout, m_settle);
        if (!w)
            return fail(w.error());
        withdrawn = std::move(*w);
    }
    return m_grabber->grab(area);
    // `withdrawn` puts the windows back as it goes out of scope.
}

} // namespace vesk::x11
