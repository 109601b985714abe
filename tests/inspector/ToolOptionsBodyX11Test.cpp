// The options body beside a canvas over one model, tried as a user would: tiles clicked
// and a canvas dragged through XTEST, the result read back from the screen.
#include "InspectorFixtures.h"

#include "editor/ToolStylePresets.h"
#include "editor/canvas/CanvasScrollArea.h"
#include "editor/canvas/CanvasView.h"
#include "editor/canvas/EditorCommand.h"
#include "inspector/rows/NumericSliderRow.h"
#include "inspector/tiles/TilePalette.h"
#include "inspector/view/InspectorAccent.h"
#include "inspector/view/PresetTileButton.h"
#include "inspector/view/ToolOptionsBody.h"
#include "inspector/panels/EraserPanel.h"
#include "inspector/panels/SelectionPanel.h"
#include "inspector/panels/StampLibraryPanel.h"
#include "layers/CustomStampMgr.h"
#include "layers/ArrowLayer.h"
#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <QWindow>

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace vesk {
namespace {

using test::ScreenGrab;
using test::waitUntil;
using test::XTestInput;

// Asks the X server for the input focus and waits for the answer. The server handles a
// connection's requests in order, so once the reply is here, all that Qt sent before it has been
// handled too.
void roundTrip() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    // On another platform there is no X11 interface, and the function does nothing.
    if (!x11)
        return;
    xcb_connection_t* c = x11->connection();
    // The answer itself does not matter, but xcb hands over the reply's memory and the caller must
    // free it.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

QPointF centreOf(const QWidget& widget) { return widget.mapToGlobal(QPointF(widget.width() / 2.0, widget.height() / 2.0)); }

// Compares red, green and blue, each within the tolerance; alpha is left out because a screen
// pixel has none to compare.
bool channelsNear(QRgb a, const CodableColor& c, int tolerance) {
    const QColor q = c.toQColor();
    return std::abs(qRed(a) - q.red()) <= tolerance && std::abs(qGreen(a) - q.green()) <= tolerance &&
           std::abs(qBlue(a) - q.blue()) <= tolerance;
}

// Visits each pixel of the grab, so counts are in device pixels, not in logical points.
int countPixels(const QImage& image, const std::function<bool(QRgb)>& matches) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += matches(image.pixel(x, y)) ? 1 : 0;
    return count;
}

// The window: the canvas on the left, a 240 wide body on the right, a width row under the
// body, and Ctrl+Z where the main menu would have it.
struct InspectorWindow : testing::Test {
    // Members are destroyed in reverse order, so the window and its widgets, which refer to the
    // model, go before the model does. Keep the model declared first.
    std::unique_ptr<EditorVM> vm = test::blankModel(500, 400);
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // These pointers do not own anything; the widgets belong to the window's tree.
    CanvasView* canvas = nullptr;
    ToolOptionsBody* body = nullptr;
    NumericSliderRow* widthRow = nullptr;
    // Counts the calls of the row's drag callback, whichever flag they carry.
    int widthDragEvents = 0;

    void SetUp() override {
        window->setWindowTitle(QStringLiteral("inspector test"));
        auto* row = new QHBoxLayout(window.get());
        row->setContentsMargins(0, 0, 0, 0);
        auto* area = new CanvasScrollArea(window.get());
        canvas = new CanvasView(*vm);
        area->setCanvas(canvas);
        row->addWidget(area, 1);
        auto* side = new QWidget(window.get());
        side->setFixedWidth(240);
        auto* column = new QVBoxLayout(side);
        column->setContentsMargins(8, 8, 8, 8);
        body = new ToolOptionsBody(*vm, side);
        column->addWidget(body);
        ToolStyleState* styles = vm->styles();
        widthRow = new NumericSliderRow({"Width", 72, 1, 30, 0.5, 1, 1, "pt", [this](bool) { ++widthDragEvents; }},
                                        [styles] { return styles->strokeWidth(); },
                                        [styles](double v) { styles->setStrokeWidth(v); }, side);
        // The row reads the width through its getter and stores none itself, so a width set
        // elsewhere, by a tile for instance, reaches it through this signal.
        QObject::connect(styles, &ToolStyleState::strokeWidthChanged, widthRow, &NumericSliderRow::refresh);
        column->addWidget(widthRow);
        row->addWidget(side);
        auto* undo = new QAction(window.get());
        undo->setShortcut(QKeySequence::Undo);
        // With the window as context the shortcut works whichever child has the focus.
        undo->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(undo, &QAction::triggered, canvas, [this] { canvas->perform(EditorCommand::undo); });
        window->addAction(undo);
        window->move(60, 60);
        window->resize(840, 560);
        window->show();
        // XTEST input and screen grabs need a window that is really on the screen. Throwing here
        // fails the test before its body runs.
        if (!waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); },
                       std::chrono::seconds(30)))
            throw std::runtime_error("the inspector window was never shown");
        window->activateWindow();
        // A window manager may ignore the request to activate. A click 4 below the top of the
        // frame then does what a user would do, without touching a control.
        if (!waitUntil([&] { return window->isActiveWindow(); }, std::chrono::seconds(3))) {
            XTestInput input;
            input.click(QPointF(window->frameGeometry().center().x(), window->frameGeometry().top() + 4));
            waitUntil([&] { return window->isActiveWindow(); });
        }
        settle();
    }

    // A stroke's layer can be on the list before the release is taken: a loaded display
    // delivers the rest of the drag later, and what the test does meanwhile would be undone.
    static bool dragEnded() { return QGuiApplication::mouseButtons() == Qt::NoButton; }
    // Brings the screen up to date with the model. Handling one event can post others, such as a
    // layout that asks for a repaint, so the steps are repeated. The round trip comes last, so
    // that the server has taken the painting before anyone reads the screen.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            canvas->syncNow();
            // Pending repaints are delivered at once instead of waiting for the next frame.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        }
        QCoreApplication::processEvents();
        roundTrip();
    }

    // The grab is read from the screen, so it settles first; otherwise it could show the state
    // before the last change.
    QImage grab(const QWidget& widget) {
        settle();
        ScreenGrab screen;
        return screen.grabWidget(widget);
    }

    // Goes from image coordinates through the canvas transform to the screen, so tests can name
    // points of the picture whatever the zoom or offset.
    QPointF canvasPoint(QPointF image) const { return canvas->mapToGlobal(canvas->transform().toViewport(image)); }

    // Takes the pointer off every control, so no hover look remains in a grab.
    void parkPointer(XTestInput& input) {
        // The spot is 4 inside the bottom right corner: still within the window, but away from
        // tiles and canvas.
        input.moveTo(window->mapToGlobal(QPointF(window->width() - 4, window->height() - 4)));
        settle();
    }
};

TEST_F(InspectorWindow, ArrowTileStylesTheNextArrowWithoutAnUndoStep) {
    vm->setCurrentTool(ToolKind::arrow);
    settle();
    PresetTileButton* tile = body->presetGrid()->tile(9); // blue, start head, dashed, width 8
    XTestInput input;
    input.click(centreOf(*tile));
    const CodableColor blue = quickColorPalette()[1];
    // Input sent through XTEST travels by way of the server and arrives some time later, so each
    // result is waited for.
    ASSERT_TRUE(waitUntil([&] { return vm->styles()->strokeColor() == blue; }));
    // Nothing is selected or drawn yet, so choosing a style must not leave a step to undo.
    EXPECT_TRUE(vm->undoStack().empty());
    parkPointer(input);

    // The accent ring shows along the chosen tile's top edge and on no neighbour.
    const CodableColor accent = tileLook(true).accent;
    auto ringPixels = [&](PresetTileButton* t) {
        const QImage face = grab(*t);
        // Just the top two pixel rows are counted, which keeps the tile's own drawing out. The
        // tolerance of 40 lets slightly blended ring pixels count.
        return countPixels(face.copy(0, 0, face.width(), 2), [&](QRgb p) { return channelsNear(p, accent, 40); });
    };
    // More than half of the width rules out a few stray pixels of a similar colour.
    EXPECT_GT(ringPixels(tile), tile->width() / 2);
    EXPECT_EQ(ringPixels(body->presetGrid()->tile(8)), 0);

    input.drag(canvasPoint({60, 300}), canvasPoint({360, 80}), {}, 12);
    ASSERT_TRUE(waitUntil([&] { return dragEnded() && vm->layers().size() == 1; }));
    const auto arrow = std::dynamic_pointer_cast<const ArrowLayer>(vm->layers().front());
    ASSERT_TRUE(arrow);
    // The new arrow must have all four properties of the tile, which shows that the canvas reads
    // the same style state that the tile wrote.
    EXPECT_EQ(arrow->fields().color, blue);
    EXPECT_EQ(arrow->fields().headStyle, ArrowHeadStyle::start);
    EXPECT_EQ(arrow->fields().lineStyle, ArrowLineStyle::dashed);
    EXPECT_EQ(arrow->fields().strokeWidth, 8);
    parkPointer(input);

    // The tile and the layer draw through the same painter: the fully covered pixels of
    // both are the blue itself.
    const QImage tileFace = grab(*tile);
    const QImage drawn = grab(*canvas);
    // A tolerance of 2 leaves out the blended pixels at the edges and counts those that the blue
    // covers fully.
    const int tileBlue = countPixels(tileFace, [&](QRgb p) { return channelsNear(p, blue, 2); });
    const int canvasBlue = countPixels(drawn, [&](QRgb p) { return channelsNear(p, blue, 2); });
    EXPECT_GT(tileBlue, 10);
    EXPECT_GT(canvasBlue, 100);
}

TEST_F(InspectorWindow, HighlighterTileRecoloursTheSelectedMarkAsOneUndoStep) {
    vm->setCurrentTool(ToolKind::highlighter);
    settle();
    XTestInput input;
    input.drag(canvasPoint({40, 60}), canvasPoint({240, 90}), {}, 8);
    ASSERT_TRUE(waitUntil([&] { return dragEnded() && vm->layers().size() == 1; }));
    const LayerPtr first = vm->layers().front();
    // Remembers the colour that the second undo below has to bring back.
    const CodableColor before = std::dynamic_pointer_cast<const HighlighterLayer>(first)->fields().color;
    // Recolouring acts on the selected highlighter, so the test selects the mark itself and does
    // not rely on drawing to do so.
    vm->setSelectedLayer(first);
    // Drawing the mark may already have added steps, so the recolouring is counted from here.
    const std::size_t steps = vm->undoStack().size();
    settle();

    // Tile 5 stands for the second highlighter colour at an alpha of 0.65.
    const CodableColor green = ToolStylePresets::highlighterColors()[1].withAlpha(0.65);
    input.click(centreOf(*body->presetGrid()->tile(5)));
    ASSERT_TRUE(waitUntil([&] { return vm->styles()->strokeColor() == green; }));
    // The selection now has to hold the recoloured layer, since the old object is no longer the
    // one in the list.
    const auto recoloured = std::dynamic_pointer_cast<const HighlighterLayer>(vm->selectedLayer());
    ASSERT_TRUE(recoloured);
    EXPECT_EQ(recoloured->fields().color, green);
    EXPECT_EQ(vm->undoStack().size(), steps + 1);

    // The second mark is drawn after the pick, so it takes its colour from the style and not from
    // the selected layer.
    input.drag(canvasPoint({40, 200}), canvasPoint({240, 230}), {}, 8);
    ASSERT_TRUE(waitUntil([&] { return dragEnded() && vm->layers().size() == 2; }));
    EXPECT_EQ(std::dynamic_pointer_cast<const HighlighterLayer>(vm->layers().back())->fields().color, green);
    parkPointer(input);

    // Both marks multiply the same green onto the white page.
    ScreenGrab screen;
    settle();
    // The two points are the middles of the drags: (40, 60) to (240, 90) has its middle at (140,
    // 75), and the second drag at (140, 215).
    const QRgb upper = screen.pixelAt(canvasPoint({140, 75}));
    const QRgb lower = screen.pixelAt(canvasPoint({140, 215}));
    // The differences of the three channels are added up, and 6 in total leaves room for rounding.
    EXPECT_LE(std::abs(qRed(upper) - qRed(lower)) + std::abs(qGreen(upper) - qGreen(lower)) +
                  std::abs(qBlue(upper) - qBlue(lower)),
              6);
    // On the bare white page green and red are equal, so this shows that the mark is really there.
    EXPECT_GT(qGreen(upper), qRed(upper) + 40);

    // Undo takes back the second mark first, then the recolouring.
    input.key(XK_z, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return vm->layers().size() == 1; }));
    input.key(XK_z, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] {
        return std::dynamic_pointer_cast<const HighlighterLayer>(vm->layers().front())->fields().color == before;
    }));
    // Undo gives the layers back their state but leaves the chosen tool colour as it is.
    EXPECT_EQ(vm->styles()->strokeColor(), green);
}

TEST_F(InspectorWindow, SwitcherLeavesTheSelectedRectangleAsItIs) {
    vm->setCurrentTool(ToolKind::rect);
    const LayerPtr rect = test::rectLayer();
    test::addSelected(*vm, rect);
    settle();
    XTestInput input;
    input.click(centreOf(*body->shapeFamilyButton(ToolKind::line)));
    ASSERT_TRUE(waitUntil([&] { return vm->currentTool() == ToolKind::line; }));
    settle();
    EXPECT_EQ(vm->selectedLayer(), rect);
    // The list still holds the same object, so the switch has not turned the rectangle into a
    // line.
    EXPECT_EQ(vm->layers(), LayerList{rect});
    EXPECT_TRUE(vm->undoStack().empty());
    // Here the window is on the screen, so isVisible can be asked, which also takes the parents
    // into account.
    EXPECT_TRUE(body->switcher()->isVisible());
    EXPECT_TRUE(body->shapeFamilyButton(ToolKind::line)->isSelected());
}

TEST_F(InspectorWindow, WidthRowTakesACommaAndKeepsItsDragThroughPublishedChanges) {
    vm->setCurrentTool(ToolKind::pen);
    settle();
    XTestInput input;
    input.click(centreOf(*widthRow->field()));
    // Keys go to the widget with the focus, so typing has to wait for it.
    ASSERT_TRUE(waitUntil([&] { return widthRow->field()->hasFocus(); }));
    // Selecting all makes the typed text replace the old number instead of adding to it.
    input.key(XK_a, Qt::ControlModifier);
    input.type(QStringLiteral("12,5"));
    input.key(XK_Return);
    // 12.5 has an exact binary form, so comparing with == is sound here.
    ASSERT_TRUE(waitUntil([&] { return vm->styles()->strokeWidth() == 12.5; }));
    settle();
    EXPECT_EQ(widthRow->field()->text(), "12.5");

    QSlider* slider = widthRow->slider();
    // QSlider's own initStyleOption is protected, so the option is filled in by hand. The style
    // needs the range and the position to tell where the handle is.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = Qt::Horizontal;
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->value();
    option.sliderValue = slider->value();
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    const QPointF grip = slider->mapToGlobal(QPointF(handle.center()));
    input.moveTo(grip);
    input.press();
    // The press must have caught the handle; otherwise the moves that follow would drag nothing.
    ASSERT_TRUE(waitUntil([&] { return slider->isSliderDown(); }));
    input.moveTo(grip + QPointF(-12, 0));
    // The result is not checked on purpose: this wait gives the first move time to arrive, and the
    // width is checked after the release.
    waitUntil([&] { return vm->styles()->strokeWidth() < 12.5; }, std::chrono::seconds(3));
    // Two changes are published in the middle of the drag. Each may refresh the body and the row,
    // and neither may take the handle from the user.
    vm->styles()->setArrowOpacity(0.5);
    vm->styles()->setStrokeColor(quickColorPalette()[2]);
    settle();
    EXPECT_TRUE(slider->isSliderDown()) << "a published change ended the drag";
    input.moveTo(grip + QPointF(-30, 0));
    input.release();
    ASSERT_TRUE(waitUntil([&] { return !slider->isSliderDown(); }));
    settle();
    EXPECT_LT(vm->styles()->strokeWidth(), 12.5);
    // The stored width must be exactly the value of the slider's index, so the end of the drag
    // leaves the two in step.
    EXPECT_DOUBLE_EQ(vm->styles()->strokeWidth(), valueForSliderIndex(widthRow->spec(), slider->value()));
    // One call for the start of the drag and one for its end, however many values and published
    // changes came between. The typed value earlier must not have added any.
    EXPECT_EQ(widthDragEvents, 2);
}

TEST_F(InspectorWindow, NarrowCropHintShowsEveryLine) {
    vm->setCurrentTool(ToolKind::crop);
    // The side column has a fixed width, so that is what must be narrowed. With margins of 8 on
    // both sides, 180 leaves 164 for the body, which is within the 170 awaited below.
    body->parentWidget()->setFixedWidth(180);
    settle();
    QLabel* hint = body->cropHint();
    ASSERT_NE(hint, nullptr);
    ASSERT_TRUE(waitUntil([&] { return hint->isVisible() && hint->width() <= 170; }));
    settle();
    // A label given less height than its wrapped text needs would cut off the last line.
    EXPECT_GE(hint->height(), hint->heightForWidth(hint->width()));
    EXPECT_GE(hint->height(), 2 * hint->fontMetrics().height());
    // The last line has ink: its bottom band differs from the background.
    const QImage shown = grab(*hint);
    // Font and label heights are logical, while the grab is in device pixels, so both are
    // multiplied by the ratio.
    const int lineHeight = int(hint->fontMetrics().height() * hint->devicePixelRatioF());
    const int textHeight = int(hint->heightForWidth(hint->width()) * hint->devicePixelRatioF());
    const QImage lastLine = shown.copy(0, textHeight - lineHeight, shown.width(), lineHeight);
    // The background is sampled at the right end of the last line, on its top row, where the text
    // is not expected to reach.
    const QRgb background = lastLine.pixel(lastLine.width() - 1, 0);
    EXPECT_GT(countPixels(lastLine, [&](QRgb p) { return p != background; }), 5);
}

// Pixels of the grab that are far from the white page.
int inkPixels(const QImage& image) {
    // A pixel counts as ink when its channels add up to less than 600, an average below 200. A
    // light grey of 210 does not count; pure yellow, at 510, does.
    return countPixels(image, [](QRgb p) { return qRed(p) + qGreen(p) + qBlue(p) < 3 * 200; });
}

// Saves a grab where the developer asked for them, to look at what the user saw.
void keepGrab(const QImage& image, const char* name) {
    const QByteArray dir = qgetenv("VESK_KEEP_GRABS");
    if (!dir.isEmpty())
        image.save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
}

TEST_F(InspectorWindow, StampLibraryFindsPlacesImportsAndRemovesAsAUserWould) {
    vm->setCurrentTool(ToolKind::stamp);
    settle();
    StampLibraryPanel* panel = body->stampLibraryPanel();
    ASSERT_NE(panel, nullptr);
    XTestInput input;
    input.click(centreOf(*panel->searchField()));
    ASSERT_TRUE(waitUntil([&] { return panel->searchField()->hasFocus(); }));
    // The spaces around the word must not matter: two tiles are found as if "check" had been
    // typed.
    input.type(QStringLiteral(" check "));
    ASSERT_TRUE(waitUntil([&] { return panel->tiles().size() == 2; }));
    settle();
    keepGrab(grab(*body), "stamp-search");
    input.click(centreOf(*panel->builtInTile(QStringLiteral("checkmark.seal.fill"))));
    ASSERT_TRUE(waitUntil([&] { return vm->styles()->stampSymbol() == QStringLiteral("checkmark.seal.fill"); }));
    // A square of 80 × 80 logical points with the place to be clicked at its centre.
    const QRectF around(canvasPoint({250, 200}) - QPointF(40, 40), QSizeF(80, 80));
    ScreenGrab screen;
    settle();
    // The ink is counted before the click as well, so anything already drawn there is not taken
    // for the stamp.
    const int before = inkPixels(screen.grabLogical(around));
    input.click(canvasPoint({250, 200}));
    ASSERT_TRUE(waitUntil([&] { return vm->layers().size() == 1; }));
    settle();
    EXPECT_GT(inkPixels(screen.grabLogical(around)), before + 100) << "the stamp does not show where it was placed";

    // The search also filters custom stamps: the user clears it first.
    input.click(centreOf(*panel->searchField()));
    ASSERT_TRUE(waitUntil([&] { return panel->searchField()->hasFocus(); }));
    input.key(XK_a, Qt::ControlModifier);
    input.key(XK_BackSpace);
    // With the search empty the panel is back to its 40 tiles, none of them custom yet.
    ASSERT_TRUE(waitUntil([&] { return panel->tiles().size() == 40; }))
        << panel->searchField()->text().toStdString() << " " << panel->tiles().size();

    // Import through the real dialog: the path typed, then Return.
    QTemporaryDir pictures(QDir::tempPath() + QStringLiteral("/stampXXXXXX"));
    // A plain magenta picture is easy to find again on the white page by its colour alone.
    QImage magenta(64, 64, QImage::Format_ARGB32);
    magenta.fill(Qt::magenta);
    const QString file = pictures.filePath(QStringLiteral("magenta.png"));
    ASSERT_TRUE(magenta.save(file, "PNG"));
    input.click(centreOf(*panel->importButton()));
    QFileDialog* dialog = nullptr;
    // The test has no pointer to the dialog, so it looks through the top-level windows. The dialog
    // must also be active, or the typed path would go to another window.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible() && d->isActiveWindow())
                dialog = d;
        return dialog != nullptr;
    }, std::chrono::seconds(20)));
    settle();
    keepGrab(screen.grabWidget(*dialog), "stamp-import-dialog");
    EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("PNG images (*.png)")});
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("Import"));
    input.type(file);
    input.key(XK_Return);
    CustomStampMgr& store = CustomStampMgr::shared();
    // The store is shared by the whole process. Waiting for a size of exactly 1 requires that it
    // was empty before, and the removal at the end leaves it empty again.
    ASSERT_TRUE(waitUntil([&] { return store.customStamps().size() == 1; }, std::chrono::seconds(10)));
    // The stamp is copied, because the store's entry is gone by the time its id and file name are
    // used for the last checks.
    const CustomStampMgr::CustomStamp stamp = store.customStamps().front();
    ASSERT_TRUE(waitUntil([&] { return panel->customTile(stamp.id) != nullptr; }));
    // Importing also selects the new stamp and its category, so it can be placed without another
    // click.
    EXPECT_TRUE(panel->customTile(stamp.id)->isSelected());
    ASSERT_NE(panel->chip(QStringLiteral("Custom")), nullptr);
    EXPECT_TRUE(panel->chip(QStringLiteral("Custom"))->isSelected());
    // A new chip exists before the layout has given it a place, so visibility is waited for
    // separately.
    ASSERT_TRUE(waitUntil([&] { return panel->chip(QStringLiteral("Custom"))->isVisible(); }));
    EXPECT_GT(panel->chipStrip()->height(), 10);
    parkPointer(input);
    keepGrab(grab(*body), "stamp-imported");

    input.click(canvasPoint({120, 120}));
    ASSERT_TRUE(waitUntil([&] { return vm->layers().size() == 2; }));
    settle();
    const QImage placed = screen.grabLogical(QRectF(canvasPoint({120, 120}) - QPointF(40, 40), QSizeF(80, 80)));
    // Strong red and blue with little green is magenta. More than 200 such pixels show that the
    // picture itself was placed, not just an outline.
    EXPECT_GT(countPixels(placed, [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) > 200; }), 200);

    // Right click, "Remove": the tile, the chip and the file go.
    input.click(centreOf(*panel->customTile(stamp.id)), Qt::RightButton);
    QMenu* menu = nullptr;
    // The context menu is a popup of its own, reached through the application as with the dialog.
    ASSERT_TRUE(waitUntil([&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu && menu->isVisible();
    }));
    settle();
    keepGrab(screen.grabWidget(*menu), "stamp-remove-menu");
    ASSERT_EQ(menu->actions().size(), 1);
    // actionGeometry is in the menu's coordinates, so the entry's centre is mapped to the screen
    // before the click.
    input.click(menu->mapToGlobal(QPointF(menu->actionGeometry(menu->actions().front()).center())));
    ASSERT_TRUE(waitUntil([&] { return store.customStamps().empty(); }));
    // The category has lost its last stamp, so its chip must go as well.
    ASSERT_TRUE(waitUntil([&] { return panel->chip(QStringLiteral("Custom")) == nullptr; }));
    EXPECT_EQ(panel->customTile(stamp.id), nullptr);
    // Removing has to delete the stored file too, not just the entry in the list.
    EXPECT_FALSE(QFileInfo::exists(QDir(store.dir()).filePath(stamp.filename)));
}

TEST_F(InspectorWindow, FillPaletteTileFillsTheClickedRegion) {
    vm->setCurrentTool(ToolKind::fill);
    settle();
    ASSERT_NE(body->fillPaletteGrid(), nullptr);
    ASSERT_NE(body->fillPanel(), nullptr);
    keepGrab(grab(*body), "fill-panel");
    XTestInput input;
    // This is the fourth palette colour written out, so the test fails if the tile or the palette
    // changes.
    const CodableColor yellow{1, 0.75, 0.03, 1};
    input.click(centreOf(*body->fillPaletteGrid()->tile(3)));
    ASSERT_TRUE(waitUntil([&] { return vm->styles()->fillColor() == yellow; }));
    input.click(canvasPoint({250, 200}));
    // Having a layer is not enough: the screen is read once the fill is no longer busy.
    ASSERT_TRUE(waitUntil([&] { return vm->layers().size() == 1 && !vm->styles()->fillRegionBusy(); },
                          std::chrono::seconds(20)));
    parkPointer(input);
    ScreenGrab screen;
    settle();
    // A blank page is one region, so a click in the middle must also colour points near two
    // opposite corners.
    for (QPointF at : {QPointF(250, 200), QPointF(30, 30), QPointF(470, 370)})
        EXPECT_TRUE(channelsNear(screen.pixelAt(canvasPoint(at)), yellow, 6)) << at.x() << "," << at.y();
}

TEST_F(InspectorWindow, EraserPresetErasesABandOfItsWidth) {
    vm->setCurrentTool(ToolKind::eraser);
    settle();
    ASSERT_NE(body->eraserPanel(), nullptr);
    XTestInput input;
    input.click(centreOf(*body->eraserPanel()->tile(3)));
    // The fourth preset stands for a width of 50, the number that the erased band is measured
    // against.
    ASSERT_TRUE(waitUntil([&] { return vm->styles()->eraserWidth() == 50; }));
    input.drag(canvasPoint({60, 200}), canvasPoint({440, 200}), {}, 16);
    ASSERT_TRUE(waitUntil([&] { return dragEnded() && vm->layers().size() == 1; }));
    settle();
    // The composite is rendered from the model and not read from the screen, so the band is
    // measured in image pixels and does not depend on the zoom.
    const std::optional<QImage> composite = vm->renderComposite();
    ASSERT_TRUE(composite);
    int erased = 0;
    for (int y = 0; y < composite->height(); ++y)
        erased += qAlpha(composite->pixel(250, y)) < 128 ? 1 : 0;
    // The slack of 2 allows for one soft pixel on each side of the band.
    EXPECT_NEAR(erased, 50, 2);
}

TEST_F(InspectorWindow, DeleteSelectedRemovesTheArrowAndUndoBringsItBack) {
    vm->setCurrentTool(ToolKind::arrow);
    settle();
    XTestInput input;
    input.drag(canvasPoint({60, 300}), canvasPoint({360, 80}), {}, 12);
    ASSERT_TRUE(waitUntil([&] { return dragEnded() && vm->layers().size() == 1; }));
    const LayerPtr arrow = vm->layers().front();
    vm->setCurrentTool(ToolKind::selection);
    settle();
    // (210, 190) is the middle of the drag from (60, 300) to (360, 80), so the click aims at the
    // arrow's shaft.
    input.click(canvasPoint({210, 190}));
    if (!waitUntil([&] { return vm->selectedLayer() == arrow; }, std::chrono::seconds(3)))
        vm->setSelectedLayer(arrow); // the click missed the line's few pixels
    ASSERT_NE(body->selectionPanel(), nullptr);
    QAbstractButton* remove = body->selectionPanel()->deleteButton();
    // The button shows up once a layer is selected, so it must be visible before it can be
    // clicked.
    ASSERT_TRUE(waitUntil([&] { return remove->isVisible(); }));
    parkPointer(input);
    // The image itself, without the canvas's surroundings.
    const auto page = [&] {
        settle();
        ScreenGrab screen;
        // The page is 500 × 400; staying 2 inside each edge keeps its border out of the count.
        return screen.grabLogical(QRectF(canvasPoint({2, 2}), canvasPoint({498, 398})));
    };
    // The ink with the arrow present is the measure for the state after the undo.
    const int drawn = inkPixels(page());
    EXPECT_GT(drawn, 200);
    input.click(centreOf(*remove));
    ASSERT_TRUE(waitUntil([&] { return vm->layers().empty(); }));
    parkPointer(input);
    // A few dark pixels are allowed, but far fewer than the 200 the arrow had to exceed.
    EXPECT_LT(inkPixels(page()), 20);
    input.key(XK_z, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return vm->layers().size() == 1; }));
    parkPointer(input);
    // The arrow must come back looking the same, within a tenth of its ink; the division is in
    // whole numbers, so a count of 2345 allows 234.
    EXPECT_NEAR(inkPixels(page()), drawn, drawn / 10);
}

} // namespace
} // namespace vesk
