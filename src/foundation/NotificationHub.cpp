/*
 * Relays named notifications through one Qt signal; the shared hub is built on first use.
 */
#include "foundation/NotificationHub.h"

namespace vesk {

NotificationHub& NotificationHub::shared() {
    static NotificationHub hub;
    return hub;
}

void NotificationHub::post(const QString& name, const QVariant& object) { emit notified(name, object); }

} // namespace vesk

#include "moc_NotificationHub.cpp"
