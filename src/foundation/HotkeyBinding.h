#pragma once

#include <QKeyCombination>
#include <QString>

namespace vesk {

// One system-wide key binding: `keys` pressed anywhere on the desktop activates `id`. A
// plain value, so that the stored bindings (GlobalHotkeyBindings) need no platform backend.
struct HotkeyBinding {
    QString id;
    QKeyCombination keys;
};

} // namespace vesk
