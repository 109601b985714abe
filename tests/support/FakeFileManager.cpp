/*
 * Claims a file manager's name and object path on the given connection, keeps what ShowItems was
 * last asked to show, and gives both up on destruction.
 */
#include "support/FakeFileManager.h"

namespace vesk::test {

namespace {
constexpr const char* kService = "org.freedesktop.FileManager1";
constexpr const char* kPath = "/org/freedesktop/FileManager1";
} // namespace

FakeFileManager::FakeFileManager(QDBusConnection bus) : m_bus(std::move(bus)) {
    // A name that is already taken ends the && there, so the object is not exported.
    m_registered = m_bus.registerService(QString::fromLatin1(kService)) &&
                   m_bus.registerObject(QString::fromLatin1(kPath), this, QDBusConnection::ExportAllSlots);
}

FakeFileManager::~FakeFileManager() {
    m_bus.unregisterObject(QString::fromLatin1(kPath));
    m_bus.unregisterService(QString::fromLatin1(kService));
}

void FakeFileManager::ShowItems(const QStringList& uris, const QString&) {
    shownUris = uris;
    ++calls;
}

} // namespace vesk::test
