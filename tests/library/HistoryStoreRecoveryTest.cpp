// What the library does so that no capture and no entry goes without a word: captures
// the index never listed, an index reached through a link, entries dropped at load, and
// writes of the index that fail.
#include "LibraryFixture.h"

#include "foundation/Cfg.h"
#include "library/HistoryStore.h"
#include "library/LibraryRebuild.h"
#include "support/RecordedNotices.h"
#include "support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vesk {
namespace {

using json = nlohmann::json;
using test::indexElement;
using test::testId;

QStringList fileNamesOf(const HistoryStore& store) {
    QStringList result;
    for (const HistoryEntry& entry : store.entries())
        result << QFileInfo(entry.filename).fileName();
    return result;
}

CaptureResult newCapture() {
    CaptureResult result;
    result.image = QImage(4, 3, QImage::Format_RGB32);
    result.captureDate = QDateTime::currentDateTimeUtc();
    return result;
}

class HistoryRecovery : public test::LibraryFixture {
protected:
    void setModified(const QString& name, const QDateTime& when) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    }
    QStringList damagedCopies() const {
        return QDir(folder()).entryList({QStringLiteral("index.json.damaged-*")}, QDir::Files | QDir::System);
    }
};

TEST(CaptureFileName, FollowsTheTemplateWithAnyDateAndTheNumberOfATakenName) {
    const QString standard = QString::fromLatin1(Cfg::kFilenameTemplateDefault);
    const struct {
        const char* name;
        const char* nameTemplate;
        bool capture;
    } cases[] = {
        {"vesk-20240501-093000-123.png", "", true},
        {"vesk-20240501-093000-123-2.png", "", true},
        {"vesk-20240501-093000-123.jpg", "", false},
        {"holiday.png", "", false},
        {"vesk-.png", "", false},
        {"Shot 2024-05-01 at 09.30.00.png", "Shot {yyyy-MM-dd} at {HH.mm.ss}", true},
        {"Shot 2024-05-01 at 09.30.00.png", "", false},
        {"Shot of me.png", "Shot {yyyy-MM-dd} at {HH.mm.ss}", false},
    };
    for (const auto& c : cases) {
        const QString nameTemplate = *c.nameTemplate ? QString::fromLatin1(c.nameTemplate) : standard;
        EXPECT_EQ(isCaptureFileName(QString::fromLatin1(c.name), nameTemplate), c.capture) << c.name << " / " << c.nameTemplate;
    }
}

// A capture written just before the process died, its entry not yet: it joins the list
// at its place by date, the index is written with it, and pictures of other naming and
// files of entries already listed stay as they are.
TEST_F(HistoryRecovery, CapturesTheIndexNeverListedJoinAtLoad) {
    const QString older = QStringLiteral("vesk-20240501-080000-000.png");
    const QString listed = QStringLiteral("vesk-20240501-093000-000.png");
    const QString lost = QStringLiteral("vesk-20240501-100000-000-1.png");
    for (const QString& name : {older, listed, lost, QStringLiteral("holiday.png")})
        writePng(name, QSize(6, 5));
    writeFile(path(QStringLiteral("vesk-20240501-100000-000-1.vesk")), "{}");
    setModified(older, QDateTime(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC));
    setModified(lost, QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC));
    // The older one is listed under its absolute name.
    json elements{indexElement(testId(1), listed), indexElement(testId(2), path(older))};
    elements[1]["createdAt"] = "2024-05-01T08:00:00Z";
    writeIndex(elements);

    auto store = makeStore();
    EXPECT_EQ(fileNamesOf(*store), (QStringList{lost, listed, older}));
    const HistoryEntry& found = store->entries()[0];
    EXPECT_EQ(found.mode, QStringLiteral("area"));
    EXPECT_EQ(found.widthPx, 6);
    EXPECT_EQ(found.heightPx, 5);
    EXPECT_TRUE(found.hasVeskSidecar);
    EXPECT_EQ(readIndexJson().size(), 3u) << "the index was written with it";

    // Found once: the next load lists it already.
    store.reset();
    store = makeStore();
    EXPECT_EQ(store->entries().size(), 3u);
}

// Read through the link, written through it: the file the link leads to is replaced
// atomically, the link stays, and the next start sees every capture.
TEST_F(HistoryRecovery, LinkedIndexIsWrittenThroughToItsTarget) {
    const QString elsewhere = m_root.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString target = elsewhere + QStringLiteral("/library-index.json");
    test::writeBytes(target, QByteArray::fromStdString(json{indexElement(testId(1), "a.png")}.dump()));
    writePng(QStringLiteral("a.png"));
    ASSERT_TRUE(QFile::link(target, indexPath()));

    auto store = makeStore();
    ASSERT_EQ(store->entries().size(), 1u);
    writePng(QStringLiteral("b.png"));
    store->addCapture(newCapture(), path(QStringLiteral("b.png")));

    EXPECT_TRUE(QFileInfo(indexPath()).isSymLink());
    EXPECT_EQ(QFileInfo(indexPath()).symLinkTarget(), target);
    EXPECT_EQ(json::parse(readFile(target).toStdString()).size(), 2u);
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::Files | QDir::Hidden), QStringList{"library-index.json"}) << "no temporary left";
    store.reset();
    EXPECT_EQ(fileNamesOf(*makeStore()), (QStringList{"b.png", "a.png"}));
}

// An element with a bad field is dropped; the file as it was read is kept beside the new
// index, byte for byte, and the user is told once where.
TEST_F(HistoryRecovery, DroppedEntriesLeaveACopyOfTheIndexAsRead) {
    writePng(QStringLiteral("a.png"));
    writePng(QStringLiteral("b.png"));
    json bad = indexElement(testId(2), "b.png");
    bad["createdAt"] = "yesterday";
    writeIndex(json{indexElement(testId(1), "a.png"), bad});
    const QByteArray original = readFile(indexPath());
    test::RecordedNotices notices;

    auto store = makeStore();
    EXPECT_EQ(fileNamesOf(*store), QStringList{"a.png"});
    const QStringList copies = damagedCopies();
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(readFile(path(copies[0])), original);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices.all()[0].body.contains(path(copies[0]))) << notices.text().toStdString();

    // The next write leaves the element out; the copy stays.
    writePng(QStringLiteral("c.png"));
    store->addCapture(newCapture(), path(QStringLiteral("c.png")));
    EXPECT_EQ(readIndexJson().size(), 2u);
    EXPECT_EQ(readFile(path(copies[0])), original);
    EXPECT_EQ(notices.size(), 1u);
}

TEST_F(HistoryRecovery, AnIndexKeptAsideIsToldWithWhereItIs) {
    writeFile(indexPath(), "\x89garbage{");
    test::RecordedNotices notices;
    auto store = makeStore();
    const QStringList copies = damagedCopies();
    ASSERT_EQ(copies.size(), 1);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices.all()[0].body.contains(path(copies[0]))) << notices.text().toStdString();
}

// A write of the index that fails reaches the user, once until a write succeeds again.
TEST_F(HistoryRecovery, AFailedIndexWriteIsToldOnce) {
    writePng(QStringLiteral("a.png"));
    writeIndex(json{indexElement(testId(1), "a.png")});
    auto store = makeStore();
    test::RecordedNotices notices;
    // A folder where the index should be: the atomic write cannot replace it.
    ASSERT_TRUE(QFile::remove(indexPath()));
    ASSERT_TRUE(QDir().mkpath(indexPath() + QStringLiteral("/inside")));
    for (int i = 0; i < 2; ++i) {
        store->persist();
        store->waitForWrites();
    }
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices.all()[0].summary, QStringLiteral("The library could not be saved"));
    ASSERT_TRUE(QDir(indexPath()).removeRecursively());
    store->persist();
    EXPECT_EQ(readIndexJson().size(), 1u);
    ASSERT_TRUE(QFile::remove(indexPath()));
    ASSERT_TRUE(QDir().mkpath(indexPath() + QStringLiteral("/inside")));
    store->persist();
    store->waitForWrites();
    EXPECT_EQ(notices.size(), 2u) << "a new failure after a success is told again";
}

// A process that died in the middle of an index or thumbnail write left its temporary
// file; the next load removes it.
TEST_F(HistoryRecovery, StaleWriteTemporariesGoAtLoad) {
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral(".thumbnails"))));
    const QString inFolder = QStringLiteral(".vesk-write-AbCdEf012345");
    const QString inThumbnails = QStringLiteral(".thumbnails/.vesk-write-ZyXwVu987654");
    for (const QString& name : {inFolder, inThumbnails}) {
        writeFile(path(name), "[{\"id\":");
        setModified(name, QDateTime::currentDateTimeUtc().addDays(-1));
    }
    auto store = makeStore();
    EXPECT_FALSE(QFileInfo::exists(path(inFolder)));
    EXPECT_FALSE(QFileInfo::exists(path(inThumbnails)));
}

} // namespace
} // namespace vesk
