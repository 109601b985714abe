#pragma once

#include "platform/ScreenSource.h"

#include <QByteArray>

#include <chrono>
#include <memory>
#include <mutex>

namespace vesk::x11 {

class XcbConnection;
class X11Grabber;

// The screen of an X11 session (or XWayland) over a connection of our own.
class X11ScreenSource final : public ScreenSource {
public:
    // Connects to `displayName` (empty: $DISPLAY); fails without a reachable X server.
    static Result<std::unique_ptr<X11ScreenSource>> open(const QByteArray& displayName = {});
    ~X11ScreenSource() override;

    QString backendName() const override { return QStringLiteral("x11"); }
    Result<std::vector<DisplayInfo>> displays() override;
    Result<std::vector<WindowInfo>> windows() override;
    Result<QImage> grab(const QRect& area, const std::set<std::uint32_t>& withdraw) override;

    // How long a grab waits for the server to confirm that our windows are gone, and how
    // long it then lets the rest of the desktop repaint.
    void setWithdrawalTimes(std::chrono::milliseconds timeout, std::chrono::milliseconds settle);

    X11Grabber& grabber() { return *m_grabber; }

private:
    explicit X11ScreenSource(std::shared_ptr<XcbConnection> conn);

    std::shared_ptr<XcbConnection> m_conn;
    std::unique_ptr<X11Grabber> m_grabber;
    // One grab at a time: two overlapping withdrawals would put back each other's windows.
    std::mutex m_grabMutex;
    std::chrono::milliseconds m_timeout{1000};
    std::chrono::milliseconds m_settle{80};
};

} // namespace vesk::x11
