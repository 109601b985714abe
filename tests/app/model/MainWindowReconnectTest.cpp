// Entries that can only be opened from an exported copy whose approval was lost.
#include "MainWindowFixture.h"

#include "editor/EditorVM.h"
#include "export/ExportTargetAuthorizations.h"
#include "foundation/Cfg.h"

namespace vesk {
namespace {

using test::testId;

// Checks what the main window model does with an entry whose library file is gone while an export
// copy is still recorded for it without an approval. The fixture writes that copy and builds the
// entry; the tests then start the model, set the picker's answer and open the entry. A good choice
// is followed into the stored authorizations, the entry in the store and the image on screen. The
// picker's request list tells whether the user was asked, so tests that expect no panel check that
// it stays empty.
class MainWindowReconnect : public test::MainWindowFixture {
public:
    QString copyPath() const { return m_root.path() + QStringLiteral("/Desktop/a-copy.png"); }

    // An image entry whose library file is gone and whose copy is recorded, not approved.
    HistoryEntry orphanWithCopy() {
        EXPECT_TRUE(QDir().mkpath(m_root.path() + QStringLiteral("/Desktop")));
        writePicture(copyPath(), QSize(16, 12), Qt::yellow);
        HistoryEntry entry = imageEntryFor(1, "a.png", false);
        entry.saveTargetPath = copyPath();
        return entry;
    }
};

TEST_F(MainWindowReconnect, OpenableEntriesNeedNoPanel) {
    struct Case {
        const char* name;
        std::function<HistoryEntry()> make;
        bool openable;
    };
    // The makers run inside the loop below, not here, so each row writes its files just before its
    // own check.
    const Case cases[] = {
        {"image project left, copy unapproved",
         [&] {
             HistoryEntry entry = orphanWithCopy();
             writeProject(path("a.vesk"), 1);
             return entry;
         },
         true},
        {"movie present, copy unapproved",
         [&] {
             writeFile(path("v.mp4"), "movie");
             HistoryEntry entry = test::videoEntry(testId(2), path("v.mp4"));
             entry.saveTargetPath = m_root.path() + QStringLiteral("/v-copy.mp4");
             return entry;
         },
         true},
        {"nothing left but the unapproved copy", [&] { return orphanWithCopy(); }, false},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HistoryEntry entry = c.make();
        store->setEntries({entry});
        EXPECT_EQ(vm->isEntryOpenable(entry), c.openable);
        const auto resolved = vm->resolveEntryForOpening(entry, false);
        EXPECT_EQ(resolved.has_value(), c.openable);
        // The first row writes a.vesk and the last row uses entry 1 again, which would count as
        // openable if that project were still there.
        QFile::remove(path("a.vesk"));
    }
    EXPECT_TRUE(picker.requests.empty());
}

TEST_F(MainWindowReconnect, ChosenFileIsApprovedAndOpens) {
    const HistoryEntry entry = orphanWithCopy();
    start({entry});
    EXPECT_EQ(vm->mode(), MainWindowMode::empty) << "not offered without asking";

    picker.answer = copyPath();
    vm->openEntry(entry, true);
    ASSERT_EQ(picker.requests.size(), 1u);
    const auto& request = picker.requests[0];
    EXPECT_EQ(request.directory, m_root.path() + QStringLiteral("/Desktop"));
    EXPECT_EQ(request.fileName, QStringLiteral("a-copy.png"));
    EXPECT_EQ(request.prompt, QStringLiteral("Choose"));
    EXPECT_EQ(request.message,
              QStringLiteral("Choose the exported file for this item so Vesk can open it. Vesk only reads files you select here."));
    ASSERT_EQ(request.types.size(), 7u);
    EXPECT_EQ(request.types[0].extensions, QStringList{QStringLiteral("png")});

    // A fresh authorizations object built on the shared defaults finds the approval, so it was
    // stored and does not live in the model alone.
    EXPECT_TRUE(ExportTargetAuthorizations(Cfg::shared().defaults()).isAuthorized(testId(1), path("a.png"), copyPath()));
    EXPECT_EQ(store->entries()[0].saveTargetPath, copyPath());
    EXPECT_EQ(vm->currentEntryId(), testId(1));
    EXPECT_EQ(vm->currentEntryFileURL(), copyPath());
    ASSERT_NE(image(), nullptr);
    // orphanWithCopy() made the copy 16 by 12, so this size shows that the picture came from it.
    EXPECT_EQ(image()->baseImage().size(), QSize(16, 12));
    EXPECT_EQ(vm->approvedSaveTargetURL(), copyPath());
}

TEST_F(MainWindowReconnect, CancelledOrUnfitChoiceChangesNothing) {
    const HistoryEntry entry = orphanWithCopy();
    // Entry 1 cannot be opened unasked, so start() ends up on entry 2. That gives a refused choice
    // something on screen it could wrongly replace.
    start({entry, imageEntryFor(2, "b.png")});
    ASSERT_EQ(vm->currentEntryId(), testId(2));
    const QString text = m_root.path() + QStringLiteral("/notes.txt");
    writeFile(text, "text");
    // The empty optional is a cancelled picker, the text file a choice that is no image.
    for (const std::optional<QString>& answer : {std::optional<QString>(), std::optional<QString>(text)}) {
        picker.answer = answer;
        vm->openEntry(store->entries()[0], true);
        EXPECT_EQ(vm->currentEntryId(), testId(2));
        EXPECT_EQ(store->entries()[0].saveTargetPath, copyPath());
        EXPECT_FALSE(ExportTargetAuthorizations(Cfg::shared().defaults()).load().records.contains(testId(1)));
    }
    // One request per round: a refused answer does not keep the next opening from asking again.
    EXPECT_EQ(picker.requests.size(), 2u);
}

// A recorded location that is no image path at all is no save target: the entry takes
// its own road, which reports the missing file, and no panel opens.
TEST_F(MainWindowReconnect, SaveTargetOfAnotherKindOpensNoPanel) {
    HistoryEntry entry = imageEntryFor(1, "a.png", false);
    entry.saveTargetPath = m_root.path() + QStringLiteral("/notes.txt");
    start({entry, imageEntryFor(2, "b.png")});
    vm->openEntry(entry, true);
    EXPECT_TRUE(picker.requests.empty());
    // Unlike a cancelled panel, the failed load does not keep the other entry's picture on screen.
    EXPECT_EQ(vm->mode(), MainWindowMode::empty);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].message, QStringLiteral("Couldn't load image"));
}

} // namespace
} // namespace vesk
