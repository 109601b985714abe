#pragma once

namespace vesk {

// Whether an update may install now: the update module cannot see the shell, so the
// application answers. True while a capture, recording, scroll capture or export runs,
// while an editor holds unsaved changes, or while the area-selection overlay shows.
class AppBusyProbe {
public:
    virtual ~AppBusyProbe() = default;
    virtual bool isAppBusy() const = 0;
};

// Lets the termination of an installation through the shell's quit policy.
class QuitControl {
public:
    virtual ~QuitControl() = default;
    virtual void setForceQuit(bool on) = 0;
};

} // namespace vesk
