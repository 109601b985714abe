#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QObject>

#include <optional>



namespace vesk {

// The desktop's light/dark preference, as the freedesktop portal publishes it in the
// setting "color-scheme" of the namespace "org.freedesktop.appearance".
class DesktopColorScheme : public QObject {
    Q_OBJECT
public:
    // The portal's values: 0 no preference, 1 prefer dark, 2 prefer light.
    enum class Preference { noPreference = 0, dark = 1, light = 2 };

    // The read happens on the GUI thread, so it must never hold it up for long.
    static constexpr int kReadTimeoutMs = 250;

    // Over the session bus.
    explicit DesktopColorScheme(QObject* parent = nullptr);
    DesktopColorScheme(const QDBusConnection& bus, QObject* parent = nullptr);

    // Absent when no portal answers in time or it has no such setting. Portals of version
    // 2 and later answer ReadOne; older ones only the deprecated Read, which is tried next.
    std::optional<Preference> read(int timeoutMs = kReadTimeoutMs) const;
    // Asks the portal now without waiting for the answer, which the next read() takes if
    // it comes within kFreshMs (a read later asks again). At start-up, so that starting
    // the portal (which the bus may have to launch first) overlaps the rest of the launch
    // instead of holding up the GUI thread before the first window.
    void startRead(int timeoutMs = kReadTimeoutMs);
    static constexpr int kFreshMs = 5000;

signals:
    // The desktop's preference changed (the portal's SettingChanged signal).
    void changed(vesk::DesktopColorScheme::Preference preference);

private slots:
    // Slots taking the whole message are matched without any D-Bus type lookup.
    void onSettingChanged(const QDBusMessage& message);

private:
    QDBusConnection m_bus;
    mutable std::optional<QDBusPendingCall> m_started;
    QElapsedTimer m_startedAt;
};

} // namespace vesk
