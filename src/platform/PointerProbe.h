#pragma once

#include <QPointF>

#include <cstdint>
#include <functional>
#include <optional>

namespace vesk {

// The mouse pointer as a recording samples it: where it is and which buttons are held,
// and every press of a button anywhere on the desktop, whichever application it goes to.
// GUI thread.
class PointerProbe {
public:
    struct State {
        QPointF position;            // Qt's logical desktop coordinates, y-down
        std::uint32_t buttons = 0;   // bit n: button n + 1 held (left, middle, right)
    };
    virtual ~PointerProbe() = default;
    // Nothing when the pointer cannot be read (display server gone).
    virtual std::optional<State> query() = 0;
    // `onPress` runs on the GUI thread for each press of a button (not a wheel step);
    // an empty function ends the watch. False when presses cannot be watched.
    virtual bool watchPresses(std::function<void()> onPress) = 0;
};

} // namespace vesk
