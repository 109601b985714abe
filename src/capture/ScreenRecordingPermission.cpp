/*
 * Finds out whether the screen can be read by trying something small. For the portal it asks over
 * D-Bus for the Screenshot interface's version; for other sources it grabs one pixel on a worker.
 * Failures are logged as warnings and reported in the ScreenAccessCheck, and a default-constructed
 * check stands for success.
 */
#include "capture/ScreenRecordingPermission.h"

#include "foundation/AppLogger.h"
#include "platform/ScreenSource.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

namespace vesk {
namespace {

using Failure = ScreenAccessCheck::Failure;

// When the portal stays silent this long, the call ends as an error reply, so the future still
// finishes.
constexpr int kPortalTimeoutMs = 5000;

void logFailure(const Error& error) {
    AppLogger::log(QStringLiteral("[Permission] The screen could not be read (access likely missing): ") + describeErrorChain(error),
                   LogLevel::warning);
}

// An already finished future, for answers known at once. finish() has to come before the promise
// is destroyed, which would otherwise cancel the future.
QFuture<ScreenAccessCheck> ready(ScreenAccessCheck check) {
    QPromise<ScreenAccessCheck> promise;
    promise.start();
    promise.addResult(check);
    promise.finish();
    return promise.future();
}

QFuture<ScreenAccessCheck> probePortal(QDBusConnection bus) {
    if (!bus.isConnected()) {
        logFailure(ScreenSourceError::noDisplay(QStringLiteral("no session bus for the desktop portal")));
        return ready({Failure::noScreenLayer});
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                       QStringLiteral("/org/freedesktop/portal/desktop"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    // Reading a property takes no picture. An answer shows that the interface is there, not that a
    // later screenshot will be granted.
    call << QStringLiteral("org.freedesktop.portal.Screenshot") << QStringLiteral("version");
    // Shared, because the handler needs the promise after this function has returned.
    auto promise = std::make_shared<QPromise<ScreenAccessCheck>>();
    promise->start();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kPortalTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [promise](QDBusPendingCallWatcher* w) {
        // Deletion waits for the event loop, so `w` can still be read below.
        w->deleteLater();
        // A reply of another type than a variant also counts as an error here.
        const QDBusPendingReply<QDBusVariant> reply = *w;
        ScreenAccessCheck check;
        if (reply.isError()) {
            logFailure(ScreenSourceError::unsupported(QStringLiteral("the desktop portal's Screenshot interface did not answer"))
                           .causedBy(Error(reply.error().name(), int(reply.error().type()), reply.error().message())));
            check.failure = Failure::portal;
        }
        promise->addResult(check);
        promise->finish();
    });
    return promise->future();
}

} // namespace

QFuture<ScreenAccessCheck> hasScreenRecordingPermission(std::shared_ptr<ScreenSource> source, QDBusConnection bus) {
    if (!source) {
        logFailure(ScreenSourceError::noDisplay(QStringLiteral("no screen layer for this session")));
        return ready({Failure::noScreenLayer});
    }
    if (source->backendName() == QLatin1String("portal"))
        return probePortal(bus);
    return QtConcurrent::run([source]() -> ScreenAccessCheck {
        Result<QImage> pixel = source->grab(QRect(0, 0, 1, 1), {});
        // A grab can succeed and still hand back a null image, which counts as a failure too.
        if (pixel && !pixel->isNull())
            return {};
        logFailure(pixel ? ScreenSourceError::badImage(QStringLiteral("the grab gave no pixels")) : pixel.error());
        return {Failure::xServer};
    });
}

} // namespace vesk
