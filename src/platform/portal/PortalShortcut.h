#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace vesk {

// One shortcut as org.freedesktop.portal.GlobalShortcuts passes it: (sa{sv}), an id and its
// properties ("description", "preferred_trigger"; in answers "trigger_description").
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
using PortalShortcutList = QList<PortalShortcut>;

inline QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

inline const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

// Makes the types known to QtDBus; call before the first use (repeating is harmless).
void registerPortalShortcutTypes();

} // namespace vesk

Q_DECLARE_METATYPE(vesk::PortalShortcut)
Q_DECLARE_METATYPE(vesk::PortalShortcutList)
