#pragma once

#include "platform/GlobalHotkeys.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QPointer>

namespace vesk {

class PortalRequest;

// Global hot keys through the desktop portal's GlobalShortcuts interface (Wayland, and any
// desktop whose portal backend implements it): a session is created, the bindings are
// offered with their keys as preferred triggers, and the desktop (usually after asking the
// user) answers which ones it bound; Activated then names the pressed one. A portal
// without the interface makes every binding `unavailable` (unavailableReason() says why):
// the user then binds the capture commands in the desktop's own keyboard settings.
//
// A new set of bindings closes the session and starts a new one, since a portal of
// version 1 binds a session's shortcuts once.
class PortalGlobalHotkeys final : public GlobalHotkeys {
    Q_OBJECT
public:
    static constexpr const char* kInterface = "org.freedesktop.portal.GlobalShortcuts";

    explicit PortalGlobalHotkeys(QDBusConnection bus, QObject* parent = nullptr);
    ~PortalGlobalHotkeys() override;

    void setBindings(const std::vector<HotkeyBinding>& bindings) override;
    QString unavailableReason() const override { return m_unavailable; }

    // The trigger text of the shortcuts specification ("CTRL+SHIFT+3"); empty when the key
    // has no name there (the desktop then lets the user choose).
    static QString triggerOf(QKeyCombination keys);

private slots:
    void onActivated(const QDBusMessage& message);

private:
    void start();
    void createSession();
    void bind();
    void closeSession();
    void markAll(State state);
    void becomeUnavailable(const QString& reason);

    QDBusConnection m_bus;
    std::vector<HotkeyBinding> m_bindings;
    QString m_session;
    QString m_unavailable;
    bool m_listening = false;
    QPointer<PortalRequest> m_request; // the request in flight
    int m_generation = 0;              // answers for an older set of bindings are ignored
};

} // namespace vesk
