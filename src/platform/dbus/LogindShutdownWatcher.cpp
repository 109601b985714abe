#include "platform/dbus/LogindShutdownWatcher.h"

namespace vesk {

LogindShutdownWatcher::LogindShutdownWatcher(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus)) {
    // Naming the service makes QtDBus deliver only what its current owner sends.
    m_watching = m_bus.isConnected() &&
                 m_bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                               QStringLiteral("PrepareForShutdown"), this, SLOT(onPrepareForShutdown(bool)));
}

void LogindShutdownWatcher::onPrepareForShutdown(bool start) { emit prepareForShutdown(start); }

} // namespace vesk

#include "moc_LogindShutdownWatcher.cpp"
