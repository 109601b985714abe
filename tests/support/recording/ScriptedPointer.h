#pragma once

#include "platform/PointerProbe.h"

#include <functional>
#include <optional>

namespace vesk::test {

// A pointer that is where the test puts it, with the buttons the test holds; press()
// reports a press as the click watch would.
class ScriptedPointer : public PointerProbe {
public:
    std::optional<State> state = State{};

    void moveTo(double x, double y, std::uint32_t buttons = 0) { state = State{QPointF(x, y), buttons}; }
    void press() {
        if (m_onPress)
            m_onPress();
    }
    bool watching() const { return bool(m_onPress); }

    std::optional<State> query() override { return state; }
    bool watchPresses(std::function<void()> onPress) override {
        m_onPress = std::move(onPress);
        return true;
    }

private:
    std::function<void()> m_onPress;
};

} // namespace vesk::test
