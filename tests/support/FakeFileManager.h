#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

namespace vesk::test {

// The desktop's file manager on a test's own bus (org.freedesktop.FileManager1): it
// remembers what it was asked to show, so that nothing on the machine opens a window and
// no folder is opened in its place.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Registers on `bus`; registered() says whether it could.
    explicit FakeFileManager(QDBusConnection bus);
    ~FakeFileManager() override;

    bool registered() const { return m_registered; }
    // The URIs of the last call, and the calls so far.
    QStringList shownUris;
    int calls = 0;

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId);

private:
    QDBusConnection m_bus;
    bool m_registered = false;
};

} // namespace vesk::test
