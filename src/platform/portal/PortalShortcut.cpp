/*
 * Registers the shortcut struct and its list with QtDBus for marshalling.
 */
#include "platform/portal/PortalShortcut.h"

#include <QDBusMetaType>

namespace vesk {

void registerPortalShortcutTypes() {
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<PortalShortcutList>();
}

} // namespace vesk
