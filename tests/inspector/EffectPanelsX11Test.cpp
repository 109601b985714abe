// The cut-out, spotlight, simplify and loupe panels beside a real canvas over one model,
// used through XTEST as a new user would, with the results read back from the screen.
#include "InspectorFixtures.h"

#include "editor/canvas/CanvasScrollArea.h"
#include "editor/canvas/CanvasView.h"
#include "editor/canvas/EditorCommand.h"
#include "inspector/EffectPanelWrites.h"
#include "inspector/MosaicWrites.h"
#include "inspector/panels/CutOutPanel.h"
#include "inspector/panels/EffectPanels.h"
#include "inspector/panels/EffectRows.h"
#include "inspector/rows/ColorControls.h"
#include "inspector/rows/ColorSwatch.h"
#include "inspector/rows/NumericSliderRow.h"
#include "inspector/view/PresetTileButton.h"
#include "inspector/view/ToolOptionsBody.h"
#include "layers/CutOutLayer.h"
#include "layers/MosaicLayer.h"
#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"

#include <QAbstractButton>
#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vesk {
namespace {

using test::ScreenGrab;
using test::waitUntil;
using test::XTestInput;

// Blocks until the X server has answered a harmless query. The server handles one connection's
// requests in order, so once the reply is here, the drawing requests sent earlier on this
// connection have been handled too. On a platform other than X11 there is no such connection and
// the function returns at once.
void effectRoundTrip() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    xcb_connection_t* c = x11->connection();
    // The reply is malloc'ed memory that the caller owns. Its content is of no interest, so it is
    // freed at once; free() also accepts the null of a failed query.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// The result is in global coordinates, which is what XTestInput is given for clicks and moves.
QPointF middleOf(const QWidget& widget) { return widget.mapToGlobal(QPointF(widget.width() / 2.0, widget.height() / 2.0)); }

// Ten-row stripes, each its own colour, over the whole picture except a 10-pixel
// black-and-white checker in the lower right quarter (300…500 × 200…400).
QRgb stripeColour(int y) {
    // Integer division gives ten rows one k, and the factors spread neighbouring stripes apart.
    // Row 105 has k = 10 and the colour (170, 210, 130); row 145 has k = 14 and (182, 198, 46).
    // The offset of 40 keeps channels between 40 and 239, away from pure black and white.
    const int k = y / 10;
    return qRgb((k * 53) % 200 + 40, (k * 97) % 200 + 40, (k * 29) % 200 + 40);
}

QImage testImage() {
    QImage image(500, 400, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const bool checker = x >= 300 && y >= 200;
            // The parity of the tile's column plus row picks the colour: (400, 300) gives 40 + 30
            // = 70, even, black; (410, 300) gives 71, odd, white.
            image.setPixel(x, y, checker ? (((x / 10) + (y / 10)) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0))
                                         : stripeColour(y));
        }
    return image;
}

// Compares channel by channel and ignores alpha. The tolerance is inclusive and absorbs small
// rounding differences from blending and scaling.
bool near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The model is declared before the window, so it is destroyed after the widgets that hold a
// reference to it. canvas and body are plain pointers, set in SetUp, and must not be deleted by a
// test.
struct EffectPanelsWindow : testing::Test {
    std::unique_ptr<EditorVM> vm = std::make_unique<EditorVM>(testImage());
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    CanvasView* canvas = nullptr;
    ToolOptionsBody* body = nullptr;

    void SetUp() override {
        window->setWindowTitle(QStringLiteral("effect panels test"));
        auto* row = new QHBoxLayout(window.get());
        row->setContentsMargins(0, 0, 0, 0);
        auto* area = new CanvasScrollArea(window.get());
        canvas = new CanvasView(*vm);
        area->setCanvas(canvas);
        row->addWidget(area, 1);
        // The pane scrolls, as the real inspector does; the loupe's panel is tall.
        auto* pane = new QScrollArea(window.get());
        pane->setFixedWidth(280);
        pane->setWidgetResizable(true);
        pane->setFrameShape(QFrame::NoFrame);
        auto* side = new QWidget;
        auto* column = new QVBoxLayout(side);
        column->setContentsMargins(8, 8, 8, 8);
        body = new ToolOptionsBody(*vm, side);
        column->addWidget(body);
        pane->setWidget(side);
        row->addWidget(pane);
        auto* undo = new QAction(window.get());
        undo->setShortcut(QKeySequence::Undo);
        undo->setShortcutContext(Qt::WindowShortcut);
        // The action belongs to the window and has window scope, so Ctrl+Z works whether the
        // canvas or a field in the pane has the focus. Naming the canvas as context object ends
        // the connection when the canvas is destroyed.
        QObject::connect(undo, &QAction::triggered, canvas, [this] { canvas->perform(EditorCommand::undo); });
        window->addAction(undo);
        window->move(40, 40);
        window->resize(900, 760);
        window->show();
        // An exception from SetUp makes the test fail and skips its body, so no test sends real
        // clicks at a window that is not on the screen.
        if (!waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); },
                       std::chrono::seconds(30)))
            throw std::runtime_error("the test window was never shown");
        window->activateWindow();
        // A window manager may refuse activateWindow(). After three seconds a real click at the
        // top centre of the frame asks for the focus the way a user would; without an active
        // window the typed keys would go elsewhere.
        if (!waitUntil([&] { return window->isActiveWindow(); }, std::chrono::seconds(3))) {
            XTestInput input;
            input.click(QPointF(window->frameGeometry().center().x(), window->frameGeometry().top() + 4));
            waitUntil([&] { return window->isActiveWindow(); });
        }
        settle();
    }

    // Brings model, widgets and screen into step. Each round delivers pending events, syncs the
    // canvas and forces posted repaints; the rounds repeat because handling one event can post
    // others. The closing round trip makes the server handle the drawing before a caller grabs the
    // screen.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            canvas->syncNow();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        }
        QCoreApplication::processEvents();
        effectRoundTrip();
    }

    void useTool(ToolKind tool) {
        vm->setCurrentTool(tool);
        settle();
    }

    // Goes from image to viewport to global coordinates. The transform is read at each call, so
    // the point stays right when a cut changes the picture's size.
    QPointF canvasPoint(QPointF image) const { return canvas->mapToGlobal(canvas->transform().toViewport(image)); }
    // Returns the viewport width of 100 image pixels, not a factor: a picture shown 1:1 gives 100.
    // Taking the difference of two points cancels the scroll offset.
    double canvasScale() const {
        return canvas->transform().toViewport(QPointF(100, 0)).x() - canvas->transform().toViewport(QPointF(0, 0)).x();
    }

    // The screen pixel over image point `p`, the pointer parked off every control first.
    QRgb screenAt(XTestInput& input, QPointF p) {
        input.moveTo(window->mapToGlobal(QPointF(window->width() - 4, window->height() - 4)));
        settle();
        // Grabbed after settle() and afresh for each call, so the pixel shows the model's present
        // state.
        ScreenGrab screen;
        return screen.pixelAt(canvasPoint(p));
    }

    // Replaces the field's text with real keys: click, select all, type, Return to commit. A
    // failed assertion here leaves this helper and not the calling test, so callers wait for the
    // model value afterwards.
    void typeInto(XTestInput& input, NumericSliderRow* row, const QString& text) {
        input.click(middleOf(*row->field()));
        ASSERT_TRUE(waitUntil([&] { return row->field()->hasFocus(); }));
        input.key(XK_a, Qt::ControlModifier);
        input.type(text);
        input.key(XK_Return);
        settle();
    }
};

TEST_F(EffectPanelsWindow, LineTileCutsTheSelectedCutOutAndUndoBringsItBack) {
    useTool(ToolKind::cutout);
    CutOutPanel* panel = body->cutOutPanel();
    ASSERT_NE(panel, nullptr);
    XTestInput input;
    // The horizontal Torn preset, then a torn cut-out as a project brings it, selected.
    input.click(middleOf(*panel->presetTile(1)));
    ASSERT_TRUE(waitUntil([&] { return vm->styles()->cutOutEdgeStyle() == CutOutEdgeStyle::torn; }));
    // The band covers rows 100 to 139 across the full width, so cutting it out takes 40 rows from
    // the picture.
    const LayerPtr band = CutOutLayer::make({{0, 100, 500, 40}, CutOutOrientation::horizontal, CutOutEdgeStyle::torn,
                                             2.1, 1, std::nullopt});
    // Adding the layer makes no undo step, so the single Ctrl+Z below can take back the cut and
    // nothing else.
    test::addSelected(*vm, band);
    settle();
    ASSERT_TRUE(panel->presetTile(1)->cell().selected);
    // The sampled row is 155. After the cut it moves up by the band's 40 rows to 115, where the
    // same colour is looked for.
    const QRgb beforeRow150 = screenAt(input, {50, 155});

    input.click(middleOf(*panel->presetTile(0)));
    // The height of the base image tells that the cut has happened: 400 − 40 = 360.
    ASSERT_TRUE(waitUntil([&] { return vm->baseImage().height() == 360; }));
    settle();
    // The stripes above the band meet those below it: image row 105 now shows old row 145.
    EXPECT_TRUE(near(screenAt(input, {50, 95}), stripeColour(95), 2));
    // The two stripes differ by 84 in blue, far beyond the tolerance, so a picture that was not
    // cut cannot pass here.
    EXPECT_TRUE(near(screenAt(input, {50, 105}), stripeColour(145), 2));
    EXPECT_TRUE(near(screenAt(input, {50, 115}), beforeRow150, 2));
    // The cut uses up the band's layer; the undo has to bring back both the rows and the layer.
    EXPECT_TRUE(vm->layers().empty());

    input.key(XK_z, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return vm->baseImage().height() == 400; }));
    EXPECT_TRUE(near(screenAt(input, {50, 155}), beforeRow150, 2));
    EXPECT_TRUE(near(screenAt(input, {50, 95}), stripeColour(95), 2));
    EXPECT_EQ(vm->layers().size(), 1u);
}

TEST_F(EffectPanelsWindow, SpotlightDimsOutsideWithTheTypedStrengthAndPickedColour) {
    useTool(ToolKind::spotlight);
    SpotlightPanel* panel = body->spotlightPanel();
    ASSERT_NE(panel, nullptr);
    XTestInput input;
    // The field works in percent while the style stores a fraction, so 80 becomes 0.8.
    typeInto(input, panel->dimRow(), QStringLiteral("80"));
    // The keys reach the field through the X server; on a loaded machine after a while.
    ASSERT_TRUE(waitUntil([&] { return std::abs(vm->styles()->spotlightDimAlpha() - 0.8) < 1e-9; }));
    input.click(middleOf(*panel->dimColorRows()->toggle()));
    ASSERT_TRUE(waitUntil([&] { return vm->styles()->spotlightDimColor().has_value(); }));
    // The preset's position is read for the next click, so the layout must first have taken in the
    // change made by the toggle.
    settle();
    input.click(middleOf(*panel->dimColorRows()->preset(2)));
    ASSERT_TRUE(waitUntil([&] { return vm->styles()->spotlightDimColor() == CodableColor{0.05, 0.1, 0.25, 1}; }));

    input.drag(canvasPoint({60, 60}), canvasPoint({220, 180}), {}, 10);
    ASSERT_TRUE(waitUntil([&] { return vm->layers().size() == 1; }));
    // Without a selection no selection marks can lie over the points sampled below.
    vm->setSelectedLayer(nullptr);
    const QRgb original = stripeColour(250);
    // Plain source-over blending at strength 0.8. Row 250 is (165, 65, 165): red gives 33 + 10.2,
    // so 43; green 13 + 20.4, so 33; blue 33 + 51 = 84.
    const auto dimmed = [&](int c, double tint) { return int(std::lround(0.2 * c + 0.8 * 255 * tint)); };
    const QRgb outside = screenAt(input, {100, 250});
    EXPECT_NEAR(qRed(outside), dimmed(qRed(original), 0.05), 3);
    EXPECT_NEAR(qGreen(outside), dimmed(qGreen(original), 0.1), 3);
    EXPECT_NEAR(qBlue(outside), dimmed(qBlue(original), 0.25), 3);
    // This point lies inside the dragged rectangle, 60 to 220 by 60 to 180, and must keep its own
    // colour.
    EXPECT_TRUE(near(screenAt(input, {140, 125}), stripeColour(125), 2));
}

TEST_F(EffectPanelsWindow, SimplifyBlockTakesThePickedGrey) {
    useTool(ToolKind::simplify);
    SimplifyPanel* panel = body->simplifyPanel();
    ASSERT_NE(panel, nullptr);
    XTestInput input;
    input.click(middleOf(*panel->colorRow()->swatch(2)));
    // Swatch and palette entry share the index, so this also checks that the row shows the palette
    // in its order.
    ASSERT_TRUE(waitUntil([&] { return vm->styles()->strokeColor() == kSimplifyPalette[2]; }));
    input.drag(canvasPoint({40, 40}), canvasPoint({240, 160}), {}, 10);
    ASSERT_TRUE(waitUntil([&] { return vm->layers().size() == 1; }));
    vm->setSelectedLayer(nullptr);
    const QRgb grey = qRgb(140, 140, 140); // 0.55 × 255
    // The two points lie on stripes of different colours, so equal greys prove a flat fill. The
    // third point is below the block, which ends at row 160, and must stay untouched.
    EXPECT_TRUE(near(screenAt(input, {140, 100}), grey, 2));
    EXPECT_TRUE(near(screenAt(input, {80, 80}), grey, 2));
    EXPECT_TRUE(near(screenAt(input, {140, 250}), stripeColour(250), 2));
}

TEST_F(EffectPanelsWindow, LoupeMagnifiesTheCheckerByTheTypedZoom) {
    useTool(ToolKind::magnify);
    MagnifyPanel* panel = body->magnifyPanel();
    ASSERT_NE(panel, nullptr);
    XTestInput input;
    typeInto(input, panel->zoomRow(), QStringLiteral("300"));
    // 300 percent is stored as the factor 3, which turns the 10-pixel checker into tiles of 30
    // image pixels.
    ASSERT_TRUE(waitUntil([&] { return vm->styles()->magnifyZoom() == 3; }));
    vm->styles()->setMagnifyLensSize(160);
    // One click places the loupe. The point is the middle of the checker, so the scan of 60 pixels
    // to either side stays over it.
    input.click(canvasPoint({400, 300}));
    ASSERT_TRUE(waitUntil([&] { return vm->layers().size() == 1; }));
    vm->setSelectedLayer(nullptr);
    input.moveTo(window->mapToGlobal(QPointF(window->width() - 4, window->height() - 4)));
    settle();

    // Along the lens's middle row, away from its rim: dark and light runs of about 30
    // image pixels each (the canvas may show the image scaled).
    ScreenGrab screen;
    const double scale = canvasScale() / 100;
    // Row 303 keeps the scan clear of the checker's edge at row 300, where dark and light would
    // swap.
    const QPointF left = canvasPoint({400 - 60, 303});
    // The scan covers 120 image pixels, counted in screen pixels: at a scale of 0.8 that is 96
    // steps.
    const int count = int(120 * scale);
    std::vector<int> runs;
    bool dark = qGray(screen.pixelAt(left)) < 128;
    int run = 0;
    for (int i = 0; i < count; ++i) {
        const bool d = qGray(screen.pixelAt(left + QPointF(i, 0))) < 128;
        if (d == dark) {
            ++run;
            continue;
        }
        // A change of shade closes the run before it. The new run starts at 1 because the current
        // pixel already belongs to it.
        runs.push_back(run);
        dark = d;
        run = 1;
    }
    // The first and last runs are cut by the window of the scan.
    ASSERT_GE(runs.size(), 3u) << "no checker under the lens";
    // The run still open when the scan ends is never stored, so skipping index 0 is enough. At 1:1
    // the shade changes at 370, 400 and 430, which closes three runs; the first is skipped and two
    // are measured.
    for (std::size_t i = 1; i < runs.size(); ++i)
        EXPECT_NEAR(runs[i] / scale, 30, 3) << "run " << i;
}

TEST_F(EffectPanelsWindow, SolidColourOnTheSelectedMosaicAndUndo) {
    useTool(ToolKind::mosaic);
    MosaicLayer::Fields f;
    f.rect = {40, 40, 200, 120};
    f.style = MosaicStyle::pixelate;
    f.intensity = 20;
    const LayerPtr blocks = MosaicLayer::make(f);
    vm->addLayer(blocks);
    vm->setSelectedLayer(nullptr);
    settle();
    XTestInput input;
    // Taken before the colour is applied, as the reference for the undo at the end.
    const QRgb pixelated = screenAt(input, {140, 100});
    // The user selects it on the canvas: a click on it with the mosaic tool.
    input.click(canvasPoint({140, 100}));
    // The click must pick the existing layer and not start a new mosaic, and the tool must stay as
    // it is.
    ASSERT_TRUE(waitUntil([&] { return vm->selectedLayer() == blocks; }));
    ASSERT_EQ(vm->currentTool(), ToolKind::mosaic);
    settle();

    // The colour is written directly instead of through the panel. Its alpha of 0.4 must have no
    // effect on the screen: the expected pixels are pure red, with no stripe showing through.
    applyMosaicSolidColor(*vm, {1, 0, 0, 0.4});
    settle();
    EXPECT_TRUE(near(screenAt(input, {140, 100}), qRgb(255, 0, 0), 2));
    EXPECT_TRUE(near(screenAt(input, {60, 60}), qRgb(255, 0, 0), 2));

    input.key(XK_z, Qt::ControlModifier);
    // Pointers are compared, so undo has to put back the very same layer object and not an equal
    // copy.
    ASSERT_TRUE(waitUntil([&] { return vm->layers().size() == 1 && vm->layers().front() == blocks; }));
    EXPECT_TRUE(near(screenAt(input, {140, 100}), pixelated, 2));
}

} // namespace
} // namespace vesk
