// The stamp library, fill section and recent tile as widgets on the offscreen platform:
// what the user's typing and clicks change, what stays untouched, and what paints.
#include "InspectorFixtures.h"

#include "inspector/ToolOptionsState.h"
#include "inspector/panels/FillPanel.h"
#include "inspector/panels/RecentTile.h"
#include "inspector/panels/StampLibraryPanel.h"
#include "inspector/rows/ColorControls.h"
#include "inspector/rows/NumericSliderRow.h"
#include "inspector/view/ToolOptionsBody.h"
#include "layers/StampImageCache.h"
#include "support/ScriptedColorSampler.h"
#include "support/ScriptedStampFilePicker.h"
#include "support/WaitUntil.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesk {
namespace {

using Stamp = CustomStampMgr::CustomStamp;

// Alpha is ignored, so a translucent colour is compared by its red, green and blue alone.
bool near(QRgb pixel, QColor color, int tolerance = 8) {
    return std::abs(qRed(pixel) - color.red()) <= tolerance && std::abs(qGreen(pixel) - color.green()) <= tolerance &&
           std::abs(qBlue(pixel) - color.blue()) <= tolerance;
}

// Visits the whole image pixel by pixel, which suits the small widget grabs used here.
int countNear(const QImage& image, QColor color, int tolerance = 8) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += near(image.pixel(x, y), color, tolerance) ? 1 : 0;
    return n;
}

// The order of the members matters. The store needs the temporary folder's path, and the panel
// takes references to model, state and store and reports into alerts, so it comes last and is
// destroyed first.
class StampPanelTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    std::unique_ptr<EditorVM> vm = test::blankModel();
    ToolOptionsState state;
    CustomStampMgr store{tmp.filePath(QStringLiteral("Stamps"))};
    std::shared_ptr<test::ScriptedStampFilePicker> picker = std::make_shared<test::ScriptedStampFilePicker>();
    QStringList alerts;
    std::unique_ptr<StampLibraryPanel> panel = std::make_unique<StampLibraryPanel>(
        *vm, state, store, picker, [this](const QString& d) { alerts << d; });

    // Returns the path of a one-colour picture outside the store's folder, so an import has a
    // separate source file.
    QString writePng(const QString& name, QColor color, QSize size = {64, 64}) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(color);
        const QString path = tmp.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    // Imports the way a user does, with the file dialog answered in advance. The new stamp is
    // taken from the end of the store's list, so this relies on imports being appended. Alerts
    // must be empty, including those from earlier steps.
    Stamp import(const QString& path) {
        picker->answer = path;
        panel->importButton()->click();
        EXPECT_TRUE(alerts.isEmpty()) << alerts.join(u'|').toStdString();
        return store.customStamps().back();
    }
    QStringList shownSymbols() const {
        QStringList out;
        // Lists the tiles in grid order, a custom one by its label and a built-in one by its
        // symbol name.
        for (const StampTile* tile : panel->tiles())
            out << (tile->isCustom() ? tile->customStamp()->label : tile->symbol());
        return out;
    }
    QStringList chipTitles() const {
        QStringList out;
        for (const StampCategoryChip* chip : panel->chips())
            out << chip->text();
        return out;
    }
};

TEST_F(StampPanelTest, SearchAndChipsRebuildTheGridAndNothingElseDoes) {
    EXPECT_EQ(panel->tiles().size(), 40u);
    EXPECT_EQ(chipTitles(), (QStringList{"All", "Common", "Arrows", "Emphasis", "UI", "Chat", "Status"}));
    EXPECT_TRUE(panel->chip(std::nullopt)->isSelected());

    panel->searchField()->setText(QStringLiteral("  CHECK "));
    // The state keeps the text exactly as typed. Trimming and ignoring case happen in the
    // matching, which still finds both check marks.
    EXPECT_EQ(state.stampSearch, QStringLiteral("  CHECK "));
    EXPECT_EQ(shownSymbols(), (QStringList{"checkmark.circle.fill", "checkmark.seal.fill"}));

    // A tile click and unrelated publications re-mark in place.
    const int builds = panel->gridBuilds();
    panel->builtInTile(QStringLiteral("checkmark.seal.fill"))->click();
    EXPECT_EQ(vm->styles()->stampSymbol(), QStringLiteral("checkmark.seal.fill"));
    EXPECT_TRUE(panel->builtInTile(QStringLiteral("checkmark.seal.fill"))->isSelected());
    EXPECT_FALSE(panel->builtInTile(QStringLiteral("checkmark.circle.fill"))->isSelected());
    vm->styles()->setStrokeColor(test::kBlue);
    // The counter was read after the search, so an equal value shows that neither the tile click
    // nor the colour change built the grid again.
    EXPECT_EQ(panel->gridBuilds(), builds);

    // Search text that would be a pattern anywhere else finds nothing, visibly.
    for (const QString& text : {QStringLiteral("*"), QStringLiteral("["), QStringLiteral("\\"), QString(10000, u'a')}) {
        panel->searchField()->setText(text);
        EXPECT_TRUE(panel->tiles().empty()) << text.left(8).toStdString();
        // isHidden() is asked because the panel is never shown: isVisible() would be false for its
        // children in either case.
        EXPECT_FALSE(panel->emptyLabel()->isHidden());
        EXPECT_EQ(panel->emptyLabel()->text(), QStringLiteral("No matching stamps."));
    }
    panel->searchField()->clear();
    panel->chip(QStringLiteral("Arrows"))->click();
    EXPECT_EQ(state.stampCategory, QStringLiteral("Arrows"));
    EXPECT_TRUE(panel->chip(QStringLiteral("Arrows"))->isSelected());
    EXPECT_FALSE(panel->chip(std::nullopt)->isSelected());
    EXPECT_TRUE(panel->emptyLabel()->isHidden());
}

TEST_F(StampPanelTest, ImportShowsThePictureSelectedUnderCustomAndRemoveTakesItAway) {
    // A symbol is set first so that the end of the test can show it coming back once the imported
    // picture is removed.
    vm->styles()->setStampSymbol(QStringLiteral("star.fill"));
    const Stamp stamp = import(writePng(QStringLiteral("Logo.png"), Qt::magenta));
    ASSERT_NE(panel->chip(QStringLiteral("Custom")), nullptr);
    EXPECT_TRUE(panel->chip(QStringLiteral("Custom"))->isSelected());
    StampTile* tile = panel->customTile(stamp.id);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(panel->tiles().size(), 1u);
    EXPECT_TRUE(tile->isSelected());
    EXPECT_FALSE(tile->showsPlaceholder());
    EXPECT_EQ(tile->toolTip(), QStringLiteral("Logo"));
    // grab() renders the widget even though it is not on a screen. The middle of the tile must
    // show the imported picture's colour.
    const QImage face = tile->grab().toImage();
    EXPECT_TRUE(near(face.pixel(face.width() / 2, face.height() / 2), Qt::magenta));

    // The right click's menu holds one action.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), tile->mapToGlobal(QPoint(5, 5)));
    // sendEvent() delivers at once, so the menu exists on the next line; it must open without
    // blocking, or the test would wait here.
    QCoreApplication::sendEvent(tile, &event);
    ASSERT_NE(panel->contextMenu(), nullptr);
    ASSERT_EQ(panel->contextMenu()->actions().size(), 1);
    EXPECT_EQ(panel->contextMenu()->actions().front()->text(), QStringLiteral("Remove"));
    // Removing the stamp rebuilds the grid, so tile must not be used after this.
    panel->contextMenu()->actions().front()->trigger();

    EXPECT_TRUE(store.customStamps().empty());
    // The copy in the store's folder goes together with the list entry.
    EXPECT_FALSE(QFileInfo::exists(QDir(store.dir()).filePath(stamp.filename)));
    EXPECT_EQ(panel->chip(QStringLiteral("Custom")), nullptr);
    // No other chip takes over when the Custom chip disappears, and the empty grid shows its label
    // instead.
    for (const StampCategoryChip* chip : panel->chips())
        EXPECT_FALSE(chip->isSelected()) << chip->text().toStdString();
    EXPECT_FALSE(panel->emptyLabel()->isHidden());
    EXPECT_EQ(vm->styles()->stampImagePath(), std::nullopt);
    EXPECT_EQ(vm->styles()->stampSymbol(), QStringLiteral("star.fill"));
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(StampPanelTest, FailedImportAlertsOnceAndChangesNothing) {
    QFile text(tmp.filePath(QStringLiteral("x.png")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    // Closing writes the text to disk before the import reads it. The name ends in .png, so just
    // the content can reveal that it is no picture.
    text.close();
    picker->answer = text.fileName();
    panel->importButton()->click();
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_TRUE(store.customStamps().empty());
    EXPECT_EQ(panel->chip(QStringLiteral("Custom")), nullptr);
    EXPECT_TRUE(panel->chip(std::nullopt)->isSelected());
    EXPECT_EQ(picker->prompts, QStringList{QStringLiteral("Import")});

    // An empty answer stands for a cancelled dialog, which is no failure: the alert count stays at
    // one.
    picker->answer.reset(); // cancelled
    panel->importButton()->click();
    EXPECT_EQ(alerts.size(), 1);
}

// A stamp file changed behind the store's back: deleted or replaced by a folder shows the
// placeholder and can still be chosen and removed; replaced by another picture shows it.
// An unchanged file is not read again when the grid is built anew.
TEST_F(StampPanelTest, ChangedFilesShowWhatTheyNowHoldAndUnchangedOnesAreNotReread) {
    const Stamp gone = import(writePng(QStringLiteral("Gone.png"), Qt::red));
    const Stamp folder = import(writePng(QStringLiteral("Folder.png"), Qt::red));
    const Stamp replaced = import(writePng(QStringLiteral("Replaced.png"), Qt::red));
    const Stamp big = import(writePng(QStringLiteral("Big.png"), Qt::green, {1024, 1024}));
    const QDir dir(store.dir());

    // Read after the four imports, so the decoding they needed is not counted against the rebuilds
    // that follow.
    const int decodes = StampImageCache::shared().decodeCount();
    panel->searchField()->setText(QStringLiteral("e")); // every label has an "e"…
    panel->searchField()->setText(QString());
    EXPECT_EQ(StampImageCache::shared().decodeCount(), decodes) << "unchanged files were read again";
    EXPECT_FALSE(panel->customTile(big.id)->showsPlaceholder());

    ASSERT_TRUE(QFile::remove(dir.filePath(gone.filename)));
    ASSERT_TRUE(QFile::remove(dir.filePath(folder.filename)));
    // A folder now bears the stamp's file name: the path exists, yet it cannot be read as a
    // picture.
    ASSERT_TRUE(dir.mkdir(folder.filename));
    {
        QImage blue(80, 40, QImage::Format_ARGB32);
        blue.fill(Qt::blue);
        ASSERT_TRUE(blue.save(dir.filePath(replaced.filename) + QStringLiteral(".tmp"), "PNG"));
        ASSERT_TRUE(QFile::remove(dir.filePath(replaced.filename)));
        // QFile::rename() does not overwrite, so the old file has to be removed first. The new
        // picture also has another shape, 80 × 40 in place of 64 × 64.
        ASSERT_TRUE(QFile::rename(dir.filePath(replaced.filename) + QStringLiteral(".tmp"),
                                  dir.filePath(replaced.filename)));
    }
    // A single space matches like an empty search but is still a change of text. It therefore
    // rebuilds the grid with all the custom tiles, and the rebuild notices the changed files.
    panel->searchField()->setText(QStringLiteral(" "));
    EXPECT_TRUE(panel->customTile(gone.id)->showsPlaceholder());
    EXPECT_TRUE(panel->customTile(folder.id)->showsPlaceholder());
    ASSERT_FALSE(panel->customTile(replaced.id)->showsPlaceholder());
    const QImage face = panel->customTile(replaced.id)->grab().toImage();
    EXPECT_TRUE(near(face.pixel(face.width() / 2, face.height() / 2), Qt::blue));
    {
        const QImage placeholder = panel->customTile(gone.id)->grab().toImage();
        // The secondary colour is translucent: count what differs from the background.
        const QRgb background = placeholder.pixel(1, 1);
        // Counts as ink a pixel that differs from the corner pixel by more than 30 in at least one
        // channel.
        int ink = 0;
        for (int y = 0; y < placeholder.height(); ++y)
            for (int x = 0; x < placeholder.width(); ++x)
                ink += near(placeholder.pixel(x, y), QColor(background), 30) ? 0 : 1;
        EXPECT_GT(ink, 20) << "the placeholder symbol is not painted";
    }

    panel->customTile(gone.id)->click();
    // Choosing a stamp stores its path even though the file is gone.
    EXPECT_EQ(vm->styles()->stampImagePath(), dir.filePath(gone.filename));
    EXPECT_TRUE(panel->customTile(gone.id)->isSelected());
    // The menu must also open for the keyboard's context request, not just for a right click.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(2, 2), QPoint(2, 2));
    QCoreApplication::sendEvent(panel->customTile(gone.id), &event);
    ASSERT_NE(panel->contextMenu(), nullptr);
    panel->contextMenu()->actions().front()->trigger();
    EXPECT_EQ(store.customStamps().size(), 3u);
    // This test never set a symbol, so removing the chosen stamp leaves checkmark.circle.fill and
    // not a symbol picked earlier.
    EXPECT_EQ(vm->styles()->stampSymbol(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(panel->customTile(gone.id), nullptr);
}

// ----- Fill section --------------------------------------------------------------------

struct FillSectionTest : ::testing::Test {
    std::unique_ptr<EditorVM> vm = test::blankModel();
    std::optional<SRGBColor> sampled;
    int picks = 0;
    // The factory runs when a sampler is needed and reads sampled at that moment, so a test can
    // change the answer between two clicks. picks counts how often sampling took place.
    FillPanel panel{*vm, [this] { return std::make_unique<test::ScriptedColorSampler>(sampled, &picks); }};
    ToolStyleState& styles = *vm->styles();

    // setText() does not emit editingFinished, so the signal is emitted by hand to commit the text
    // as Return or leaving the field would.
    void commit(NumericSliderRow* row, const QString& text) {
        row->field()->setText(text);
        emit row->field()->editingFinished();
    }
};

TEST_F(FillSectionTest, EyedropperStoresTheSampleOpaqueAndEscapeChangesNothing) {
    const CodableColor before = styles.fillColor();
    sampled.reset();
    panel.eyedropperTile()->click();
    // Gives a result that arrives through the event loop the chance to be written, so the
    // unchanged colour below means something.
    QCoreApplication::processEvents();
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(styles.fillColor(), before);

    sampled = SRGBColor{0.2, 0.4, 0.6, 0.3};
    panel.eyedropperTile()->click();
    ASSERT_TRUE(test::waitUntil([&] { return styles.fillColor() != before; }));
    // The sample's alpha of 0.3 is replaced by 1.
    EXPECT_EQ(styles.fillColor(), (CodableColor{0.2, 0.4, 0.6, 1}));
}

TEST_F(FillSectionTest, ColorTileOpensTheDialogWithoutOpacityAndStoresOpaque) {
    panel.colorTile()->click();
    QColorDialog* dialog = panel.colorTile()->well()->dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->testOption(QColorDialog::ShowAlphaChannel));
    // The change reaches the model while the dialog is still open, without being accepted, and its
    // alpha of 0.4 is dropped.
    dialog->setCurrentColor(QColor::fromRgbF(1, 0.75f, 0.03f, 0.4f));
    EXPECT_EQ(styles.fillColor().a, 1);
    EXPECT_NEAR(styles.fillColor().g, 0.75, 0.01);
    // The tile takes its face from the model at a refresh, so this comes before the grab.
    panel.refresh();
    const QImage face = panel.colorTile()->grab().toImage();
    EXPECT_TRUE(near(face.pixel(face.width() / 2, 30), QColor::fromRgbF(1, 0.75f, 0.03f)));
    dialog->close();
}

TEST_F(FillSectionTest, RowsCheckboxAndBusyRowWriteAndFollowTheModel) {
    struct Case {
        bool opacity;
        const char* text;
        double stored;
        const char* shown;
    };
    for (const Case& c : {Case{true, "37", 0.35, "35"}, Case{true, "99", 1, "100"}, Case{true, "0", 0.05, "5"},
                          Case{false, "12.6", 13, "13"}, Case{false, "-5", 0, "0"}}) {
        NumericSliderRow* row = c.opacity ? panel.opacityRow() : panel.toleranceRow();
        commit(row, QString::fromLatin1(c.text));
        EXPECT_NEAR(c.opacity ? styles.fillRegionAlpha() : styles.fillRegionTolerance(), c.stored, 1e-9) << c.text;
        // The refresh replaces the typed text by the stored value: 37 is stored as 0.35 and the
        // field then reads 35.
        panel.refresh();
        EXPECT_EQ(row->field()->text(), QString::fromLatin1(c.shown)) << c.text;
    }
    EXPECT_EQ(panel.toleranceRow()->findChild<QLabel*>()->text(), QStringLiteral("Tolerance:"));

    styles.setFillMode(FillMode::fullImage);
    panel.refresh();
    EXPECT_FALSE(panel.globalFill()->isChecked());
    // From full-image mode the first click turns global filling on; the second leads to region
    // mode and not back to full image.
    panel.globalFill()->click();
    EXPECT_EQ(styles.fillMode(), FillMode::global);
    panel.globalFill()->click();
    EXPECT_EQ(styles.fillMode(), FillMode::region);

    EXPECT_TRUE(panel.busyRow()->isHidden());
    styles.setFillRegionBusy(true);
    panel.refresh();
    EXPECT_FALSE(panel.busyRow()->isHidden());
    styles.setFillRegionBusy(false);
    panel.refresh();
    EXPECT_TRUE(panel.busyRow()->isHidden());
}

TEST(ToolOptionsBodyPanels, StampAndFillToolsGetTheirPanelsAndTheFillSectionGoesWithTheTool) {
    auto vm = test::blankModel();
    vm->setCurrentTool(ToolKind::stamp);
    ToolOptionsBody body(*vm);
    ASSERT_NE(body.stampLibraryPanel(), nullptr);
    EXPECT_FALSE(body.toolPanel()->isHidden());

    vm->setCurrentTool(ToolKind::fill);
    // The body follows the tool as soon as it is set, with no event processing in between, and a
    // panel of the former tool is then reported as null. Pointers to it must not be kept across
    // the change.
    EXPECT_EQ(body.stampLibraryPanel(), nullptr);
    ASSERT_NE(body.fillPanel(), nullptr);
    EXPECT_FALSE(body.styleSectionSlot()->isHidden());
    vm->styles()->setFillRegionBusy(true); // a publication reaches the section
    // No refresh is called here: the body itself has to pass the model's change on to the section.
    EXPECT_FALSE(body.fillPanel()->busyRow()->isHidden());

    vm->setCurrentTool(ToolKind::eraser);
    EXPECT_EQ(body.fillPanel(), nullptr);
    EXPECT_TRUE(body.styleSectionSlot()->isHidden());
}

// ----- Recent tile ---------------------------------------------------------------------

TEST(RecentTile, SymbolIsBlackOnLightColoursAndWhiteOtherwise) {
    struct Case {
        CodableColor color;
        QColor ink;
    };
    // The bright yellow needs black ink. A middle grey of 0.6 still counts as dark and gets white,
    // as the red does.
    for (const Case& c : {Case{{1, 0.75, 0.03, 1}, Qt::black}, Case{{1, 0.29, 0.26, 1}, Qt::white},
                          Case{{0.6, 0.6, 0.6, 1}, Qt::white}}) {
        ToolStyleSnapshot snapshot;
        snapshot.color = c.color;
        int clicks = 0;
        RecentTile tile(snapshot, ToolKind::rect, [&] { ++clicks; });
        EXPECT_EQ(tile.labelColor().toQColor().rgb(), c.ink.rgb());
        const QImage face = tile.grab().toImage();
        // The symbol's own ink sits in the middle; the colour shows at the edges.
        EXPECT_GT(countNear(face.copy(10, 10, 20, 20), c.ink, 30), 8) << c.color.r << "," << c.color.g;
        EXPECT_TRUE(near(face.pixel(4, 20), c.color.toQColor(), 3));
        tile.click();
        EXPECT_EQ(clicks, 1);
    }
}

} // namespace
} // namespace vesk
