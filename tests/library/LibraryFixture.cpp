/*
 * Gives each library test a throwaway save folder and data home, then helpers to put files there
 * and read them back. SetUp points the shared Cfg and XDG_DATA_HOME at these folders before a test
 * builds any store. makeStore remembers each store it hands out, so that reading a file first
 * waits for those stores' pending writes. The free functions build matching index elements and
 * entries for the same sample picture.
 */
#include "LibraryFixture.h"

#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "library/HistoryStore.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>

namespace vesk::test {

// A derived fixture that overrides this must call it first, since its own objects may read the
// shared Cfg. The assertions are fatal, so a test body does not run without its folders.
void LibraryFixture::SetUp() {
    ASSERT_TRUE(m_root.isValid());
    m_folder = m_root.path() + QStringLiteral("/library");
    m_dataHome = m_root.path() + QStringLiteral("/data");
    ASSERT_TRUE(QDir().mkpath(m_folder));
    ASSERT_TRUE(QDir().mkpath(m_dataHome));
    m_savedDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome));
    Cfg& cfg = Cfg::shared();
    cfg.setSaveDirectory(m_folder);
    cfg.setHistoryMaxCount(0);
    cfg.setFilenameTemplate(QString::fromLatin1(Cfg::kFilenameTemplateDefault));
    cfg.defaults().remove(QStringLiteral("vesk.approvedExportTargets"));
}

void LibraryFixture::TearDown() {
    // Whatever a test made read-only must go with the folder.
    QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_DATA_HOME", m_savedDataHome);
}

QStringList LibraryFixture::folderNames() const {
    // Hidden brings in dot names such as ".thumbnails", and System brings in links whose target is
    // gone.
    return QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList LibraryFixture::trashNames() const {
    return QDir(trashFiles()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

void LibraryFixture::writeFile(const QString& filePath, const QByteArray& bytes) const {
    // A failed ASSERT returns from this helper only; the calling test carries on, marked as
    // failed.
    ASSERT_TRUE(writeBytes(filePath, bytes)) << filePath.toStdString();
}

bool writeBytes(const QString& filePath, const QByteArray& bytes) {
    QFile file(filePath);
    // A short write counts as failure too, while empty `bytes` succeed because 0 written equals
    // size 0.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray LibraryFixture::readFile(const QString& filePath) const {
    // Without this wait the file could still hold what it had before a store's last write. A
    // missing file reads as empty bytes.
    waitForStores();
    QFile file(filePath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void LibraryFixture::writePng(const QString& name, QSize size) const {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(path(name), "png"));
}

void LibraryFixture::writeIndex(const nlohmann::json& elements) const {
    writeFile(indexPath(), QByteArray::fromStdString(elements.dump(2)));
}

nlohmann::json LibraryFixture::readIndexJson() const {
    // The last argument turns exceptions off: a missing or malformed index gives a discarded
    // value, which a test can check with is_discarded().
    return nlohmann::json::parse(readFile(indexPath()).toStdString(), nullptr, false);
}

void LibraryFixture::waitForStores() const {
    for (const QPointer<HistoryStore>& store : m_stores)
        if (store)
            store->waitForWrites();
}

std::unique_ptr<HistoryStore> LibraryFixture::makeStore() const {
    auto store = std::make_unique<HistoryStore>(Cfg::shared());
    // Only a weak pointer is kept, as the caller owns the store; it turns null when the store is
    // destroyed, and waitForStores then skips it.
    m_stores.emplace_back(store.get());
    const bool scanned = waitUntil([&] { return store->orphanScanCompleted(); });
    // EXPECT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(scanned) << "the orphan scan did not report back";
    return store;
}

nlohmann::json indexElement(const QString& id, const QString& filename) {
    return {{"id", id.toStdString()},
            {"filename", filename.toStdString()},
            {"thumbnailName", (id + QStringLiteral(".jpg")).toStdString()},
            {"mode", "area"},
            {"createdAt", "2024-05-01T09:30:00Z"},
            {"widthPx", 4},
            {"heightPx", 3},
            {"tags", nlohmann::json::array()},
            {"mediaType", "image"},
            {"hasVeskSidecar", false}};
}

HistoryEntry imageEntry(const QString& id, const QString& filename) {
    HistoryEntry entry;
    entry.id = id;
    entry.filename = filename;
    entry.thumbnailName = id + QStringLiteral(".jpg");
    entry.mode = QStringLiteral("area");
    // The same instant as "createdAt" in indexElement; keep the two in step.
    entry.createdAt = QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC);
    entry.widthPx = 4;
    entry.heightPx = 3;
    return entry;
}

HistoryEntry videoEntry(const QString& id, const QString& moviePath) {
    // Size, date and the ".jpg" thumbnail name stay those of the image entry.
    HistoryEntry entry = imageEntry(id, moviePath);
    entry.mode = QStringLiteral("record");
    entry.mediaType = QStringLiteral("video");
    entry.durationSec = 1.5;
    return entry;
}

// Pads n with zeros to 12 decimal digits: 42 ends the id in "000000000042".
QString testId(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }

} // namespace vesk::test
