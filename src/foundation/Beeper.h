#pragma once

namespace vesk {

// The system's alert sound, which the application plays when it refuses an action. Models
// get one injected; windows use the application's (src/ui/SystemBeeper.h). Tests count.
class Beeper {
public:
    virtual ~Beeper() = default;
    virtual void beep() = 0;
};

} // namespace vesk
