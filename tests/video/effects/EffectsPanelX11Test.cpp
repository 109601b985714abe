// The effects panel's frame and its colour picker in real windows: sections shown per
// display mode, their order and marker bars on screen, the minimum width, and the picker
// driven through XTEST.
#include "foundation/SystemColors.h"
#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"
#include "support/video/TestSectionBuilders.h"
#include "support/video/VideoModelFixture.h"
#include "ui/FusionAppearance.h"
#include "ui/InspectorColors.h"
#include "ui/ValueSlider.h"
#include "video/effects/ChapterColorPicker.h"
#include "video/effects/VideoEffectsPanel.h"
#include "video/effects/VideoPanelSection.h"
#include "video/effects/model/ChapterColorPickerModel.h"
#include "video/effects/model/PanelFunctions.h"
#include "video/effects/model/VideoEffectsPanelModel.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <X11/keysym.h>

#include <gtest/gtest.h>

namespace vesk {
namespace {

using enum PanelSectionId;
using test::ScreenGrab;
using test::waitUntil;
using test::XTestInput;

QPointF centreOf(const QWidget& widget) { return widget.mapToGlobal(QPointF(widget.width() / 2.0, widget.height() / 2.0)); }

// Compares red, green and blue one by one and ignores alpha. The tolerance is the largest
// difference allowed per channel, out of 255.
bool near(QRgb pixel, const QColor& color, int tolerance = 3) {
    return std::abs(qRed(pixel) - color.red()) <= tolerance && std::abs(qGreen(pixel) - color.green()) <= tolerance &&
           std::abs(qBlue(pixel) - color.blue()) <= tolerance;
}

// A dark window on the pane's brown, as the inspector pane draws it.
std::unique_ptr<QWidget> darkWindow(QSize size) {
    auto window = std::make_unique<QWidget>();
    QPalette palette = FusionAppearance::darkPalette();
    palette.setColor(QPalette::Window, inspectorPaneBackground());
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    window->move(80, 80);
    window->resize(size);
    return window;
}

void showAndWait(QWidget& window) {
    window.show();
    // Pixels and clicks mean nothing until the window is exposed. A failed ASSERT leaves just this
    // helper, and the calling test goes on.
    ASSERT_TRUE(waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    window.activateWindow();
    // The outcome of this wait is not checked: after five seconds the test goes on whether or not
    // the window has become active.
    waitUntil([&] { return window.isActiveWindow(); }, std::chrono::seconds(5));
}

// A test usually puts the editor into the wanted tool and selection first, then calls build(),
// which shows the panel in a real window. Checks read the widgets directly or wait for the right
// pixels on screen.
class EffectsPanelWindow : public test::VideoModelTest {
protected:
    void build(int paneWidth = 280, int paneHeight = 900) {
        window = darkWindow(QSize(paneWidth, paneHeight));
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        panel = new VideoEffectsPanel(vm, std::nullopt, window.get());
        column->addWidget(panel);
        showAndWait(*window);
    }
    // Until the section's block shows its colour on screen.
    bool blockOnScreen(PanelSectionId id) {
        VideoPanelSection* section = panel->section(id);
        if (!section)
            return false;
        auto* block = section->content()->findChild<QLabel*>(QStringLiteral("block"));
        // Waits because painting reaches the screen later than the call that caused it. The
        // position is worked out anew on each try, so a block that moves during layout is still
        // found. The sample lies 6 pixels in from the right edge, at half height.
        return block && waitUntil([&] {
                   return near(grab.pixelAt(block->mapToGlobal(QPointF(block->width() - 6, block->height() / 2.0))),
                               test::TestSectionBuilders::blockColor(id));
               });
    }

    // Members are destroyed from the bottom up, so the window and its panel go before the
    // fixture's editor pointer and the builders. The panel belongs to the window through its
    // parent; the plain pointer is null until build().
    test::TestSectionBuilders builders;
    std::shared_ptr<VideoEditorVM> vm = makeModel();
    std::unique_ptr<QWidget> window;
    VideoEffectsPanel* panel = nullptr;
    ScreenGrab grab;
    XTestInput input;
};

TEST_F(EffectsPanelWindow, TheChapterToolShowsOnlyTheChapterSection) {
    vm->setCurrentTool(ToolKind::chapter);
    build();
    EXPECT_EQ(panel->shownSections(), std::vector{chapter});
    EXPECT_EQ(panel->section(chapter)->title(), QStringLiteral("Chapter"));
    ASSERT_NE(panel->section(chapter)->accessory(), nullptr);
    EXPECT_EQ(panel->section(chapter)->accessory()->toolTip(), QStringLiteral("Show chapter progress bar"));
    EXPECT_TRUE(blockOnScreen(chapter));
}

TEST_F(EffectsPanelWindow, ASelectedTextShowsTheTextStyleSectionAloneWithItsHeader) {
    const std::optional<RegionRef> text = vm->addAnnotation(ToolKind::text, QPointF(0.5, 0.5));
    ASSERT_TRUE(text.has_value());
    vm->setSelectedRegionId(text);
    build();
    EXPECT_EQ(panel->shownSections(), std::vector{style});
    VideoPanelSection* section = panel->section(style);
    EXPECT_EQ(section->title(), QStringLiteral("Text"));
    EXPECT_FALSE(section->content()->isVisible()) << "no style editor has been installed";
    // The header's mint bar on screen.
    QWidget* bar = section->markerBar();
    EXPECT_TRUE(waitUntil([&] { return near(grab.pixelAt(centreOf(*bar)), SystemColors::dark(SystemColor::mint), 6); }));
}

TEST_F(EffectsPanelWindow, AnImageSelectionShowsTheFullListInOrderWithItsTints) {
    vm->setHasAudioTrack(true);
    vm->applyCursorTelemetry({{0, 0.1, 0.1}}, {});
    AnnotationRegion image;
    image.kind = AnnotationKind::image;
    image.endSec = 2;
    vm->appendAnnotation(image);
    // The arrow tool with nothing selected shows the style section alone, as a later test checks.
    // Here the selected image decides, and the full list appears.
    vm->setCurrentTool(ToolKind::arrow);
    vm->setSelectedRegionId(RegionRef{RegionKind::annotation, image.id});
    build();
    const std::vector expected{video, background, canvas, effects, tracks, cursorTrail, trimRegions, speedRegions,
                               annotations};
    EXPECT_EQ(panel->shownSections(), expected);
    // Starts at -1 so that a first section at y = 0 passes; each later one must lie strictly lower
    // than the one before.
    int previousTop = -1;
    for (const PanelSectionId id : expected) {
        VideoPanelSection* section = panel->section(id);
        EXPECT_GT(section->y(), previousTop) << section->title().toStdString();
        previousTop = section->y();
        // Each bar on screen in its tint (scrolled into view first).
        panel->scrollArea()->ensureWidgetVisible(section, 0, 40);
        QWidget* bar = section->markerBar();
        const QColor tint = SystemColors::dark(sectionInfo(id).tint);
        EXPECT_TRUE(waitUntil([&] { return near(grab.pixelAt(centreOf(*bar)), tint, 6); }))
            << section->title().toStdString();
    }
    // The order in the picture itself: the Video block above the Background block.
    panel->scrollArea()->verticalScrollBar()->setValue(0);
    EXPECT_TRUE(blockOnScreen(video));
    EXPECT_TRUE(blockOnScreen(background));
}

TEST_F(EffectsPanelWindow, APaneNarrowerThanTheMinimumStillGetsA220WidePanelThatOnlyScrollsVertically) {
    vm->setCurrentTool(ToolKind::selection);
    build(160, 300);
    EXPECT_EQ(panel->width(), VideoEffectsPanel::kMinimumWidth);
    QScrollArea* scroll = panel->scrollArea();
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible()) << "nine sections are taller than the window";
    // The column is exactly as wide as the viewport, the space left beside the vertical bar, so
    // there is nothing to scroll sideways.
    EXPECT_EQ(panel->column()->width(), scroll->viewport()->width());
}

TEST_F(EffectsPanelWindow, ChangesUpdateSectionsInPlaceAndModeChangesBuildNothingTwice) {
    for (int i = 0; i < 3; ++i)
        vm->addAnnotation(ToolKind::text, QPointF(0.5, 0.5));
    // With a text selected the panel would show the style section alone, so the selection is
    // cleared, whatever adding the texts did to it.
    vm->setSelectedRegionId(std::nullopt);
    vm->setCurrentTool(ToolKind::selection);
    build();
    // The baseline is taken after build(). Equal counts and equal section pointers below mean that
    // widgets were updated, not replaced.
    const int built = builders.totalBuilds();
    VideoPanelSection* annotationsSection = panel->section(annotations);
    auto* time = panel->section(video)->findChild<QLabel*>(QStringLiteral("playhead"));
    ASSERT_NE(time, nullptr);

    // A playhead tick and a field edit change texts in place.
    vm->setPlayheadPosition(65);
    std::vector<AnnotationRegion> list = vm->annotationRegions();
    list[1].text = QStringLiteral("renamed");
    vm->setAnnotationRegions(list);
    EXPECT_EQ(builders.totalBuilds(), built);
    EXPECT_EQ(panel->section(annotations), annotationsSection);
    // Read without a wait, so the label must have changed by the time the setter returns. 65 s
    // reads 1:05.
    EXPECT_EQ(time->text(), QStringLiteral("1:05"));

    // A mode change builds the style section and hides the list; coming back shows the
    // same sections again, which kept following the model meanwhile.
    vm->setCurrentTool(ToolKind::arrow);
    EXPECT_EQ(panel->shownSections(), std::vector{style});
    vm->setCurrentTool(ToolKind::line);
    EXPECT_EQ(panel->section(style)->title(), QStringLiteral("Line"));
    // list still holds the earlier rename, so this write changes just the third text, at a time
    // when the annotations section is hidden.
    list[2].text = QStringLiteral("while hidden");
    vm->setAnnotationRegions(list);
    vm->setCurrentTool(ToolKind::selection);
    EXPECT_EQ(panel->section(annotations), annotationsSection);
    EXPECT_EQ(builders.builds(annotations), 1);
    EXPECT_EQ(builders.builds(style), 0) << "no style editor is installed";
    bool followed = false;
    for (const QLabel* row : annotationsSection->findChildren<QLabel*>())
        followed = followed || row->text().startsWith(QStringLiteral("while hidden"));
    EXPECT_TRUE(followed);
    EXPECT_TRUE(blockOnScreen(annotations));
    // The panel's own state went through it all.
    panel->model().setChapterSearchText(QStringLiteral("x"));
    vm->setCurrentTool(ToolKind::chapter);
    EXPECT_EQ(panel->model().chapterSearchText(), QStringLiteral("x"));
}

TEST_F(EffectsPanelWindow, AStoredValueOutsideASlidersRangeShowsAtItsEndAndIsNotWrittenBack) {
    vm->setBackgroundPadding(500);
    // Saves the setup change now, so that a pending autosave seen later would have to come from
    // showing the panel.
    vm->flushAutosave();
    ASSERT_FALSE(vm->isAutosavePending());
    int writes = 0;
    // Connected before build(), so a write made while the sliders are being set up would be
    // counted.
    QObject::connect(vm.get(), &VideoEditorVM::changed, [&] { ++writes; });
    build();
    auto* padding = panel->section(background)->findChild<ValueSlider*>(QStringLiteral("padding"));
    ASSERT_NE(padding, nullptr);
    EXPECT_EQ(padding->value(), padding->maximum());
    EXPECT_EQ(vm->backgroundPadding(), 500);
    EXPECT_EQ(writes, 0);
    EXPECT_FALSE(vm->isAutosavePending());
    // The user's own move does write.
    padding->setFocus();
    // The key moves the slider from where it shows, its end, not from the stored 500, so one step
    // gives 99. The press travels through the X server, hence the wait.
    input.key(XK_Left);
    EXPECT_TRUE(waitUntil([&] { return vm->backgroundPadding() == 99; }));
}

// The picker in a row of the dark panel; the owner keeps the colour and hands it back.
class PickerWindow : public testing::Test {
protected:
    void SetUp() override {
        window = darkWindow(QSize(320, 120));
        auto* column = new QVBoxLayout(window.get());
        picker = new ChapterColorPicker(QStringLiteral("Colour"), 58, window.get());
        column->addWidget(picker);
        // The stretch leaves empty window below the picker, where the outside click of a later
        // test lands.
        column->addStretch(1);
        // Plays the owner's part: a pick is recorded, kept in owner and handed back through
        // setColor. The window is the context object, so the connection ends with it at the
        // latest.
        QObject::connect(picker, &ChapterColorPicker::picked, window.get(), [this](const CodableColor& color) {
            picks.push_back(color);
            owner = color;
            picker->setColor(owner);
        });
        picker->setColor(owner);
        showAndWait(*window);
    }
    void open() {
        // The swatch is clicked only while the popover is hidden, since a click on it when open
        // could close it again.
        if (!picker->popover()->isVisible())
            input.click(centreOf(*picker->swatchButton()));
        // Typed keys go to the focused widget, so a visible popover is not enough; the field must
        // have the focus too.
        ASSERT_TRUE(waitUntil([&] { return picker->popover()->isVisible() && picker->hexField()->hasFocus(); }));
    }
    bool closed() {
        return waitUntil([&] { return !picker->popover()->isVisible() && !picker->model().isPresented(); });
    }
    void typeIntoField(const QString& text) {
        // Ctrl+A selects the old text so that typing replaces it. The keys arrive through the X
        // server, and the wait lets the field catch up before the test goes on.
        input.key(XK_a, Qt::ControlModifier);
        input.type(text);
        waitUntil([&] { return picker->hexField()->text() == text; }, std::chrono::seconds(10));
    }

    std::unique_ptr<QWidget> window;
    ChapterColorPicker* picker = nullptr;
    CodableColor owner{0.2, 0.4, 0.6, 1};
    std::vector<CodableColor> picks;
    XTestInput input;
    ScreenGrab grab;
};

TEST_F(PickerWindow, TheSwatchOpensTwelveColoursAndTheFirstIsPickedOnce) {
    open();
    for (std::size_t i = 0; i < ChapterColorPickerModel::kPaletteSize; ++i) {
        const QWidget& cell = *picker->paletteCell(i);
        const QColor color = ChapterColorPickerModel::palette()[i].toQColor();
        EXPECT_TRUE(waitUntil([&] { return near(grab.pixelAt(centreOf(cell)), color, 4); })) << "cell " << i;
    }
    input.click(centreOf(*picker->paletteCell(0)));
    ASSERT_TRUE(closed());
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0], ChapterColorPickerModel::palette()[0]);
    EXPECT_EQ(picker->hexField()->text(), hexString(picks[0]));

    // Reopened, the current colour's cell wears the 2-point ring in the text colour, its
    // neighbour a faint one with its own colour right inside.
    open();
    const auto ringPixel = [&](std::size_t i) {
        const QWidget& cell = *picker->paletteCell(i);
        // 1.5 pixels in from the left edge lies inside a 2-point ring, so the current cell shows
        // the ring's colour there, while a cell that is not current already shows its own fill at
        // that spot.
        return grab.pixelAt(cell.mapToGlobal(QPointF(1.5, cell.height() / 2.0)));
    };
    const QColor text = picker->palette().color(QPalette::WindowText);
    EXPECT_TRUE(waitUntil([&] { return near(ringPixel(0), text, 40); }));
    EXPECT_TRUE(near(ringPixel(1), ChapterColorPickerModel::palette()[1].toQColor(), 40));
}

TEST_F(PickerWindow, TypedCodesApplyOnReturnAndBadOnesComeBackWithThePopoverOpen) {
    open();
    // Each digit of a three-digit code is doubled, so abc becomes AABBCC.
    typeIntoField(QStringLiteral("#abc"));
    input.key(XK_Return);
    ASSERT_TRUE(closed());
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(hexString(picks[0]), QStringLiteral("#AABBCC"));

    open();
    typeIntoField(QStringLiteral("zz"));
    input.key(XK_Return);
    EXPECT_TRUE(waitUntil([&] { return picker->hexField()->text() == QStringLiteral("#AABBCC"); }));
    EXPECT_TRUE(picker->popover()->isVisible());

    // Pasted lines and the apply button: refused the same way.
    QApplication::clipboard()->setText(QStringLiteral("#112233\n#445566"));
    input.key(XK_a, Qt::ControlModifier);
    input.key(XK_v, Qt::ControlModifier);
    // This must hold before the button is pressed. The field showed #AABBCC already, so if the
    // paste had not arrived, the check after the click would pass without testing anything.
    ASSERT_TRUE(waitUntil([&] { return picker->hexField()->text().contains(QStringLiteral("112233")); }));
    input.click(centreOf(*picker->applyButton()));
    EXPECT_TRUE(waitUntil([&] { return picker->hexField()->text() == QStringLiteral("#AABBCC"); }));
    EXPECT_TRUE(picker->popover()->isVisible());
    EXPECT_EQ(picks.size(), 1u);
}

TEST_F(PickerWindow, AClickOutsideClosesWithoutAPickAndReopeningShowsTheCurrentCode) {
    open();
    typeIntoField(QStringLiteral("#00ff00"));
    input.click(window->mapToGlobal(QPointF(window->width() - 10, window->height() - 10)));
    ASSERT_TRUE(closed());
    EXPECT_TRUE(picks.empty());
    open();
    EXPECT_EQ(picker->hexField()->text(), QStringLiteral("#336699"));
    input.key(XK_Escape);
    ASSERT_TRUE(closed());
    EXPECT_TRUE(picks.empty());
}

TEST_F(PickerWindow, APickerDroppedWithItsPopoverOpenTakesThePopoverAlong) {
    open();
    // QPointer turns null when its widget is destroyed. It is read right after the delete, so the
    // popover must go at once, not through deleteLater. Deleting the picker also takes it off the
    // window's list of children, so the window does not delete it a second time.
    QPointer<QWidget> popover = picker->popover();
    delete picker;
    EXPECT_TRUE(popover.isNull());
}

} // namespace
} // namespace vesk
