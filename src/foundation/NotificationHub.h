#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

namespace vesk {

// Names of the notifications that cross subsystems, exactly as observers match them.
namespace Notifications {
inline constexpr const char* kSaveDirectoryChanged = "veskSaveDirectoryChanged";
// Posted, with no object, after a copy to the clipboard succeeded.
inline constexpr const char* kDidCopyImage = "vesk.didCopyImage";
// Posted, with no object, when a copy request found nothing to copy.
inline constexpr const char* kCopyUnavailable = "vesk.copyUnavailable";
} // namespace Notifications

// The application-wide notification centre: one sender posts a named notification with
// an optional object, every observer of `notified` sees it and picks the names it cares
// about. Posting delivers synchronously on the poster's thread (GUI thread in practice),
// so observers have run when post() returns.
class NotificationHub : public QObject {
    Q_OBJECT
public:
    explicit NotificationHub(QObject* parent = nullptr) : QObject(parent) {}

    static NotificationHub& shared();

    void post(const QString& name, const QVariant& object = {});

signals:
    void notified(const QString& name, const QVariant& object);
};

} // namespace vesk
