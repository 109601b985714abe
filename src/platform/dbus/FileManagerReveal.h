#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace vesk {

// Shows a file selected in the desktop's file manager, through the freedesktop
// FileManager1 interface on the session bus. When no file manager answers (nobody owns
// the name and none can be started for it, or the call fails), the file's folder is opened
// with the desktop's handler for folders instead.
class FileManagerReveal : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.FileManager1";
    static constexpr const char* kPath = "/org/freedesktop/FileManager1";
    static constexpr const char* kInterface = "org.freedesktop.FileManager1";
    // A file manager started by the bus for this call may take a while to come up.
    static constexpr int kCallTimeoutMs = 10'000;

    enum class Outcome { shownInFileManager, folderOpened, failed };

    explicit FileManagerReveal(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    // `filePath` is absolute; whether it exists is not tested. `done` (optional) learns
    // how it was shown, later, on the GUI thread.
    void showItem(const QString& filePath, std::function<void(Outcome)> done = {});
    // Several files of one window (all selected); without a file manager, the first
    // one's folder.
    void showItems(const QStringList& filePaths, std::function<void(Outcome)> done = {});

private:
    static Outcome openFolder(const QString& filePath);

    QDBusConnection m_bus;
};

} // namespace vesk
