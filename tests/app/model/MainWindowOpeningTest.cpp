// Opening library entries: project or image, the approved copy when the library file is
// gone, damaged projects, forgotten save targets and the keyboard navigation.
#include "MainWindowFixture.h"

#include "documents/VeskDocument.h"
#include "editor/EditorVM.h"
#include "support/LogLines.h"

namespace vesk {
namespace {

using test::testId;

// Opens library entries under different states of the disk and checks which file was read, how
// many layers came with it and where later edits would go. Pictures, projects and approvals are
// set up first, because start opens the newest usable entry at once. Damage is written afterwards,
// when another entry is on screen. Layer counts tell the sources apart, as each project gets its
// own number and a bare picture has none. The last tests move through the list by offset or index,
// where a refused move is a beep and a false result.
class MainWindowOpening : public test::MainWindowFixture {
public:
    // 999 stands for no image. No project here has that many layers, so a missing editor fails the
    // comparison instead of being dereferenced.
    std::size_t shownLayers() const { return image() ? image()->layers().size() : 999; }
};

TEST_F(MainWindowOpening, ProjectOpensWithItsLayersAndAPlainImageWithoutAny) {
    HistoryEntry project = imageEntryFor(1, "a.png");
    project.hasVeskSidecar = true;
    writeProject(path("a.vesk"), 3, QSize(40, 30));
    start({project, imageEntryFor(2, "b.png")});
    EXPECT_EQ(shownLayers(), 3u);
    EXPECT_FALSE(image()->hasUnsavedChanges());
    EXPECT_TRUE(test::loggedLines().contains(QStringLiteral("[MainWindowVM] Loaded .vesk project: a.vesk")));

    vm->openEntry(store->entries()[1], true);
    // Zero also proves that an image is open, since without one the helper would give 999.
    EXPECT_EQ(shownLayers(), 0u);
    EXPECT_EQ(image()->baseImage().size(), QSize(40, 30));
    EXPECT_EQ(vm->currentEntryFileURL(), path("b.png"));
    // Derived from the picture's name, although no project was read for it.
    EXPECT_EQ(vm->autosaveTargetSidecar(), path("b.vesk"));
}

// The library image is gone: an approved copy stands in, with its own project when it has
// one; the project left beside the missing image is read only without such a copy.
TEST_F(MainWindowOpening, ApprovedCopyStandsInForAMissingLibraryImage) {
    struct Case {
        const char* name;
        bool approvedCopy;
        bool projectBesideCopy;
        std::size_t layers; // 1 beside the copy, 2 beside the library file, 0 the bare copy
        bool fromCopy;
    };
    const Case cases[] = {
        {"copy with its project", true, true, 1, true},
        {"copy without a project", true, false, 0, true},
        {"no approved copy", false, false, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case keeps the project beside the first copy from being found by the
        // second. "copy with its project" becomes exports-copy-with-its-project.
        const QString copyFolder = m_root.path() + QStringLiteral("/exports-") + QString::fromLatin1(c.name).replace(u' ', u'-');
        ASSERT_TRUE(QDir().mkpath(copyFolder));
        const QString copy = copyFolder + QStringLiteral("/a.png");
        writePicture(copy, QSize(40, 30), Qt::green);
        if (c.projectBesideCopy)
            writeProject(copyFolder + QStringLiteral("/a.vesk"), 1);
        // Present in each case and with two layers, so that reading it in place of the approved
        // copy would show in the count.
        writeProject(path("a.vesk"), 2);
        HistoryEntry entry = imageEntryFor(1, "a.png", false);
        entry.hasVeskSidecar = true;
        // In the last case the copy lies on disk, but the entry neither names it nor has it
        // approved, so it must not be used.
        if (c.approvedCopy) {
            entry.saveTargetPath = copy;
            approve(entry, copy);
        }
        start({entry});
        // Without a reachable file the library does not offer it by itself; the user can.
        vm->openEntry(store->entries()[0], true);
        EXPECT_EQ(shownLayers(), c.layers);
        // In the last case this names a picture that does not exist: the project alone was enough
        // to open the entry.
        EXPECT_EQ(vm->currentEntryFileURL(), c.fromCopy ? copy : path("a.png"));
        // Whatever was read, the autosave writes beside the library file.
        EXPECT_EQ(vm->autosaveTargetSidecar(), path("a.vesk"));
        // Releases the model before the store it was started with, and then removes the project,
        // so that the next case begins from its own files.
        vm.reset();
        store.reset();
        QFile::remove(path("a.vesk"));
    }
}

TEST_F(MainWindowOpening, DamagedProjectEmptiesTheWindowInsteadOfShowingTheBareImage) {
    start({imageEntryFor(1, "a.png"), imageEntryFor(2, "b.png")});
    writeFile(path("b.vesk"), "{\"version\": 1, \"layers\": [");
    vm->openEntry(store->entries()[1], true);
    // Showing the bare b.png would hide that the layers are lost, and the next autosave to b.vesk
    // would overwrite what is left of the project.
    EXPECT_EQ(vm->mode(), MainWindowMode::empty);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].message, QStringLiteral("Couldn't load image"));
    EXPECT_EQ(alerts.shown[0].informativeText, QStringLiteral("Failed to read b.vesk. The file may be corrupted or unreadable."));
    EXPECT_TRUE(test::loggedLines().last().startsWith(
        QStringLiteral("[MainWindowVM] .vesk project load failed; unedited-image fallback blocked: ")));
}

TEST_F(MainWindowOpening, UnreadableImageEmptiesTheWindowWithTheAlert) {
    start({imageEntryFor(1, "a.png"), imageEntryFor(2, "b.png")});
    // Replaces the picture after start, while a.png is on screen, so the window has to give up a
    // working image for the failed one.
    writeFile(path("b.png"), "not a picture");
    vm->openEntry(store->entries()[1], true);
    EXPECT_EQ(vm->mode(), MainWindowMode::empty);
    EXPECT_EQ(vm->currentEntryId(), std::nullopt);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].informativeText, QStringLiteral("Failed to read b.png. The file may be corrupted or unreadable."));
    EXPECT_EQ(test::loggedLines().last(), QStringLiteral("[MainWindowVM] Failed to load history: b.png"));
}

TEST_F(MainWindowOpening, SaveTargetThatIsGoneIsForgottenAndTheProjectRewritten) {
    const QString gone = m_root.path() + QStringLiteral("/gone.png");
    writePicture(gone);
    HistoryEntry entry = imageEntryFor(1, "a.png");
    entry.saveTargetPath = gone;
    entry.hasVeskSidecar = true;
    writeProject(path("a.vesk"), 2, QSize(40, 30), gone);
    approve(entry, gone);
    // The copy has to exist while it is approved. Removing it afterwards leaves an approved path
    // that leads nowhere.
    QFile::remove(gone);
    start({entry});
    EXPECT_EQ(shownLayers(), 2u);
    EXPECT_EQ(vm->userSavedURL(), std::nullopt);
    EXPECT_EQ(image()->saveTargetPath(), std::nullopt);
    // The path is dropped from the model, the editor, the entry and the project file. One left
    // behind could bring it back at the next opening.
    EXPECT_EQ(store->entries()[0].saveTargetPath, std::nullopt);
    // Only the save target is forgotten; the project still belongs to the entry.
    EXPECT_TRUE(store->entries()[0].hasVeskSidecar);
    EXPECT_EQ(VeskDocument::readSaveTargetPath(path("a.vesk")), std::nullopt);
    // The rewrite is done by the opening itself, so it must not count as a change by the user.
    EXPECT_FALSE(image()->hasUnsavedChanges());
}

TEST_F(MainWindowOpening, EntryAlreadyOnScreenIsNotOpenedAgain) {
    start({imageEntryFor(1, "a.png")});
    const EditorVM* shown = image();
    vm->openEntry(store->entries()[0], true);
    // The same editor object is the proof, as the id would look the same after a reload.
    EXPECT_EQ(image(), shown);
    EXPECT_TRUE(alerts.shown.empty());
}

struct NavigationCase {
    const char* name;
    std::optional<int> current; // index of the entry on screen
    // Positive goes towards older entries, negative towards newer ones. With no current entry, -1
    // gives the oldest and 1 the newest.
    int offset;
    std::optional<int> opened;  // none: a beep
};

class Navigation : public test::MainWindowFixture, public ::testing::WithParamInterface<NavigationCase> {};

TEST_P(Navigation, MovesThroughTheLibraryOrBeeps) {
    const NavigationCase& c = GetParam();
    // The ids match the indexes 0 to 2, so testId(*c.opened) names the entry at the expected
    // index.
    start({imageEntryFor(0, "a.png"), imageEntryFor(1, "b.png"), imageEntryFor(2, "c.png")});
    if (c.current) {
        vm->openEntry(store->entries()[static_cast<std::size_t>(*c.current)], true);
    } else {
        // An image that is no library entry.
        CaptureResult unsaved;
        unsaved.image = picture(QSize(8, 8));
        // Leaves the window with an image but no entry id, which is the case without a current
        // entry.
        vm->showUnsavedCapture(unsaved, QStringLiteral("not saved"));
    }
    const std::optional<QString> before = vm->currentEntryId();
    // Result, beep and entry have to agree. From 1 with offset 1 the call gives true, no beep and
    // entry 2; from 2 with offset 1 it gives false, one beep and still entry 2.
    EXPECT_EQ(vm->navigateHistory(c.offset), c.opened.has_value());
    EXPECT_EQ(beeper.count, c.opened ? 0 : 1);
    EXPECT_EQ(vm->currentEntryId(), c.opened ? std::optional<QString>(testId(*c.opened)) : before);
}

// The two ends do not wrap around: 0 - 1 and 2 + 1 fall outside the three entries. Offset 0 is no
// move and beeps as well.
INSTANTIATE_TEST_SUITE_P(MainWindow, Navigation,
                         ::testing::Values(NavigationCase{"NoCurrentBackOpensTheOldest", std::nullopt, -1, 2},
                                           NavigationCase{"NoCurrentForwardOpensTheNewest", std::nullopt, 1, 0},
                                           NavigationCase{"OlderFromTheMiddle", 1, 1, 2},
                                           NavigationCase{"NewerFromTheMiddle", 1, -1, 0},
                                           NavigationCase{"PastTheNewest", 0, -1, std::nullopt},
                                           NavigationCase{"PastTheOldest", 2, 1, std::nullopt},
                                           NavigationCase{"OffsetZero", 1, 0, std::nullopt}),
                         [](const ::testing::TestParamInfo<NavigationCase>& info) { return std::string(info.param.name); });

TEST_F(MainWindowOpening, NumberShortcutsOpenByIndexAndBeepOutsideTheList) {
    start({imageEntryFor(0, "a.png"), imageEntryFor(1, "b.png")});
    EXPECT_FALSE(vm->openHistoryEntry(-1));
    // Two entries have the indexes 0 and 1, so 2 is the first one past the end.
    EXPECT_FALSE(vm->openHistoryEntry(2));
    EXPECT_EQ(beeper.count, 2);
    EXPECT_TRUE(vm->openHistoryEntry(1));
    EXPECT_EQ(vm->currentEntryId(), testId(1));

    // Starts again with an empty library, where no offset leads anywhere. The beeper keeps its
    // count of 2, so one more beep gives 3.
    start();
    EXPECT_FALSE(vm->navigateHistory(1));
    EXPECT_EQ(beeper.count, 3);
}

} // namespace
} // namespace vesk
