#pragma once

#include "foundation/Beeper.h"

namespace vesk {

// The desktop's bell (QApplication::beep: the X bell, or the platform's alert sound).
class SystemBeeper final : public Beeper {
public:
    void beep() override;
};

// The beeper the application's windows use: a SystemBeeper unless another was installed.
Beeper& appBeeper();
// Installs `beeper` (not owned) in place of the system one; nullptr restores it.
void setAppBeeper(Beeper* beeper);

} // namespace vesk
