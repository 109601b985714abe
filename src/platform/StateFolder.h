#pragma once

#include <QString>

namespace vesk {

// Vesk's folder of the user's state, what outlives a run but is no setting or document
// (the debug logs, the instance lock): "$XDG_STATE_HOME/vesk", with ~/.local/state when the
// variable is unset or not absolute (a relative one is to be ignored).
QString userStateFolder();

} // namespace vesk
