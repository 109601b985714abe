#pragma once

#include "platform/ScreenSource.h"

#include <QDBusConnection>
#include <QObject>

#include <chrono>
#include <memory>

namespace vesk {

// The screen of a Wayland session: the monitors as Qt knows them, pixels through the
// desktop portal's screenshot. There is no window list, and our own windows cannot be
// taken off the screen for the picture (the compositor gives no way to confirm it), so
// the withdrawal set is ignored.
class PortalScreenSource final : public ScreenSource {
public:
    // Make it on the GUI thread; `bus` is the session bus in the application.
    explicit PortalScreenSource(QDBusConnection bus, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    ~PortalScreenSource() override;

    QString backendName() const override { return QStringLiteral("portal"); }
    // From Qt's screens, read on the GUI thread (a worker waits for it).
    Result<std::vector<DisplayInfo>> displays() override;
    Result<std::vector<WindowInfo>> windows() override;
    // Call it off the GUI thread: the portal answers through the GUI thread's event loop,
    // which this call waits for. `area` is cut out of the picture of the whole desktop.
    Result<QImage> grab(const QRect& area, const std::set<std::uint32_t>& withdraw) override;

    // The part of a whole-desktop picture that shows `area` (device pixels of the display
    // it lies on: a whole display's geometry, or within the first display that holds it),
    // given the desktop's displays; the picture may come at another scale.
    static Result<QImage> cropDesktop(const QImage& desktop, const std::vector<DisplayInfo>& displays,
                                      const QRect& area);

private:
    QDBusConnection m_bus;
    std::chrono::milliseconds m_timeout;
    std::unique_ptr<QObject> m_context;
};

} // namespace vesk
