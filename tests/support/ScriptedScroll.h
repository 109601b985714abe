#pragma once

#include "platform/SyntheticScroll.h"

#include <functional>
#include <vector>

namespace vesk::test {

// Wheel input that goes nowhere: it records the clicks of each event and answers the
// permission and the activation as the test sets them.
class ScriptedScroll : public SyntheticScroll {
public:
    bool permitted = true;
    std::vector<int> events; // clicks of each posted event
    // Runs after each posted event (a key press between two events).
    std::function<void()> afterEvent;

    bool isPermitted() override { return permitted; }
    bool scrollAt(const QPoint&, int clicks) override {
        events.push_back(clicks);
        if (afterEvent)
            afterEvent();
        return true;
    }
    std::optional<QPoint> pointerPosition() override { return QPoint(); }
    void movePointer(const QPoint&) override {}
    bool isProcessActive(std::int64_t) override { return false; }
    bool activateProcessWindow(std::int64_t, const QPoint&) override { return false; }
};

} // namespace vesk::test
