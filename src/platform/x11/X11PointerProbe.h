#pragma once

#include "foundation/Error.h"
#include "platform/PointerProbe.h"

#include <QByteArray>
#include <QObject>

#include <memory>

class QSocketNotifier;

namespace vesk::x11 {

class XcbConnection;

// The pointer on X11, on a connection of our own: QueryPointer gives position and held
// buttons in one reply; presses are XInput 2 raw button presses selected on the root
// window, which the server reports for every client's clicks (a grab by another client
// included), read on the GUI thread when the connection's socket turns readable.
class X11PointerProbe : public QObject, public PointerProbe {
    Q_OBJECT
public:
    // Fails without a reachable X server.
    static Result<std::unique_ptr<X11PointerProbe>> open(const QByteArray& displayName = {});
    ~X11PointerProbe() override;

    std::optional<State> query() override;
    bool watchPresses(std::function<void()> onPress) override;

private:
    explicit X11PointerProbe(std::shared_ptr<XcbConnection> conn);
    void readEvents();
    void drainEvents(bool fromSocket);
    bool selectRawPresses(bool on);

    std::shared_ptr<XcbConnection> m_conn;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void()> m_onPress;
    std::uint8_t m_xinputOpcode = 0;
    bool m_xinput = false;
};

} // namespace vesk::x11
