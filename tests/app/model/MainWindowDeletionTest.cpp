// Deleting library entries from the main window, and a deletion the store refuses.
#include "MainWindowFixture.h"

#include "editor/EditorVM.h"
#include "support/Unprivileged.h"

#include <QThreadPool>

#include <sys/stat.h>
#include <unistd.h>

namespace vesk {
namespace {

using test::testId;

TEST(MainWindowNeighbour, PrefersTheOlderThenTheNewerCapture) {
    const std::vector<HistoryEntry> three = {test::imageEntry(testId(0), "a.png"), test::imageEntry(testId(1), "b.png"),
                                             test::imageEntry(testId(2), "c.png")};
    struct Case {
        std::vector<HistoryEntry> list;
        int deleted;
        std::optional<int> neighbour;
    };
    const Case cases[] = {
        {three, 0, 1},            // the newest gives way to the next older
        {three, 1, 2},
        {three, 2, 1},            // the oldest to the one just newer
        {{three[0]}, 0, std::nullopt}, // the only one
        {{three[0], three[1]}, 2, std::nullopt}, // not in the list
    };
    for (const Case& c : cases) {
        const auto found = MainWindowVM::neighbourEntry(three[static_cast<std::size_t>(c.deleted)], c.list);
        EXPECT_EQ(found ? std::optional<QString>(found->id) : std::nullopt,
                  c.neighbour ? std::optional<QString>(testId(*c.neighbour)) : std::nullopt)
            << "deleting " << c.deleted << " of " << c.list.size();
    }
}

class MainWindowDeletion : public test::MainWindowFixture {};

TEST_F(MainWindowDeletion, OldestOnScreenGivesWayToTheNewer) {
    start({imageEntryFor(0, "a.png"), imageEntryFor(1, "b.png"), imageEntryFor(2, "c.png")});
    vm->openEntry(store->entries()[2], true);
    vm->deleteCurrentEntry();
    EXPECT_EQ(vm->currentEntryId(), testId(1));
    EXPECT_EQ(vm->autosaveTargetSidecar(), path("b.vesk"));
    EXPECT_FALSE(QFileInfo::exists(path("c.png")));
    EXPECT_TRUE(trashNames().contains(QStringLiteral("c.png")));
}

TEST_F(MainWindowDeletion, EntryNotOnScreenLeavesTheWindowAlone) {
    start({imageEntryFor(0, "a.png"), imageEntryFor(1, "b.png")});
    edit();
    const EditorVM* shown = image();
    vm->deleteEntry(store->entries()[1]);
    EXPECT_EQ(image(), shown);
    EXPECT_EQ(store->entries().size(), 1u);
    EXPECT_TRUE(alerts.shown.empty());
    // Its autosave goes on.
    clock.advance(MainWindowVM::kAutosaveDelay);
    EXPECT_TRUE(QFileInfo::exists(path("a.vesk")));
}

TEST_F(MainWindowDeletion, DeletedEntryIsNotWrittenBackByAPendingAutosave) {
    start({imageEntryFor(0, "a.png"), imageEntryFor(1, "b.png")});
    edit();
    vm->deleteCurrentEntry();
    clock.advance(std::chrono::seconds(10));
    EXPECT_FALSE(QFileInfo::exists(path("a.vesk")));
    EXPECT_EQ(vm->currentEntryId(), testId(1));
    EXPECT_TRUE(alerts.shown.empty()) << "the unsaved edits went with their entry, without a prompt";
}

// The store refuses (the Trash cannot be written): one alert, the entry stays on screen,
// and what the user edits afterwards is still saved.
TEST_F(MainWindowDeletion, RefusedDeletionKeepsTheEntryAndItsAutosave) {
    start({imageEntryFor(0, "a.png"), imageEntryFor(1, "b.png")});
    ASSERT_EQ(::chmod(QFile::encodeName(m_root.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0777), 0);
    // A data folder the unprivileged user cannot make its Trash in.
    const QString lockedData = m_root.path() + QStringLiteral("/locked-data");
    ASSERT_TRUE(QDir().mkpath(lockedData));
    ASSERT_EQ(::chmod(QFile::encodeName(lockedData).constData(), 0555), 0);
    for (const char* name : {"a.png", "b.png", "index.json"})
        ASSERT_EQ(::chmod(QFile::encodeName(path(QString::fromLatin1(name))).constData(), 0666), 0);
    QThreadPool::globalInstance()->waitForDone();
    HistoryStore::taskPool().waitForDone();

    EXPECT_TRUE(test::runWithoutRootPrivileges([&] {
        qputenv("XDG_DATA_HOME", QFile::encodeName(lockedData));
        edit();
        vm->deleteCurrentEntry();
        if (alerts.shown.size() != 1 || alerts.shown[0].message != QStringLiteral("Failed to delete capture") ||
            alerts.shown[0].informativeText != QStringLiteral("Could not delete the file. Check disk permissions and try again."))
            return false;
        if (vm->currentEntryId() != testId(0) || store->entries().size() != 2)
            return false;
        // The edit before the refusal, and one after it, both reach the project.
        clock.advance(MainWindowVM::kAutosaveDelay);
        edit();
        clock.advance(MainWindowVM::kAutosaveDelay);
        return !image()->hasUnsavedChanges();
    }));
    auto saved = EditorVM::load(path("a.vesk"));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ((*saved)->layers().size(), 2u);
    EXPECT_TRUE(QFileInfo::exists(path("a.png")));
}

TEST_F(MainWindowDeletion, RefusedDeletionOfAnotherEntryAlertsOnce) {
    start({imageEntryFor(0, "a.png"), imageEntryFor(1, "b.png")});
    HistoryEntry outside = store->entries()[1];
    // A library file outside the save folder is never deleted.
    outside.filename = m_root.path() + QStringLiteral("/elsewhere.png");
    const EditorVM* shown = image();
    vm->deleteEntry(outside);
    EXPECT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(image(), shown);
}

} // namespace
} // namespace vesk
