/*
 * Checks the background prune that moves entries beyond the history limit to the Trash, and the
 * scan that drops entries whose files are gone. Setting the limit starts a prune, which calls a
 * hook with the victim's index before it handles that victim. Tests use the hook to record the
 * Trash or to hold the task at a Gate while they add a capture, lift the limit or switch the
 * folder. They then wait until no prune runs or is pending, and compare the list, the Trash, the
 * index and the log. The limit lives in the shared Cfg, so it also applies to stores made later in
 * the same test.
 */
#include "LibraryFixture.h"

#include "foundation/Cfg.h"
#include "library/HistoryStore.h"
#include "support/LogLines.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace vesk {
namespace {

using json = nlohmann::json;
using test::indexElement;
using test::testId;

// Holds the prune task before the checkpoint of one victim until the test releases it.
struct Gate {
    explicit Gate(std::size_t at) : holdAt(at) {}
    ~Gate() { release(); }

    // Called by the hook on the prune task. Other victims pass straight through, and once released
    // the gate stays open, so a following prune that reaches the same index is not held again.
    void arrive(std::size_t victim) {
        if (victim != holdAt)
            return;
        std::unique_lock lock(mutex);
        reached = true;
        // The condition is checked before sleeping and after each wake-up, so a release that came
        // first or a spurious wake-up does no harm.
        changed.wait(lock, [&] { return released; });
    }
    void release() {
        std::lock_guard lock(mutex);
        // Set under the mutex, so the change cannot slip in between the waiter's check and its
        // sleep and go unnoticed.
        released = true;
        changed.notify_all();
    }

    const std::size_t holdAt;
    std::mutex mutex;
    std::condition_variable changed;
    // Atomic because the test polls it without taking the mutex; released is read and written only
    // under the mutex.
    std::atomic<bool> reached{false};
    bool released = false;
};

// Keeps the order of the list but strips folders, so a bare and an absolute name look the same
// here.
QStringList names(const HistoryStore& store) {
    QStringList result;
    for (const HistoryEntry& entry : store.entries())
        result << QFileInfo(entry.filename).fileName();
    return result;
}

class PruneTest : public test::LibraryFixture {
protected:
    // Seven captures s1 (newest) … s7, the sixth with its project.
    std::unique_ptr<HistoryStore> sevenCaptures() {
        json elements = json::array();
        for (int i = 1; i <= 7; ++i) {
            writePng(QStringLiteral("s%1.png").arg(i));
            elements.push_back(indexElement(testId(i), QStringLiteral("s%1.png").arg(i)));
        }
        // Gives one victim two files, which shows whether a sidecar goes together with its
        // picture.
        writeFile(path(QStringLiteral("s6.vesk")), "{}");
        writeIndex(elements);
        return makeStore();
    }

    // Call this before setting the limit, as that starts the prune and the first victim could pass
    // before the hook is in place.
    std::shared_ptr<Gate> holdBefore(HistoryStore& store, std::size_t victim) {
        auto gate = std::make_shared<Gate>(victim);
        // The hook holds a share of the gate, so the gate outlives the test's own pointer for as
        // long as the hook may be called.
        store.setPruneVictimHook([gate](std::size_t index) { gate->arrive(index); });
        return gate;
    }

    // When one prune ends another may be waiting, so looking at pruneInFlight() alone could report
    // the end too early.
    static bool settled(const HistoryStore& store) { return !store.pruneInFlight() && !store.prunePending(); }

    static CaptureResult capture() {
        CaptureResult result;
        result.image = QImage(4, 3, QImage::Format_RGB32);
        result.captureDate = QDateTime::currentDateTimeUtc();
        return result;
    }
};

TEST_F(PruneTest, MovesTheOldestBeyondTheLimitToTheTrashNewestVictimFirst) {
    auto store = sevenCaptures();
    std::vector<QStringList> seen;
    // Runs before each victim, so seen[0] is the Trash before anything was moved and seen[1] is
    // the Trash after the first victim.
    store->setPruneVictimHook([&](std::size_t) { seen.push_back(trashNames()); });
    // Seven entries against a limit of five make s6 and s7 the victims, with indexes 0 and 1.
    Cfg::shared().setHistoryMaxCount(5);
    ASSERT_TRUE(test::waitUntil([&] { return settled(*store); }));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], (QStringList{"s6.png", "s6.vesk"})) << "the sixth entry goes before the seventh";
    EXPECT_EQ(names(*store), (QStringList{"s1.png", "s2.png", "s3.png", "s4.png", "s5.png"}));
    EXPECT_EQ(trashNames(), (QStringList{"s6.png", "s6.vesk", "s7.png"}));
    EXPECT_EQ(readIndexJson().size(), 5u);
    EXPECT_TRUE(test::loggedLines().contains(QStringLiteral("[History] Prune completed: count changed from 7 to 5 (deleted 2)")));

    // At the limit nothing starts.
    store->setPruneVictimHook({});
    store->prune();
    EXPECT_FALSE(store->pruneInFlight());
}

TEST_F(PruneTest, CaptureDuringAPruneIsNoVictimAndASecondPruneFollows) {
    auto store = sevenCaptures();
    // Held before the first victim: s6 and s7 are chosen but nothing has been moved yet.
    auto gate = holdBefore(*store, 0);
    Cfg::shared().setHistoryMaxCount(5);
    ASSERT_TRUE(test::waitUntil([&] { return gate->reached.load(); }));
    writePng(QStringLiteral("new.png"));
    store->addCapture(capture(), path(QStringLiteral("new.png")));
    // The capture asks for a prune while one is running, so the request is noted and carried out
    // afterwards.
    EXPECT_TRUE(store->prunePending());
    gate->release();
    ASSERT_TRUE(test::waitUntil([&] { return settled(*store); }));
    // The first prune takes s6 and s7 out of eight entries and leaves six. The second brings them
    // down to five by taking s5.
    EXPECT_EQ(names(*store), (QStringList{"new.png", "s1.png", "s2.png", "s3.png", "s4.png"}));
    EXPECT_EQ(trashNames(), (QStringList{"s5.png", "s6.png", "s6.vesk", "s7.png"}));
    EXPECT_EQ(readIndexJson().size(), 5u);
}

TEST_F(PruneTest, LimitSwitchedOffBetweenTwoVictimsStopsAtTheCheckpoint) {
    auto store = sevenCaptures();
    // Index 1 is s7, so by the time the gate is reached s6 has already been handled.
    auto gate = holdBefore(*store, 1);
    Cfg::shared().setHistoryMaxCount(5);
    ASSERT_TRUE(test::waitUntil([&] { return gate->reached.load(); }));
    // Zero means no limit, so there is no reason left to go on deleting.
    Cfg::shared().setHistoryMaxCount(0);
    EXPECT_TRUE(store->pruneCancelled());
    gate->release();
    ASSERT_TRUE(test::waitUntil([&] { return settled(*store); }));
    const QStringList lines = test::loggedLines();
    EXPECT_TRUE(lines.contains(QStringLiteral("[History] Prune cancellation requested; stopping at the next checkpoint")));
    EXPECT_TRUE(lines.contains(QStringLiteral("[History] Prune cancelled; deleted=1")));
    // Cancelling does not bring s6 back. It is in the Trash, so its entry must still leave the
    // list and the index, which gives 7 - 1 = 6.
    EXPECT_EQ(names(*store), (QStringList{"s1.png", "s2.png", "s3.png", "s4.png", "s5.png", "s7.png"}));
    EXPECT_EQ(readIndexJson().size(), 6u);
    EXPECT_EQ(trashNames(), (QStringList{"s6.png", "s6.vesk"}));
    // The request ends with the prune it was meant for and must not stop a later one.
    EXPECT_FALSE(store->pruneCancelled());
}

TEST_F(PruneTest, SaveFolderChangeDuringAPruneDiscardsItsResult) {
    auto store = sevenCaptures();
    // The folder changes after s6 has been trashed and before s7, so the task has a partial result
    // to throw away.
    auto gate = holdBefore(*store, 1);
    Cfg::shared().setHistoryMaxCount(5);
    ASSERT_TRUE(test::waitUntil([&] { return gate->reached.load(); }));
    // Read while the task is held, to show later that the task wrote nothing to the old folder's
    // index.
    const QByteArray oldIndex = readFile(indexPath());

    const QString other = m_root.path() + QStringLiteral("/other");
    ASSERT_TRUE(QDir().mkpath(other));
    Cfg::shared().setSaveDirectory(other);
    // Reloading raises the generation from 0 to 1. The task started with 0 and can tell by the
    // difference that its result belongs to another folder.
    store->reloadForSaveFolderChange();
    EXPECT_TRUE(store->pruneInFlight()) << "the old task still runs";
    gate->release();
    ASSERT_TRUE(test::waitUntil([&] { return settled(*store); }));

    const QStringList lines = test::loggedLines();
    EXPECT_TRUE(lines.contains(QStringLiteral("[History] Prune generation changed (folder switched); stopping deletion; deleted=1")));
    EXPECT_TRUE(lines.contains(QStringLiteral("[History] Prune generation changed (gen=0 vs 1), Discarding results")));
    EXPECT_EQ(readFile(indexPath()), oldIndex) << "the old folder's index is not written";
    EXPECT_TRUE(store->entries().empty());
    // The old result must not end up in the new folder either.
    EXPECT_FALSE(QFileInfo::exists(other + QStringLiteral("/index.json")));
}

TEST_F(PruneTest, SaveFolderChangeDuringTheScanWaitsForTheNewFoldersScan) {
    writePng(QStringLiteral("a.png"));
    writeIndex(json{indexElement(testId(1), "a.png")});
    const QString other = m_root.path() + QStringLiteral("/other");
    ASSERT_TRUE(QDir().mkpath(other));
    for (const char* name : {"b.png", "c.png"})
        writeFile(other + QLatin1Char('/') + QString::fromLatin1(name), "x");
    test::writeBytes(other + QStringLiteral("/index.json"),
               QByteArray::fromStdString(json{indexElement(testId(2), "b.png"), indexElement(testId(3), "c.png")}.dump()));
    // Set before the store exists, so a limit is already waiting when the scans finish.
    Cfg::shared().setHistoryMaxCount(1);

    // Made directly and not by makeStore(), which returns only after the scan; here the folder has
    // to change while that scan is still open.
    HistoryStore store(Cfg::shared());
    // The first scan's answer is still queued when the folder changes.
    Cfg::shared().setSaveDirectory(other);
    store.reloadForSaveFolderChange();
    // The two scans may report in either order; the old one's answer is dropped.
    const QString dropped = QStringLiteral("[History] Orphan scan generation changed (gen=0 vs 1), Discarding results");
    // The dropped answer may arrive last, so the wait covers its log line as well as the new scan
    // and the prune that follows it.
    ASSERT_TRUE(test::waitUntil([&] { return store.orphanScanCompleted() && settled(store) && test::loggedLines().contains(dropped); }));
    // The limit applied to the new folder once its own scan had finished.
    EXPECT_EQ(names(store), QStringList{"b.png"});
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("a.png"))));
    // The index lists b before c, so b counts as the newer one and c is beyond the limit of one.
    EXPECT_EQ(trashNames(), QStringList{"c.png"});
}

TEST_F(PruneTest, VictimsOutsideTheFolderAreNeverMoved) {
    const QString outsideFolder = m_root.path() + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(outsideFolder));
    writeFile(outsideFolder + QStringLiteral("/o.png"), "o");
    writeFile(outsideFolder + QStringLiteral("/l.png"), "l");
    writeFile(outsideFolder + QStringLiteral("/o.vesk"), "p");
    // The link has a name inside the folder but leads to a file outside it, so checking the name
    // alone would not be enough.
    ASSERT_TRUE(QFile::link(outsideFolder + QStringLiteral("/l.png"), path(QStringLiteral("l.png"))));
    writePng(QStringLiteral("a.png"));
    writeIndex(json{indexElement(testId(1), "a.png")});
    auto store = makeStore();
    // The capture road can put anything in the list; pruning still stays in the folder.
    std::vector<HistoryEntry> entries = store->entries();
    entries.push_back(test::imageEntry(testId(2), outsideFolder + QStringLiteral("/o.png")));
    entries.push_back(test::imageEntry(testId(3), QStringLiteral("l.png")));
    store->setEntries(entries);
    Cfg::shared().setHistoryMaxCount(1);
    ASSERT_TRUE(test::waitUntil([&] { return settled(*store); }));
    // Both victims are refused and keep their entries, so the list stays above the limit of one.
    EXPECT_EQ(store->entries().size(), 3u);
    EXPECT_TRUE(trashNames().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(outsideFolder + QStringLiteral("/o.png")));
    EXPECT_TRUE(QFileInfo::exists(outsideFolder + QStringLiteral("/o.vesk")));
    // The link itself must stay too, not just the file it leads to.
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("l.png"))).isSymLink());
}

TEST_F(PruneTest, VictimWhoseSidecarCannotBeTrashedStaysWhole) {
    // The annotation picture's name fits the folder but not the Trash's record of it.
    const QString base = QString(200, QLatin1Char('v'));
    const QString movie = path(base + QStringLiteral(".mp4"));
    writeFile(movie, "m");
    writeFile(path(base + QStringLiteral(".webcam.mp4")), "w");
    // 252 characters fit a file name, but with ".trashinfo" added they come to 262, over the usual
    // 255 bytes.
    const QString picture = base + QStringLiteral(".annotation-6F9619FF-8B86-D011-B42D-00C04FC964FF.png");
    writeFile(path(picture), "a");
    writePng(QStringLiteral("a.png"));
    // The movie is listed second and is therefore the older entry, the one beyond the limit of
    // one.
    json old = indexElement(testId(2), movie);
    old["mediaType"] = "video";
    writeIndex(json{indexElement(testId(1), "a.png"), old});
    auto store = makeStore();
    const QStringList before = folderNames();
    Cfg::shared().setHistoryMaxCount(1);
    ASSERT_TRUE(test::waitUntil([&] { return settled(*store); }));
    // An entry whose files could not all be moved stays listed, even though the limit is then
    // exceeded.
    EXPECT_EQ(store->entries().size(), 2u);
    EXPECT_EQ(folderNames(), before) << "the webcam movie was put back";
    EXPECT_TRUE(trashNames().isEmpty());
    const QStringList lines = test::loggedLines();
    // Only the start of the line is compared, since the reason after the colon comes from the
    // failed move. Other lines may follow it, so the whole log is searched.
    EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(), [&](const QString& line) {
        return line.startsWith(QStringLiteral("[History] Failed to trash a sibling during pruning ") + picture + QStringLiteral(": "));
    }));
}

TEST_F(PruneTest, OrphanScanDropsEntriesWhoseFilesAreGoneWithoutTouchingFiles) {
    writePng(QStringLiteral("a.png"));
    // A folder with the entry's name does not count as its file, so entry d is dropped like one
    // with nothing there.
    ASSERT_TRUE(QDir().mkdir(path(QStringLiteral("d.png"))));
    // A project left alone does not keep its entry: b has no picture and goes, but b.vesk stays on
    // disk.
    writeFile(path(QStringLiteral("b.vesk")), "{}");
    json c = indexElement(testId(3), "c.png");
    c["saveTargetPath"] = "/elsewhere/c.png"; // never approved: never looked at
    writeIndex(json{indexElement(testId(1), "a.png"), indexElement(testId(2), "b.png"), c, indexElement(testId(4), "d.png")});
    auto store = makeStore();
    // Entry a has its file, and c stays because its unapproved target cannot be ruled out unseen.
    EXPECT_EQ(names(*store), (QStringList{"a.png", "c.png"}));
    const QStringList lines = test::loggedLines();
    EXPECT_TRUE(lines.contains(QStringLiteral("[History] Orphan scan: count changed from 4 to 2 (removed 2 missing entries)")));
    EXPECT_TRUE(lines.contains(QStringLiteral("[History] applyLimitNow: historyMaxCount=0 (unlimited); skipped")));
    EXPECT_EQ(readIndexJson().size(), 2u);
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("b.vesk"))));
    EXPECT_TRUE(trashNames().isEmpty());
}

// Two entries may name one file: the same name twice, or a bare and an absolute name.
// The file stays while the kept entry names it; the entry beyond the limit goes.
TEST_F(PruneTest, AFileAKeptEntryNamesIsNeverTrashed) {
    struct Case {
        const char* name;
        QString victimName;
    };
    // An empty name stands for the absolute path, which the loop fills in from the fixture.
    const Case cases[] = {{"repeatedName", QStringLiteral("a.png")}, {"absoluteName", QString()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Files and index are written again for each round, so the second does not depend on what
        // the first left behind.
        writePng(QStringLiteral("a.png"));
        writeFile(path(QStringLiteral("a.vesk")), "{}");
        writeIndex(json{indexElement(testId(1), "a.png")});
        auto store = makeStore();
        std::vector<HistoryEntry> entries = store->entries();
        // Added last, so this entry is the one beyond the limit, although it names the file that
        // the first entry needs.
        entries.push_back(test::imageEntry(testId(2), c.victimName.isEmpty() ? path(QStringLiteral("a.png")) : c.victimName));
        store->setEntries(entries);
        Cfg::shared().setHistoryMaxCount(1);
        ASSERT_TRUE(test::waitUntil([&] { return settled(*store); }));
        EXPECT_EQ(store->entries().size(), 1u);
        // The id shows which of the two entries was kept, as their file is the same.
        EXPECT_EQ(store->entries()[0].id, testId(1));
        EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("a.png"))));
        EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("a.vesk"))));
        EXPECT_TRUE(trashNames().isEmpty()) << trashNames().join(' ').toStdString();
        // Lifts the limit so that the next round's store starts without one and prunes only after
        // its second entry is in place.
        Cfg::shared().setHistoryMaxCount(0);
    }
}

} // namespace
} // namespace vesk
