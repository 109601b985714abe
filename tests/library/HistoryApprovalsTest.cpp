/*
 * Checks how a stored approval for an entry's outside copy affects the history list, and when that
 * approval is dropped. The fixture writes files, index and approvals first and only then makes the
 * store, so the store starts from what is on disk. Approvals live in the shared Defaults, keyed by
 * entry id, and the tests read them back from there after the store has acted. The cases cover
 * finding a file, the scan for missing files, the ways an entry can leave the list, and a stored
 * map that does not decode fully.
 */
#include "LibraryFixture.h"

#include "export/ExportTargetAuthorizations.h"
#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "library/HistoryStore.h"
#include "support/LogLines.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace vesk {
namespace {

using json = nlohmann::json;
using test::indexElement;
using test::testId;

// Lets a test read and replace the raw stored map, so that it can compare bytes and not just
// decoded records.
const QString kKey = QString::fromLatin1(ExportTargetAuthorizations::kDefaultsKey);

class HistoryApprovals : public test::LibraryFixture {
protected:
    Defaults& defaults() const { return Cfg::shared().defaults(); }

    // Three captures a (newest), b, c with outside copies, each approved.
    std::unique_ptr<HistoryStore> approvedCaptures() {
        json elements = json::array();
        for (const char* name : {"a", "b", "c"}) {
            const QString file = QString::fromLatin1(name) + QStringLiteral(".png");
            writePng(file);
            writeFile(copyOf(file), "copy");
            json e = indexElement(idOf(file), file);
            e["saveTargetPath"] = copyOf(file).toStdString();
            elements.push_back(e);
        }
        writeIndex(elements);
        // An approval ties together the entry's id, its library file and the copy. The copies
        // already exist here, and the store made afterwards finds the approvals in place.
        for (const char* name : {"a", "b", "c"}) {
            const QString file = QString::fromLatin1(name) + QStringLiteral(".png");
            ExportTargetAuthorizations(defaults()).authorize(idOf(file), path(file), copyOf(file), {});
        }
        return makeStore();
    }
    QString copyOf(const QString& file) const { return m_root.path() + QStringLiteral("/copy-") + file; }
    // The first letter's character code becomes the id number, so "a.png" gives testId(97). Files
    // that share a first letter would share an id.
    static QString idOf(const QString& file) { return testId(file.at(0).unicode()); }

    // A new capture, then a library limit of one: everything older is pruned.
    void captureAndPruneToOne(HistoryStore& store) const {
        writePng(QStringLiteral("new.png"));
        CaptureResult capture;
        capture.image = QImage(4, 3, QImage::Format_RGB32);
        capture.captureDate = QDateTime::currentDateTimeUtc();
        store.addCapture(capture, path(QStringLiteral("new.png")));
        // The new capture is the newest entry, so a limit of one keeps it and makes all the others
        // victims.
        Cfg::shared().setHistoryMaxCount(1);
        // Files are moved in the background; the list and the approvals are checked only once that
        // work has ended.
        EXPECT_TRUE(test::waitUntil([&] { return !store.pruneInFlight(); }));
    }

    // Loads the map afresh on each call, so the answer reflects what is stored now.
    bool approved(const QString& file) const {
        return ExportTargetAuthorizations(defaults()).load().records.contains(idOf(file));
    }
};

TEST_F(HistoryApprovals, ApprovedSaveTargetStandsInForAMissingLibraryFile) {
    auto store = approvedCaptures();
    const HistoryEntry a = store->entries()[0];
    EXPECT_EQ(store->approvedSaveTargetURL(a), copyOf(QStringLiteral("a.png")));
    EXPECT_FALSE(store->hasUnapprovedSaveTarget(a));
    EXPECT_EQ(store->resolvedFileURL(a), path(QStringLiteral("a.png"))) << "the library file comes first";

    ASSERT_TRUE(QFile::remove(path(QStringLiteral("a.png"))));
    EXPECT_TRUE(store->hasReachableFile(a));
    EXPECT_TRUE(store->hasApprovedSaveTargetFile(a));
    EXPECT_EQ(store->resolvedFileURL(a), copyOf(QStringLiteral("a.png")));

    // A copy replaced by a link elsewhere is no longer the approved file.
    ASSERT_TRUE(QFile::remove(copyOf(QStringLiteral("a.png"))));
    writeFile(m_root.path() + QStringLiteral("/other.png"), "other");
    ASSERT_TRUE(QFile::link(m_root.path() + QStringLiteral("/other.png"), copyOf(QStringLiteral("a.png"))));
    EXPECT_FALSE(store->approvedSaveTargetURL(a));
    EXPECT_TRUE(store->hasUnapprovedSaveTarget(a));
    // Both the library file and a valid approval are gone, yet the entry counts as reachable. The
    // store does not look at the unapproved place, so it cannot say that the file is missing.
    EXPECT_TRUE(store->hasReachableFile(a)) << "an unapproved location is never looked at";
    EXPECT_EQ(store->resolvedFileURL(a), path(QStringLiteral("a.png")));
}

TEST_F(HistoryApprovals, OrphanScanKeepsEntriesWhoseApprovedCopyRemains) {
    // Only the files, index and approvals are wanted from this store. It is destroyed before files
    // are removed, so the second store meets the losses in its scan at the start.
    approvedCaptures().reset();
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("a.png"))));
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("b.png"))));
    ASSERT_TRUE(QFile::remove(copyOf(QStringLiteral("b.png"))));
    auto store = makeStore();
    // Entry a stays through its approved copy and c through its library file; b has lost both.
    ASSERT_EQ(store->entries().size(), 2u);
    EXPECT_EQ(store->entries()[0].filename, QStringLiteral("a.png"));
    EXPECT_EQ(store->entries()[1].filename, QStringLiteral("c.png"));
    // The scan removes no approval.
    EXPECT_TRUE(approved(QStringLiteral("b.png")));
}

// Takes the three entries out in three different ways: a by removeEntry, b by deleteEntry and c by
// pruning.
TEST_F(HistoryApprovals, EntriesThatLeaveTakeTheirApprovalWithThem) {
    auto store = approvedCaptures();
    store->removeEntry(idOf(QStringLiteral("a.png")));
    EXPECT_FALSE(approved(QStringLiteral("a.png")));
    // With a gone, the first entry is now b.
    ASSERT_TRUE(store->deleteEntry(store->entries()[0]));
    EXPECT_FALSE(approved(QStringLiteral("b.png")));
    EXPECT_TRUE(approved(QStringLiteral("c.png")));
    captureAndPruneToOne(*store);
    ASSERT_EQ(store->entries().size(), 1u);
    EXPECT_FALSE(approved(QStringLiteral("c.png")));
    EXPECT_TRUE(QFileInfo::exists(copyOf(QStringLiteral("c.png")))) << "the save target is never touched";
}

TEST_F(HistoryApprovals, StoredMapThatCannotBeReadWholeSurvivesEveryRemoval) {
    auto store = approvedCaptures();
    // One record that does not decode: saving what was read would drop it and the rest.
    json stored = json::parse(defaults().data(kKey)->toStdString());
    // A number stands where the target path belongs, so this record fails to decode and load()
    // reports the map as incomplete.
    stored[testId(99).toStdString()] = {{"source", "/x.png"}, {"target", 5}};
    const QByteArray damaged = QByteArray::fromStdString(stored.dump());
    defaults().set(kKey, damaged);
    ASSERT_FALSE(ExportTargetAuthorizations(defaults()).load().complete);

    store->removeEntry(idOf(QStringLiteral("a.png")));
    // The stored bytes must be identical, so even writing the same records in another layout would
    // fail here.
    EXPECT_EQ(defaults().data(kKey), damaged);
    EXPECT_TRUE(test::loggedLines().contains(QStringLiteral("[History] Export authorizations could not be read whole; leaving them unchanged")));
    ASSERT_TRUE(store->deleteEntry(store->entries()[0]));
    EXPECT_EQ(defaults().data(kKey), damaged);
    captureAndPruneToOne(*store);
    // The entries themselves still leave the list; only their approvals stay behind.
    EXPECT_EQ(store->entries().size(), 1u);
    EXPECT_EQ(defaults().data(kKey), damaged);
}

} // namespace
} // namespace vesk
