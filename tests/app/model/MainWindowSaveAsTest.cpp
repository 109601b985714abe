// Save As and Save of the open image, and Save As of entries that are not open: what is
// written where, what the library, the project and the model remember, and the refusals.
#include "MainWindowFixture.h"

#include "documents/VeskDocument.h"
#include "editor/EditorVM.h"
#include "export/ImageExport.h"
#include "export/MediaWatermark.h"
#include "export/WatermarkPause.h"
#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "foundation/SandboxFolderAccess.h"
#include "support/LogLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace vesk {
namespace {

using test::testId;

// Large enough that the watermark tile is drawn in full.
const QSize kPictureSize(400, 300);

// Drives Save As and Save through panels that the test answers itself. A test opens a panel
// through the model, answers it with a file and options, and then compares the written file with a
// fresh render. After that it checks the places that remember the target: the entry in the store,
// the project file, the approval and the model's own saved URL. These must change together on
// success and stay as they were on a refusal.
class MainWindowSaveAs : public test::MainWindowFixture {
public:
    // The defaults are shared by the whole process, so last options, last folder and a watermark
    // pause left by an earlier test would change suggested names, folders and pixels here. They
    // are removed after the base set-up and before a test starts the model.
    void SetUp() override {
        MainWindowFixture::SetUp();
        Defaults& defaults = Cfg::shared().defaults();
        for (const char* key : {ImageExportOptions::kLastOptionsKey, SandboxFolderAccess::kLastSaveAsDirectoryKey,
                                WatermarkPause::kDefaultsKey})
            defaults.remove(QString::fromLatin1(key));
        // The exports folder lies beside the library, not in it, because a target inside the
        // library is refused.
        m_outside = m_root.path() + QStringLiteral("/exports");
        ASSERT_TRUE(QDir().mkpath(m_outside));
    }

    QString out(const QString& name) const { return m_outside + u'/' + name; }

    // Writes the library file as well as building the entry, and records the same size in both, so
    // that the entry agrees with the picture on disk.
    HistoryEntry bigImageEntry(int n, const QString& name, QColor color = Qt::darkCyan) const {
        writePicture(path(name), kPictureSize, color);
        HistoryEntry entry = test::imageEntry(testId(n), name);
        entry.widthPx = kPictureSize.width();
        entry.heightPx = kPictureSize.height();
        return entry;
    }
    // Entry 1 is the one that comes up on screen; entry 2 serves as the entry that is not open.
    // Their colours differ, so one cannot pass for the other.
    void startWithImage() { start({bigImageEntry(1, "a.png"), bigImageEntry(2, "b.png", Qt::darkMagenta)}); }

    // Captures its arguments by value, because the returned function runs later, when the panel is
    // answered. TIFF compression is not set here and keeps the panel's own value.
    static std::function<void(ImageExportPanelModel&)> choose(ImageExportFormat format, int quality = 85, bool alpha = true) {
        return [=](ImageExportPanelModel& panel) {
            panel.setFormat(format);
            panel.setQuality(quality);
            panel.setIncludeAlpha(alpha);
        };
    }
    // Save As of the image on screen, answered with `file` in `format`.
    void saveAs(const QString& file, ImageExportFormat format = ImageExportFormat::png, int quality = 85, bool alpha = true) {
        vm->saveAsImage();
        panels.answerImage(file, choose(format, quality, alpha));
    }

    // Returns a copy of the entry as the store holds it now, so call it again after each step that
    // may change the store. An unknown number fails the test and yields an empty entry instead of
    // stopping the run.
    HistoryEntry entry(int n) const {
        for (const HistoryEntry& e : store->entries())
            if (e.id == testId(n))
                return e;
        ADD_FAILURE() << "no entry " << n;
        return {};
    }
    QStringList shownMessages() const {
        QStringList messages;
        for (const auto& shown : alerts.shown)
            messages << shown.message;
        return messages;
    }
    // Both sides of a comparison are brought to the same pixel format, since a decoded file may
    // come back in another one. A file that cannot be read gives a null image, whose size then
    // differs from that of the real picture.
    static QImage readImage(const QString& file) { return QImage(file).convertToFormat(QImage::Format_ARGB32_Premultiplied); }
    // Where two pictures differ first ("" when every pixel is the same; a file read back
    // carries its colour space tag, which does not count).
    static std::string firstDifference(const QImage& a, const QImage& b) {
        // The size check comes first because the loops take their bounds from the first image
        // alone and would read outside a smaller second one.
        if (a.size() != b.size())
            return "sizes differ";
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y))
                    return QStringLiteral("%1,%2: %3 vs %4").arg(x).arg(y).arg(a.pixel(x, y), 8, 16).arg(b.pixel(x, y), 8, 16).toStdString();
        return "";
    }
    // Renders the image on screen without the watermark. It needs an open image and a successful
    // render, as neither result is checked before use.
    QImage plainOutput() const { return image()->renderOutputImage()->convertToFormat(QImage::Format_ARGB32_Premultiplied); }

    QString m_outside;
};

// ----- Save As of the open image ------------------------------------------------------------

TEST_F(MainWindowSaveAs, WritesTheWatermarkedImageOutsideAndRemembersIt) {
    startWithImage();
    const QByteArray libraryBytes = readFile(path("a.png"));
    saveAs(out("shot.png"));

    const QImage written = readImage(out("shot.png"));
    ASSERT_EQ(written.size(), kPictureSize);
    // The two comparisons belong together: the first shows that the copy differs from the plain
    // render, the second that the watermark accounts for the whole difference.
    EXPECT_NE(firstDifference(written, plainOutput()), "") << "the copy carries the watermark";
    const QImage marked = MediaWatermark::apply(plainOutput()).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(firstDifference(written, marked), "");
    EXPECT_EQ(readFile(path("a.png")), libraryBytes) << "the library keeps its own, unmarked file";

    EXPECT_EQ(vm->userSavedURL(), out("shot.png"));
    EXPECT_EQ(entry(1).saveTargetPath, out("shot.png"));
    EXPECT_TRUE(entry(1).hasVeskSidecar);
    // The target is read from the project file itself, since the entry in the store could be right
    // while the project on disk still lacks it.
    EXPECT_EQ(VeskDocument::readSaveTargetPath(path("a.vesk")), out("shot.png"));
    EXPECT_EQ(store->approvedSaveTargetURL(entry(1)), out("shot.png"));
    EXPECT_EQ(vm->approvedSaveTargetURL(), out("shot.png"));
    EXPECT_EQ(SandboxFolderAccess::lastSaveAsDirectory(Cfg::shared().defaults()), m_outside);
    EXPECT_EQ(vm->approvedExportOptions().url, out("shot.png"));
    EXPECT_TRUE(thumbnails.invalidated.contains(testId(1)));
    EXPECT_TRUE(test::loggedLines().contains(QStringLiteral("[MainWindowVM] Save As (export) -> ") + out("shot.png")));
}

TEST_F(MainWindowSaveAs, WatermarkPauseLeavesTheCopyUnmarked) {
    startWithImage();
    WatermarkPause::pause();
    saveAs(out("paused.png"));
    EXPECT_EQ(firstDifference(readImage(out("paused.png")), plainOutput()), "");
    // Resuming must take effect in the same session: the second copy of the same image is marked
    // again without a restart.
    WatermarkPause::resumeEarly();
    saveAs(out("marked.png"));
    EXPECT_NE(firstDifference(readImage(out("marked.png")), plainOutput()), "");
}

TEST_F(MainWindowSaveAs, PanelSuggestsNameFormatAndFolder) {
    startWithImage();
    // The last export was a JPEG at 40 %.
    ImageExportOptions{ImageExportFormat::jpeg, 40, false, ImageExportTIFFCompression::lzw}.saveLast(Cfg::shared().defaults());
    vm->saveAsImage();
    ASSERT_EQ(panels.imagePanels.size(), 1u);
    ImageExportPanelSetup setup = panels.imagePanels.front().setup;
    // The entry is a.png, but the remembered format is JPEG, so the base name is kept and the
    // extension follows the format.
    EXPECT_EQ(setup.suggestedName, QStringLiteral("a.jpeg"));
    EXPECT_EQ(setup.options.format, ImageExportFormat::jpeg);
    EXPECT_EQ(setup.outputPixelSize, QSizeF(kPictureSize));
    panels.answerImage(std::nullopt);

    // A file saved before names itself and its format; quality and alpha stay the last.
    ImageExportOptions{ImageExportFormat::png, 40, false, ImageExportTIFFCompression::lzw}.saveLast(Cfg::shared().defaults());
    vm->setUserSavedURL(out("before.jpg"));
    vm->saveAsImage();
    setup = panels.imagePanels.front().setup;
    EXPECT_EQ(setup.suggestedName, QStringLiteral("before.jpg"));
    // The extension of before.jpg wins over the PNG stored just above, while quality 40 and the
    // missing alpha still come from the stored options.
    EXPECT_EQ(setup.options.format, ImageExportFormat::jpeg);
    EXPECT_EQ(setup.options.quality, 40);
    EXPECT_FALSE(setup.options.includeAlpha);
    EXPECT_EQ(setup.directory, m_outside);
    panels.answerImage(std::nullopt);
    EXPECT_TRUE(alerts.shown.empty()) << "a cancelled panel says nothing";

    // An image of no entry and no file.
    CaptureResult capture;
    capture.image = picture(QSize(30, 20));
    vm->showUnsavedCapture(capture, QStringLiteral("disk full"));
    ImageExportOptions{}.saveLast(Cfg::shared().defaults());
    vm->saveAsImage();
    EXPECT_EQ(panels.imagePanels.back().setup.suggestedName, QStringLiteral("screenshot.png"));
}

TEST_F(MainWindowSaveAs, FolderOfThePanel) {
    startWithImage();
    // The expected fallback is worked out at run time, because a test machine may have no desktop
    // folder; the home folder then takes its place.
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString fallback = QFileInfo(desktop).isDir() ? desktop : QDir::homePath();
    const QString file = m_root.path() + QStringLiteral("/a-file");
    writeFile(file, "x");
    QDir().mkpath(folder() + QStringLiteral("/inner"));
    const struct {
        const char* name;
        QString remembered;
        QString expected;
    } rows[] = {
        {"an existing folder outside the library", m_outside, m_outside},
        {"a deleted folder", m_root.path() + QStringLiteral("/gone"), fallback},
        {"a file", file, fallback},
        {"the library", folder(), fallback},
        {"inside the library", folder() + QStringLiteral("/inner"), fallback},
    };
    for (const auto& row : rows) {
        // The folder is written straight into the defaults, past any check made on saving, so the
        // rows test how a remembered value is judged when it is read.
        Cfg::shared().defaults().set(QString::fromLatin1(SandboxFolderAccess::kLastSaveAsDirectoryKey), row.remembered);
        EXPECT_EQ(vm->saveAsDirectory(std::nullopt, std::nullopt), row.expected) << row.name;
    }
    EXPECT_EQ(vm->saveAsDirectory(out("x.png"), QStringLiteral("/fallback")), m_outside) << "the preferred file's folder first";
    // The last row left a folder inside the library as the remembered one. It is rejected, so the
    // caller's fallback is used, and it is returned even though nothing here creates it.
    EXPECT_EQ(vm->saveAsDirectory(std::nullopt, QStringLiteral("/fallback")), QStringLiteral("/fallback"));
}

TEST_F(MainWindowSaveAs, DestinationInsideTheLibraryIsRefused) {
    startWithImage();
    ASSERT_TRUE(QDir().mkpath(folder() + QStringLiteral("/sub")));
    // The link lies in the exports folder but leads into the library. A check on the written path
    // alone would let through.png pass, so the target has to be resolved first.
    ASSERT_TRUE(QFile::link(folder(), out("library-link")));
    for (const QString& file : {path("in.png"), path("sub/in.png"), out("library-link/through.png")}) {
        // Cleared in each round, so that the list compared below holds the message of this file
        // alone.
        alerts.shown.clear();
        saveAs(file);
        EXPECT_EQ(shownMessages(), QStringList{QStringLiteral("Choose a different folder")}) << file.toStdString();
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
    }
    EXPECT_EQ(vm->approvedExportURL(), std::nullopt);
    EXPECT_EQ(vm->userSavedURL(), std::nullopt);
    // A refused folder must not be remembered either, or the next panel would start in the place
    // that was just turned down.
    EXPECT_EQ(SandboxFolderAccess::lastSaveAsDirectory(Cfg::shared().defaults()), std::nullopt);
    EXPECT_EQ(entry(1).saveTargetPath, std::nullopt);
}

// The approval of a file is recorded once it has been written: a Save As to a file that
// cannot be written leaves the copy the entry names approved.
TEST_F(MainWindowSaveAs, FailedWriteLeavesTheEarlierApprovalWorking) {
    startWithImage();
    saveAs(out("good.png"));
    // A folder that bears the file's name makes the write fail after the panel has accepted the
    // choice.
    ASSERT_TRUE(QDir().mkpath(out("folder.png")));
    saveAs(out("folder.png"));

    EXPECT_EQ(shownMessages(), QStringList{QStringLiteral("Save failed")});
    EXPECT_EQ(entry(1).saveTargetPath, out("good.png"));
    EXPECT_EQ(store->approvedSaveTargetURL(entry(1)), out("good.png"));
    EXPECT_EQ(vm->approvedSaveTargetURL(), out("good.png"));
    EXPECT_EQ(vm->userSavedURL(), out("good.png"));
    EXPECT_EQ(vm->approvedExportOptions().url, std::nullopt) << "the failed file was approved without options";
    EXPECT_TRUE(test::loggedLines().filter(QStringLiteral("[MainWindowVM] Failed to export the image: ")).size() == 1);

    // Save now asks again: the approval in memory is the failed file's.
    vm->save();
    // The first two panels were those for good.png and folder.png, so the third belongs to Save.
    EXPECT_EQ(panels.imagePanelsShown, 3);
}

TEST_F(MainWindowSaveAs, ApprovedFileReplacedByALinkAsksAgain) {
    startWithImage();
    saveAs(out("shot.png"));
    // The link target is a small picture of its own, so a Save that followed the link would
    // visibly change its bytes.
    writePicture(out("elsewhere.png"), QSize(5, 5));
    const QByteArray elsewhere = readFile(out("elsewhere.png"));
    ASSERT_TRUE(QFile::remove(out("shot.png")));
    ASSERT_TRUE(QFile::link(out("elsewhere.png"), out("shot.png")));

    vm->save();
    // The path is still the approved one, but what stands there is now a link. Save therefore
    // opens a second panel instead of writing through it.
    EXPECT_EQ(panels.imagePanelsShown, 2);
    EXPECT_EQ(readFile(out("elsewhere.png")), elsewhere);
}

TEST_F(MainWindowSaveAs, FailingProjectWriteKeepsTheSaveTarget) {
    startWithImage();
    // The project cannot be written: a link that leads nowhere stands in its place.
    ASSERT_TRUE(QFile::link(m_root.path() + QStringLiteral("/nowhere/a.vesk"), path("a.vesk")));
    saveAs(out("shot.png"));

    EXPECT_TRUE(QFileInfo::exists(out("shot.png"))) << "the exported file stays";
    EXPECT_EQ(shownMessages(), QStringList{QStringLiteral("Save failed")});
    // The export itself succeeded, yet without a project to hold the target nothing may name it:
    // the image, the model, the entry, the approval and the last folder are all checked as unset.
    EXPECT_EQ(image()->saveTargetPath(), std::nullopt);
    EXPECT_EQ(vm->userSavedURL(), std::nullopt);
    EXPECT_EQ(entry(1).saveTargetPath, std::nullopt);
    EXPECT_EQ(store->approvedSaveTargetURL(entry(1)), std::nullopt);
    EXPECT_EQ(vm->approvedExportOptions().options, std::nullopt);
    EXPECT_EQ(SandboxFolderAccess::lastSaveAsDirectory(Cfg::shared().defaults()), std::nullopt);
    EXPECT_EQ(test::loggedLines().filter(QStringLiteral("[MainWindowVM] Failed to write the local sidecar: ")).size(), 1);
}

TEST_F(MainWindowSaveAs, PanelAnsweredAfterTheImageWasReplacedWritesNothing) {
    startWithImage();
    vm->saveAsImage();
    // The panel was opened for entry 1. Once entry 2 is on screen its answer must be dropped,
    // since it would otherwise export the wrong picture or record the target on the wrong entry.
    vm->openEntry(store->entries()[1], true);
    panels.answerImage(out("late.png"));
    EXPECT_FALSE(QFileInfo::exists(out("late.png")));
    EXPECT_EQ(vm->approvedExportURL(), std::nullopt);
}

// ----- Save --------------------------------------------------------------------------------

TEST_F(MainWindowSaveAs, SaveWritesTheApprovedFileAgainWithTheSameOptions) {
    // Each row moves another option away from the usual values: quality for JPEG, alpha for PNG,
    // compression for TIFF. An option lost between Save As and Save then shows up in the bytes.
    const struct {
        const char* file;
        ImageExportOptions options;
    } rows[] = {
        {"again.jpg", {ImageExportFormat::jpeg, 40, true, ImageExportTIFFCompression::lzw}},
        {"again.png", {ImageExportFormat::png, 85, false, ImageExportTIFFCompression::lzw}},
        {"again.tiff", {ImageExportFormat::tiff, 85, true, ImageExportTIFFCompression::packBits}},
    };
    startWithImage();
    for (const auto& row : rows) {
        const QString file = out(QString::fromLatin1(row.file));
        vm->saveAsImage();
        panels.answerImage(file, [&](ImageExportPanelModel& panel) {
            panel.setFormat(row.options.format);
            panel.setQuality(row.options.quality);
            panel.setIncludeAlpha(row.options.includeAlpha);
            panel.setTiffCompression(row.options.tiffCompression);
        });
        // Counted after the Save As of this row, so the comparison below sees only a panel that
        // Save itself would open.
        const int shown = panels.imagePanelsShown;
        edit();
        vm->save();
        EXPECT_EQ(panels.imagePanelsShown, shown) << row.file << ": no panel";
        // The expected bytes take the same road as the export: render, watermark, encode with the
        // options of the row. The render is made after edit(), so it reflects the image as Save
        // found it. Comparing whole files relies on the encoder giving equal bytes for equal
        // input.
        const QByteArray expected = *encodeExportImage(MediaWatermark::apply(*image()->renderOutputImage()), row.options);
        EXPECT_EQ(readFile(file), expected) << row.file;
    }
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(MainWindowSaveAs, SavedFileDeletedIsForgottenEverywhereThenThePanel) {
    startWithImage();
    saveAs(out("shot.png"));
    ASSERT_TRUE(QFile::remove(out("shot.png")));
    vm->save();

    // Save finds the file missing and clears the target in the model, the image, the entry and the
    // project. One left behind would bring the dead path back later.
    EXPECT_EQ(vm->userSavedURL(), std::nullopt);
    EXPECT_EQ(image()->saveTargetPath(), std::nullopt);
    EXPECT_EQ(entry(1).saveTargetPath, std::nullopt);
    EXPECT_EQ(VeskDocument::readSaveTargetPath(path("a.vesk")), std::nullopt);
    ASSERT_EQ(panels.imagePanels.size(), 1u);
    // With the saved name forgotten, the suggestion falls back from shot.png to the name of the
    // library file.
    EXPECT_EQ(panels.imagePanels.front().setup.suggestedName, QStringLiteral("a.png"));
}

TEST_F(MainWindowSaveAs, AfterARestartSaveShowsThePanelPreset) {
    startWithImage();
    saveAs(out("shot.jpg"), ImageExportFormat::jpeg);
    // The entries are copied first, because the store that holds them is destroyed before the new
    // one starts with them. The model goes before the store.
    const std::vector<HistoryEntry> entries = store->entries();
    vm.reset();
    store.reset();
    start(entries);
    ASSERT_EQ(vm->userSavedURL(), out("shot.jpg"));

    const QByteArray before = readFile(out("shot.jpg"));
    vm->save();
    ASSERT_EQ(panels.imagePanels.size(), 1u);
    const ImageExportPanelSetup& setup = panels.imagePanels.front().setup;
    EXPECT_EQ(setup.suggestedName, QStringLiteral("shot.jpg"));
    EXPECT_EQ(setup.directory, m_outside);
    EXPECT_EQ(setup.options.format, ImageExportFormat::jpeg);
    // The panel is left unanswered, so the file must still be untouched: knowing the old location
    // does not allow Save to write there without asking.
    EXPECT_EQ(readFile(out("shot.jpg")), before);
}

TEST_F(MainWindowSaveAs, NothingToSaveWithNothingOnScreen) {
    start();
    vm->save();
    vm->saveAs();
    EXPECT_EQ(panels.imagePanelsShown, 0);
    EXPECT_TRUE(panels.moviePanels.empty());
    // An empty window ignores both commands silently, without a panel and without a beep.
    EXPECT_EQ(beeper.count, 0);
}

// ----- Entries that are not on screen ----------------------------------------------------

TEST_F(MainWindowSaveAs, EntryNotOnScreenExportsItsAnnotations) {
    startWithImage();
    writeProject(path("b.vesk"), 3, kPictureSize);
    // The pause lets the copy be compared with the plain render, so a difference can come from the
    // annotations alone.
    WatermarkPause::pause();
    ASSERT_TRUE(vm->canSaveAsEntry(entry(2)));
    vm->saveAsEntry(entry(2));
    ASSERT_EQ(panels.imagePanels.size(), 1u);
    EXPECT_EQ(panels.imagePanels.front().setup.suggestedName, QStringLiteral("b.png"));
    panels.answerImage(out("b.png"));

    const QImage annotated = (*EditorVM::load(path("b.vesk")))->renderOutputImage()->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(firstDifference(readImage(out("b.png")), annotated), "");
    // Guards the comparison above: if the project's boxes were missing from both pictures, they
    // would still match each other.
    EXPECT_NE(firstDifference(annotated, picture(kPictureSize, Qt::darkYellow)), "") << "the project's boxes are drawn";
    EXPECT_EQ(entry(2).saveTargetPath, out("b.png"));
    EXPECT_TRUE(entry(2).hasVeskSidecar);
    EXPECT_EQ(store->approvedSaveTargetURL(entry(2)), out("b.png"));
    EXPECT_EQ(VeskDocument::readSaveTargetPath(path("b.vesk")), out("b.png"));
    // What is on screen keeps its state.
    EXPECT_EQ(vm->currentEntryId(), testId(1));
    EXPECT_EQ(vm->userSavedURL(), std::nullopt);
    // The approval kept for the image on screen has no owner, so a later Save of entry 1 cannot
    // write to b.png.
    EXPECT_EQ(vm->approvedExportOwner(), nullptr);
}

TEST_F(MainWindowSaveAs, EntryWhoseLibraryFileIsGoneIsReadFromItsApprovedCopy) {
    startWithImage();
    writePicture(out("old.jpg"), kPictureSize, Qt::darkGreen);
    HistoryEntry b = entry(2);
    b.saveTargetPath = out("old.jpg");
    // The copy is approved and recorded before the library file is removed, so that at Save As it
    // is the one readable source left for this entry.
    approve(b, out("old.jpg"));
    store->updateEntry(b.id, false, b.saveTargetPath);
    ASSERT_TRUE(QFile::remove(path("b.png")));
    WatermarkPause::pause();

    vm->saveAsEntry(entry(2));
    ASSERT_EQ(panels.imagePanels.size(), 1u);
    EXPECT_EQ(panels.imagePanels.front().setup.suggestedName, QStringLiteral("old.jpg"));
    EXPECT_EQ(panels.imagePanels.front().setup.directory, m_outside);
    panels.answerImage(out("new.png"), choose(ImageExportFormat::png));
    // The centre of the 400 by 300 picture is compared. PNG keeps pixels exactly, so the new file
    // must show the very colour that old.jpg decodes to, even where JPEG shifted it from the
    // original green.
    EXPECT_EQ(QColor(readImage(out("new.png")).pixel(200, 150)), QColor(readImage(out("old.jpg")).pixel(200, 150)));
}

TEST_F(MainWindowSaveAs, EntryNotOnScreenWhoseProjectCannotBeWrittenRecordsNoProject) {
    startWithImage();
    ASSERT_TRUE(QFile::link(m_root.path() + QStringLiteral("/nowhere/b.vesk"), path("b.vesk")));
    vm->saveAsEntry(entry(2));
    panels.answerImage(out("b.png"));

    EXPECT_TRUE(QFileInfo::exists(out("b.png")));
    // This differs from the image on screen, where a project that cannot be written drops the
    // target: here the entry keeps it, the failure goes to the log and no alert is shown.
    EXPECT_EQ(entry(2).saveTargetPath, out("b.png"));
    EXPECT_FALSE(entry(2).hasVeskSidecar);
    EXPECT_EQ(test::loggedLines().filter(QStringLiteral("[MainWindowVM] Failed to write the non-current image sidecar: ")).size(), 1);
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(MainWindowSaveAs, EntryNotOnScreenInsideTheLibraryIsRefused) {
    startWithImage();
    vm->saveAsEntry(entry(2));
    panels.answerImage(path("copy.png"));
    EXPECT_EQ(shownMessages(), QStringList{QStringLiteral("Choose a different folder")});
    EXPECT_FALSE(QFileInfo::exists(path("copy.png")));
}

} // namespace
} // namespace vesk
