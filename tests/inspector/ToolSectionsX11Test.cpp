// The step, mosaic and callout tools tried as a new user would: a tile clicked in the
// inspector, then layers drawn on the canvas with XTEST, read back from the screen. Tiles
// and layers paint through the same LayerPainter, so the colour of a tile's badge or
// bubble on screen is the colour of the layer drawn with it.
#include "InspectorFixtures.h"

#include "editor/canvas/CanvasScrollArea.h"
#include "editor/canvas/CanvasView.h"
#include "editor/canvas/EditorCommand.h"
#include "inspector/CalloutQuickStyles.h"
#include "inspector/ToolOptionsState.h"
#include "inspector/panels/ToolTilePanels.h"
#include "inspector/rows/NumericSliderRow.h"
#include "inspector/tiles/ToolTileFaces.h"
#include "inspector/view/PresetTileButton.h"
#include "inspector/view/ToolOptionsBody.h"
#include "layers/CalloutLayer.h"
#include "layers/MosaicLayer.h"
#include "layers/StepLayer.h"
#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"
#include "ui/SegmentedPicker.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QWindow>

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace vesk {
namespace tool_sections_x11 {
namespace {

using test::ScreenGrab;
using test::waitUntil;
using test::XTestInput;

// Blocks until the X server has handled everything this connection sent before. The server works
// through one connection's requests in order, so once the answer to the focus query arrives,
// earlier drawing and window requests are done. The answer itself is of no interest.
void roundTrip() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    // The interface is null when the application runs on a platform other than X11, and then there
    // is no server queue to wait for.
    if (!x11)
        return;
    xcb_connection_t* c = x11->connection();
    // The reply is allocated with malloc and belongs to the caller, so it is freed here; on a
    // failed connection it is null, which free accepts.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// The widget's middle in global coordinates, ready for an XTEST click. Halving as a double keeps
// the half pixel of an odd width or height.
QPointF centreOf(const QWidget& widget) { return widget.mapToGlobal(QPointF(widget.width() / 2.0, widget.height() / 2.0)); }

// Compares channel by channel, with the tolerance itself still accepted; alpha is ignored.
bool within(QRgb p, QRgb q, int tolerance) {
    return std::abs(qRed(p) - qRed(q)) <= tolerance && std::abs(qGreen(p) - qGreen(q)) <= tolerance &&
           std::abs(qBlue(p) - qBlue(q)) <= tolerance;
}

// The spread of the grey levels in `area` of `image`.
double variance(const QImage& image, const QRect& area) {
    // One pass gathers the sum and the sum of squares, and the result is the mean of the squares
    // minus the square of the mean. An area half 0 and half 255 gives 32512.5 - 127.5 * 127.5 =
    // 16256.25, while an even grey gives 0.
    double sum = 0, squares = 0;
    int n = 0;
    // QRect's bottom() and right() name the last row and column inside the rectangle, hence <= in
    // both loops.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const double v = qGray(image.pixel(x, y));
            sum += v;
            squares += v * v;
            ++n;
        }
    // An empty area has no pixels and yields 0 rather than a division by zero.
    return n ? squares / n - (sum / n) * (sum / n) : 0;
}

// Black and white stripes 6 px wide: a pixelated area keeps blocks of both, a blurred one
// turns them grey.
QImage stripes() {
    QImage image(520, 520, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Each period of 12 px is 6 black then 6 white. The last black stripe starts at 516 and is cut
    // off by the image edge at 520.
    for (int x = 0; x < 520; x += 12)
        painter.fillRect(x, 0, 6, 520, Qt::black);
    return image;
}

// The grey of 230 matters: the tests count label pixels as those with a grey level above 230, so
// this backdrop is never counted as white text.
QImage plain() {
    QImage image(520, 520, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(230, 230, 230));
    return image;
}

// A real window with the canvas on the left and the tool options on the right, both working on one
// model. A test calls open() first, then alternates XTEST input with waits on the model, and reads
// colours from a grab. Members are destroyed in reverse order, so the window and its child widgets
// go before the model they were built on.
struct ToolWindow : testing::Test {
    std::unique_ptr<EditorVM> vm;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // Both stay null until open() has run, and the helpers below dereference them without a check.
    CanvasView* canvas = nullptr;
    ToolOptionsBody* body = nullptr;

    // Sets the style and tool on the model before the widgets are built, then returns only when
    // the window is on the screen and settled. Throws if it isn't exposed within 30 seconds, as
    // there would be nothing to click or grab.
    void open(QImage image, ToolKind tool) {
        vm = std::make_unique<EditorVM>(image);
        vm->styles()->setStepRadius(16);
        vm->setCurrentTool(tool);
        window->setWindowTitle(QStringLiteral("tool sections test"));
        auto* row = new QHBoxLayout(window.get());
        row->setContentsMargins(0, 0, 0, 0);
        auto* area = new CanvasScrollArea(window.get());
        canvas = new CanvasView(*vm);
        area->setCanvas(canvas);
        row->addWidget(area, 1);
        body = new ToolOptionsBody(*vm, window.get());
        body->setFixedWidth(300);
        row->addWidget(body, 0, Qt::AlignTop);
        // This action is what makes a typed Ctrl+Z reach the canvas. The shortcut works only once
        // the action is added to a widget, and the window context lets it fire whichever child of
        // the window has the focus.
        auto* undo = new QAction(window.get());
        undo->setShortcut(QKeySequence::Undo);
        undo->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(undo, &QAction::triggered, canvas, [this] { canvas->perform(EditorCommand::undo); });
        window->addAction(undo);
        window->move(40, 40);
        window->resize(900, 900);
        window->show();
        if (!waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); },
                       std::chrono::seconds(30)))
            throw std::runtime_error("the window was never shown");
        window->activateWindow();
        // A window manager may ignore the request to activate, and key presses go to the window
        // with the focus. After 3 seconds a click is tried, as a user would do it.
        if (!waitUntil([&] { return window->isActiveWindow(); }, std::chrono::seconds(3))) {
            XTestInput input;
            // The frame geometry includes the decorations, so 4 px below its top is in the title
            // bar if the frame has one, away from the canvas and the tiles.
            input.click(QPointF(window->frameGeometry().center().x(), window->frameGeometry().top() + 4));
            waitUntil([&] { return window->isActiveWindow(); });
        }
        settle();
    }

    // Brings the screen up to date with the model. Needs open() to have set the canvas.
    void settle() {
        // Handling one event can post others, such as a layout change that asks for a repaint, so
        // the cycle runs three times. Sending the posted update requests makes the repaints happen
        // now instead of at some later turn of the event loop.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            canvas->syncNow();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        }
        QCoreApplication::processEvents();
        // The painting has only been sent so far; without this wait a grab could still show the
        // old picture.
        roundTrip();
    }

    // Goes from image to viewport to global coordinates. The transform is read at each call, so a
    // point stays right after a scroll or zoom.
    QPointF canvasPoint(QPointF image) const { return canvas->mapToGlobal(canvas->transform().toViewport(image)); }

    // The screen's pixel at an image point, and a whole window grab.
    QImage grabWindow(XTestInput& input) {
        // The pointer is parked 4 px inside the bottom right corner, away from the tiles and the
        // layers, so that hovering does not change the colours being read.
        input.moveTo(window->mapToGlobal(QPointF(window->width() - 4, window->height() - 4)));
        settle();
        ScreenGrab screen;
        // The grab starts at the window's top left corner, so coordinates from inWindow() and
        // imageInWindow() index it directly.
        return screen.grabLogical(QRectF(window->mapToGlobal(QPointF(0, 0)), QSizeF(window->size())));
    }
    QPoint inWindow(QPointF global) const { return window->mapFromGlobal(global).toPoint(); }
    QPoint imageInWindow(QPointF image) const { return inWindow(canvasPoint(image)); }

    // Looked up through the panel at each call, so a test does not hold on to a tile from before a
    // change.
    PresetTileButton* tile(int index) const { return body->tilePanel()->grid()->tile(index); }
    void click(XTestInput& input, const QWidget& widget) {
        input.click(centreOf(widget));
        settle();
    }
};

// Tiles run in rows of four colours, one row for each shape, so tile 7 is row 1 (teardrop), column
// 3 (amber).
TEST_F(ToolWindow, AmberTeardropBadgesNumberOnAndTheNextNumberCanBeTyped) {
    open(plain(), ToolKind::step);
    vm->styles()->setStepSequence(StepSequence::numeric);
    // The label's soft shadow darkens the fill round it; the fill's own colour is compared.
    vm->styles()->setStepShadow(ShadowStyle::none);
    XTestInput input;
    const CodableColor amber = quickColorPalette()[3];
    click(input, *tile(7));
    ASSERT_TRUE(waitUntil([&] { return tile(7)->cell().selected; }));
    EXPECT_EQ(vm->styles()->stepShape(), StepShape::teardrop);

    // The two points are 140 apart in the image, far more than the badge radius of 16, so the
    // second badge does not touch the first.
    for (QPointF at : {QPointF(120, 120), QPointF(120, 260)}) {
        const std::size_t before = vm->layers().size();
        input.click(canvasPoint(at));
        ASSERT_TRUE(waitUntil([&] { return vm->layers().size() == before + 1; }));
        settle();
    }
    auto badge = [&](std::size_t i) { return std::dynamic_pointer_cast<const StepLayer>(vm->layers().at(i)); };
    // The cast gives null for a layer of another kind, so this stops the test before the fields
    // are read.
    ASSERT_TRUE(badge(0) && badge(1));
    EXPECT_EQ(badge(0)->fields().number, 1);
    EXPECT_EQ(badge(1)->fields().number, 2);
    EXPECT_EQ(badge(1)->fields().shape, StepShape::teardrop);

    // "7" into Next: the third badge carries 7.
    auto* next = body->findChild<NumericSliderRow*>(QStringLiteral("stepNextRow"));
    ASSERT_TRUE(next);
    settle();
    input.click(centreOf(*next->field()));
    ASSERT_TRUE(waitUntil([&] { return next->field()->hasFocus(); }));
    // Selecting all first makes the typed 7 replace the number in the field instead of joining its
    // digits. Return then commits it.
    input.key(XK_a, Qt::ControlModifier);
    input.type(QStringLiteral("7"));
    input.key(XK_Return);
    // Waits for the model and not for the text in the field, since the next badge takes its number
    // from the model.
    ASSERT_TRUE(waitUntil([&] { return vm->styles()->stepCount() == 7; }));
    vm->setSelectedLayer(nullptr);
    input.click(canvasPoint({300, 120}));
    ASSERT_TRUE(waitUntil([&] { return vm->layers().size() == 3; }));
    EXPECT_EQ(badge(2)->fields().number, 7);
    vm->setSelectedLayer(nullptr);

    // The tile's badge and the canvas badges show the same amber, and the badges carry
    // their white labels.
    const QImage grab = grabWindow(input);
    const QRectF frame = stepTileBadgeRect(QSizeF(tile(7)->size()), StepShape::teardrop);
    // 6 px in from the left at mid height is inside the teardrop's round head and left of the
    // label, so the pixel shows bare fill.
    const QPoint onTile = inWindow(tile(7)->mapToGlobal(QPointF(frame.left() + 6, frame.center().y())));
    const QRgb tileAmber = grab.pixel(onTile);
    EXPECT_TRUE(within(tileAmber, amber.toQColor().rgb(), 2)) << std::hex << tileAmber;
    const double r = badge(0)->fields().radius;
    for (std::size_t i = 0; i < 2; ++i) {
        const QPointF centre = badge(i)->fields().center;
        // 0.7 of the radius to the left, 11.2 for a radius of 16, lands on fill beyond the label
        // and on the side away from the teardrop's point.
        const QRgb onCanvas = grab.pixel(imageInWindow(centre + QPointF(-0.7 * r, 0)));
        EXPECT_TRUE(within(onCanvas, tileAmber, 2)) << "badge " << i << std::hex << " " << onCanvas << " " << tileAmber;
        int white = 0;
        const QPoint c = imageInWindow(centre);
        // Counts bright pixels in a box of 13 by 13 around the badge's centre, where the label
        // sits.
        for (int dy = -6; dy <= 6; ++dy)
            for (int dx = -6; dx <= 6; ++dx)
                white += qGray(grab.pixel(c + QPoint(dx, dy))) > 230 ? 1 : 0;
        EXPECT_GT(white, 6) << "the label of badge " << i;
    }
}

TEST_F(ToolWindow, BlurTileTurnsTheSelectedMosaicAndTheNextOneAndUndoBringsTheBlocksBack) {
    open(stripes(), ToolKind::mosaic);
    vm->styles()->setMosaicStyle(MosaicStyle::pixelate);
    vm->styles()->setMosaicBlockSize(14);
    XTestInput input;
    const QRectF first(60, 60, 160, 120);
    input.drag(canvasPoint(first.topLeft()), canvasPoint(first.bottomRight()), {}, 10);
    ASSERT_TRUE(waitUntil([&] { return vm->layers().size() == 1; }));
    settle();
    auto mosaicAt = [&](std::size_t i) { return std::dynamic_pointer_cast<const MosaicLayer>(vm->layers().at(i)); };
    const QRectF drawn = mosaicAt(0)->fields().rect;
    // Pulled in by 20 on each side, which leaves 120 by 80 of a 160 by 120 mosaic, so that its
    // edges stay out of the measurement.
    const QRect inside = QRect(imageInWindow(drawn.topLeft() + QPointF(20, 20)),
                               imageInWindow(drawn.bottomRight() - QPointF(20, 20)));
    vm->setSelectedLayer(nullptr);
    const double pixelated = variance(grabWindow(input), inside);

    // The layer has to be selected again, because a tile press restyles the selected mosaic. The
    // tool is checked too, as tile 5 is a blur only in the mosaic panel.
    input.click(canvasPoint(drawn.center()));
    ASSERT_TRUE(waitUntil([&] { return vm->selectedLayer() == vm->layers().at(0); }));
    settle();
    ASSERT_EQ(vm->currentTool(), ToolKind::mosaic);
    const std::size_t steps = vm->undoStack().size();
    click(input, *tile(5)); // Blur 25
    ASSERT_TRUE(waitUntil([&] { return mosaicAt(0)->fields().style == MosaicStyle::gaussian; }));
    EXPECT_EQ(mosaicAt(0)->fields().intensity, 25);
    EXPECT_EQ(vm->undoStack().size(), steps + 1);
    vm->setSelectedLayer(nullptr);
    const double blurred = variance(grabWindow(input), inside);
    // The blur mixes neighbouring black and white stripes into grey, so the variance must fall
    // below a quarter of the pixelated one.
    EXPECT_LT(blurred, pixelated / 4) << pixelated << " → " << blurred;

    // Starts at y 300, below the first mosaic's end at 180, so the area measured for the first
    // stays uncovered.
    const QRectF second(60, 300, 160, 120);
    input.drag(canvasPoint(second.topLeft()), canvasPoint(second.bottomRight()), {}, 10);
    ASSERT_TRUE(waitUntil([&] { return vm->layers().size() == 2; }));
    EXPECT_EQ(mosaicAt(1)->fields().style, MosaicStyle::gaussian);
    EXPECT_EQ(mosaicAt(1)->fields().intensity, 25);

    // Undo runs backwards: the first press removes the second mosaic, the next one takes back the
    // restyling. Waiting between them shows which step each press undid.
    input.key(XK_z, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return vm->layers().size() == 1; }));
    input.key(XK_z, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return mosaicAt(0)->fields().style == MosaicStyle::pixelate; }));
    vm->setSelectedLayer(nullptr);
    EXPECT_GT(variance(grabWindow(input), inside), pixelated / 2) << "the blocks are back";

    // The tiles follow the shape picker: an ellipse leaves the tiles' corners plate-coloured.
    auto* shapes = body->findChild<SegmentedPicker*>(QStringLiteral("mosaicShapePicker"));
    ASSERT_TRUE(shapes);
    click(input, *shapes->segment(2));
    ASSERT_TRUE(waitUntil([&] { return vm->styles()->mosaicShape() == MosaicShape::ellipse; }));
    const QImage grab = grabWindow(input);
    // The tile's clip starts 5 px in, so (9, 9) is inside its bounding rectangle but outside the
    // ellipse.
    const QPoint corner = inWindow(tile(0)->mapToGlobal(QPointF(9, 9)));
    EXPECT_TRUE(within(grab.pixel(corner), inspectorTileBackground().toQColor().rgb(), 3))
        << std::hex << grab.pixel(corner);
}

TEST_F(ToolWindow, BlueSpeechTileDrawsABlueBubbleWithWhiteText) {
    open(plain(), ToolKind::callout);
    XTestInput input;
    click(input, *tile(5)); // speech, blue
    ASSERT_TRUE(waitUntil([&] { return tile(5)->cell().selected; }));
    const QRectF drawn(80, 80, 300, 160);
    input.drag(canvasPoint(drawn.topLeft()), canvasPoint(drawn.bottomRight()), {}, 10);
    // The drag ends in text editing, and typing must wait for that or the keys would not go into
    // the bubble.
    ASSERT_TRUE(waitUntil([&] { return canvas->isEditingText(); }));
    input.type(QStringLiteral("HELLO"));
    input.key(XK_Return);
    ASSERT_TRUE(waitUntil([&] { return !canvas->isEditingText() && vm->layers().size() == 1; }));
    auto callout = std::dynamic_pointer_cast<const CalloutLayer>(vm->layers().at(0));
    ASSERT_TRUE(callout);
    vm->setSelectedLayer(nullptr);
    const QImage grab = grabWindow(input);

    const QRectF face(QPointF(0, 0), QSizeF(tile(5)->size()));
    // Repeats the tile's own geometry: the preview is laid out in a face 4 px smaller and moved by
    // 2, a margin of 2 px all round. This local body hides the fixture's member of the same name.
    const QRectF body = calloutPreviewBodyRect(face.size() - QSizeF(4, 4), CalloutTailStyle::triangle).translated(2, 2);
    const QRgb tileBlue = grab.pixel(inWindow(tile(5)->mapToGlobal(QPointF(body.left() + 5, body.center().y()))));
    EXPECT_TRUE(within(tileBlue, test::kBlue.toQColor().rgb(), 2)) << std::hex << tileBlue;
    const QRectF bubble = callout->bodyRect();
    const QRgb canvasBlue = grab.pixel(imageInWindow(bubble.topLeft() + QPointF(16, bubble.height() / 2)));
    EXPECT_TRUE(within(canvasBlue, tileBlue, 2)) << std::hex << canvasBlue;
    int white = 0;
    // A box of 80 by 24 image units about the bubble's centre, where the text is expected.
    const QRect text(imageInWindow(bubble.center() - QPointF(40, 12)), imageInWindow(bubble.center() + QPointF(40, 12)));
    for (int y = text.top(); y <= text.bottom(); ++y)
        for (int x = text.left(); x <= text.right(); ++x)
            white += qGray(grab.pixel(x, y)) > 230 ? 1 : 0;
    EXPECT_GT(white, 20) << "white text on the bubble";
}

} // namespace
} // namespace tool_sections_x11
} // namespace vesk
