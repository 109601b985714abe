/*
 * Asks the desktop's file manager over D-Bus to select files, and opens the first file's folder
 * when there is no bus or the call comes back with an error. A single path is wrapped in a list,
 * so both public calls share one route. The outcome reaches the callback from the event loop, so
 * destroying this object before then means the callback does not run.
 */
#include "platform/dbus/FileManagerReveal.h"

#include "foundation/AppLogger.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

namespace vesk {

FileManagerReveal::FileManagerReveal(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus)) {}

FileManagerReveal::Outcome FileManagerReveal::openFolder(const QString& filePath) {
    // absolutePath() drops the last component: "/a/b.txt" opens "/a", and so does a directory
    // given as "/a/b".
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(filePath).absolutePath());
    if (QDesktopServices::openUrl(folder))
        return Outcome::folderOpened;
    AppLogger::log(QStringLiteral("[FileManagerReveal] Could not open the folder of the file either"), LogLevel::error);
    return Outcome::failed;
}

void FileManagerReveal::showItem(const QString& filePath, std::function<void(Outcome)> done) {
    showItems(QStringList{filePath}, std::move(done));
}

void FileManagerReveal::showItems(const QStringList& filePaths, std::function<void(Outcome)> done) {
    // An empty list ends here without calling `done`; front() below needs at least one element.
    if (filePaths.isEmpty())
        return;
    const QString filePath = filePaths.front();
    const auto finish = [done](Outcome outcome) {
        if (done)
            done(outcome);
    };
    if (!m_bus.isConnected()) {
        AppLogger::log(QStringLiteral("[FileManagerReveal] No session bus; opening the folder"), LogLevel::warning);
        const Outcome outcome = openFolder(filePath);
        // The folder is already open, but the outcome is posted so that `done` does not run inside
        // the caller's own call, just as on the D-Bus route.
        QTimer::singleShot(0, this, [finish, outcome] { finish(outcome); });
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                      QString::fromLatin1(kInterface), QStringLiteral("ShowItems"));
    QStringList uris;
    for (const QString& path : filePaths)
        uris << QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded());
    call << uris << QString();
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [filePath, finish](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (!w->isError()) {
            finish(Outcome::shownInFileManager);
            return;
        }
        AppLogger::log(QStringLiteral("[FileManagerReveal] The file manager did not show the file (%1); opening its folder")
                           .arg(w->error().name()),
                       LogLevel::warning);
        finish(openFolder(filePath));
    });
}

} // namespace vesk

#include "moc_FileManagerReveal.cpp"
