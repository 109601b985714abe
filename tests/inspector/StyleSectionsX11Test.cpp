// The style sections beside a canvas over one model, tried as a new user would: fields
// typed into and sliders dragged through XTEST, segments clicked, arrows drawn, and the
// result read back from the screen.
#include "InspectorFixtures.h"

#include "editor/canvas/CanvasScrollArea.h"
#include "editor/canvas/CanvasView.h"
#include "editor/canvas/EditorCommand.h"
#include "inspector/panels/RecentTile.h"
#include "inspector/rows/NumericSliderRow.h"
#include "inspector/view/PresetTileButton.h"
#include "inspector/view/StyleSections.h"
#include "inspector/view/ToolOptionsBody.h"
#include "layers/ArrowLayer.h"
#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"
#include "ui/SegmentedPicker.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <QWindow>

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace vesk {
namespace {

using test::ScreenGrab;
using test::waitUntil;
using test::XTestInput;

// Waits until the X server has handled what this connection sent before: the reply to the focus
// query comes only after the earlier requests. The reply itself is not used, but xcb leaves
// freeing it to the caller. Does nothing when Qt does not run on X11.
void sectionServerSync() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    xcb_connection_t* c = x11->connection();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

QPointF sectionWidgetCentre(const QWidget& widget) {
    return widget.mapToGlobal(QPointF(widget.width() / 2.0, widget.height() / 2.0));
}

// Takes only rows that are on screen, because the pointer has to reach them. A hidden row with the
// same label is passed over.
NumericSliderRow* visibleRowLabelled(QWidget* within, const QString& label) {
    for (NumericSliderRow* row : within->findChildren<NumericSliderRow*>())
        if (row->spec().label == label && row->isVisible())
            return row;
    return nullptr;
}

// The stroke colour, fully covered (antialiased edges and the shadow left out).
bool isArrowStroke(QRgb p) {
    // Strict enough to drop blended edges: pure red mixed half and half with white is (255, 128,
    // 128), which fails on green and blue.
    return qRed(p) > 200 && qGreen(p) < 110 && qBlue(p) < 110;
}

// Saves a grab where the developer asked for them, to look at what the user saw.
void keepSectionGrab(const QImage& image, const char* name) {
    // With the variable unset or empty nothing is written. The result of save() is ignored, so a
    // directory that cannot be written to does not fail a test.
    const QByteArray dir = qgetenv("VESK_KEEP_GRABS");
    if (!dir.isEmpty())
        image.save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
}

// One window with the canvas on the left and a 280 pixel options pane on the right, both over
// `vm`. The model is declared before the window, so it outlives the widgets built on it. `canvas`
// and `body` are plain pointers to widgets made in SetUp().
struct StyleSectionWindow : testing::Test {
    std::unique_ptr<EditorVM> vm = test::blankModel(500, 400);
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    CanvasView* canvas = nullptr;
    ToolOptionsBody* body = nullptr;

    void SetUp() override {
        window->setWindowTitle(QStringLiteral("style section test"));
        auto* row = new QHBoxLayout(window.get());
        row->setContentsMargins(0, 0, 0, 0);
        auto* area = new CanvasScrollArea(window.get());
        canvas = new CanvasView(*vm);
        area->setCanvas(canvas);
        row->addWidget(area, 1);
        auto* side = new QWidget(window.get());
        side->setFixedWidth(280);
        auto* column = new QVBoxLayout(side);
        column->setContentsMargins(8, 8, 8, 8);
        body = new ToolOptionsBody(*vm, side);
        column->addWidget(body);
        column->addStretch(1);
        row->addWidget(side);
        // Gives the test window its own undo shortcut. Window scope lets Ctrl+Z work from the
        // widgets in this window, not just from the canvas.
        auto* undo = new QAction(window.get());
        undo->setShortcut(QKeySequence::Undo);
        undo->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(undo, &QAction::triggered, canvas, [this] { canvas->perform(EditorCommand::undo); });
        window->addAction(undo);
        window->move(40, 40);
        window->resize(900, 1300);
        window->show();
        // Input sent before the window is on screen would land on whatever lies there. Throwing
        // makes the test fail here without running its body.
        if (!waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); },
                       std::chrono::seconds(30)))
            throw std::runtime_error("the style section window was never shown");
        window->activateWindow();
        // A window manager may refuse activateWindow(), so after three seconds a real click near
        // the top of the frame asks for focus. The result of the second wait is not checked; the
        // test goes on either way.
        if (!waitUntil([&] { return window->isActiveWindow(); }, std::chrono::seconds(3))) {
            XTestInput input;
            input.click(QPointF(window->frameGeometry().center().x(), window->frameGeometry().top() + 4));
            waitUntil([&] { return window->isActiveWindow(); });
        }
        settle();
    }

    // Brings the screen in line with the model. Handling events can post new layout or paint work,
    // so the round is repeated three times, and pending update requests are sent at once. The
    // server sync comes last, so a grab taken afterwards sees the painting that was sent.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            canvas->syncNow();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        }
        QCoreApplication::processEvents();
        sectionServerSync();
    }

    QImage grab(const QWidget& widget) {
        settle();
        ScreenGrab screen;
        return screen.grabWidget(widget);
    }

    // Takes image coordinates through the canvas transform to the viewport and from there to the
    // screen, where the pointer input is given.
    QPointF canvasPoint(QPointF image) const { return canvas->mapToGlobal(canvas->transform().toViewport(image)); }

    // Rests the pointer in the window's lower right corner, over the pane, so that neither hover
    // effects nor the cursor on the canvas differ between two grabs.
    void parkPointer(XTestInput& input) {
        input.moveTo(window->mapToGlobal(QPointF(window->width() - 4, window->height() - 4)));
        settle();
    }

    // Select all makes the text replace the old value, and Return commits it. The ASSERT only
    // leaves this helper: a caller carries on after a failure, which is why the tests wait for the
    // style to change themselves.
    void typeInto(XTestInput& input, NumericSliderRow* row, const QString& text) {
        input.click(sectionWidgetCentre(*row->field()));
        ASSERT_TRUE(waitUntil([&] { return row->field()->hasFocus(); }));
        input.key(XK_a, Qt::ControlModifier);
        input.type(text);
        input.key(XK_Return);
        settle();
    }

    // Drags the slider's handle by `dx` pixels.
    void dragSlider(XTestInput& input, QSlider* slider, double dx) {
        // The style knows where the handle is drawn, but the slider's own option filler is
        // protected, so the option is filled in by hand from the slider's range and value.
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = Qt::Horizontal;
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = slider->value();
        option.sliderValue = slider->value();
        const QRect handle =
            slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
        const QPointF grip = slider->mapToGlobal(QPointF(handle.center()));
        input.moveTo(grip);
        input.press();
        // Moving before the slider has taken the press could lose the start of the drag. Both
        // moves below are measured from the grip, so the handle travels `dx` in all, not one and a
        // half times that.
        ASSERT_TRUE(waitUntil([&] { return slider->isSliderDown(); }));
        input.moveTo(grip + QPointF(dx / 2, 0));
        input.moveTo(grip + QPointF(dx, 0));
        input.release();
        ASSERT_TRUE(waitUntil([&] { return !slider->isSliderDown(); }));
        settle();
    }

    // The stroke's thickness across a horizontal shaft at image x, in screen pixels.
    int shaftThickness(double imageX, double imageY) {
        const QImage shown = grab(*canvas);
        // The grab is in device pixels, so the viewport point is scaled by the pixel ratio before
        // it is used as an index.
        const QPoint at = canvas->transform().toViewport(QPointF(imageX, imageY)).toPoint() * shown.devicePixelRatio();
        int run = 0;
        // Counts stroke pixels in one column, up to 40 above and below the point, held to the
        // image. They need not be adjacent, so another arrow within that distance would be counted
        // too. The callers compare the count with the stroke width directly, which presumes one
        // image unit per screen pixel.
        for (int y = std::max(0, at.y() - 40); y < std::min(shown.height(), at.y() + 40); ++y)
            run += isArrowStroke(shown.pixel(at.x(), y)) ? 1 : 0;
        return run;
    }

    // Draws from x = 60 to x = 420 with the current tool, which must be one that adds a layer.
    // Returns that newest layer, or null when none appeared in time; the callers assert on it.
    LayerPtr drawArrow(XTestInput& input, double y) {
        const std::size_t before = vm->layers().size();
        input.drag(canvasPoint({60, y}), canvasPoint({420, y}), {}, 12);
        if (!waitUntil([&] { return vm->layers().size() == before + 1; }))
            return nullptr;
        settle();
        return vm->layers().back();
    }
};

TEST_F(StyleSectionWindow, ArrowWidthStylesTheNextArrowAndLeavesTheSelectedOne) {
    vm->setCurrentTool(ToolKind::arrow);
    settle();
    XTestInput input;
    const LayerPtr first = drawArrow(input, 80);
    ASSERT_TRUE(first);
    // Selected before the first grab, so whatever marks the selection is in both pictures and only
    // a change to the arrow could tell them apart.
    vm->setSelectedLayer(first);
    const std::size_t steps = vm->undoStack().size();
    parkPointer(input);
    const QImage before = grab(*canvas);

    NumericSliderRow* width = visibleRowLabelled(body->styleSection(), "Width");
    ASSERT_NE(width, nullptr);
    typeInto(input, width, QStringLiteral("13"));
    ASSERT_TRUE(waitUntil([&] { return vm->styles()->strokeWidth() == 13; }));
    dragSlider(input, width->slider(), 14);
    // How far 14 pixels carry the value depends on the slider's width and style, so the test only
    // asks for more than 13 and then uses the value it got.
    const double chosen = vm->styles()->strokeWidth();
    EXPECT_GT(chosen, 13);
    parkPointer(input);
    EXPECT_EQ(grab(*canvas), before) << "the selected arrow changed";
    EXPECT_EQ(vm->undoStack().size(), steps);
    EXPECT_EQ(vm->selectedLayer(), first);

    vm->setSelectedLayer(nullptr);
    const LayerPtr next = drawArrow(input, 300);
    ASSERT_TRUE(next);
    EXPECT_EQ(std::static_pointer_cast<const ArrowLayer>(next)->fields().strokeWidth, chosen);
    parkPointer(input);
    keepSectionGrab(grab(*window), "arrow-width");
    // Measured at x = 200, well inside the shaft. The new arrow has the chosen width, while the
    // first one, drawn before 13 was typed, still measures about 10. The 2.5 leaves room for soft
    // edges.
    EXPECT_NEAR(shaftThickness(200, 300), chosen, 2.5);
    EXPECT_NEAR(shaftThickness(200, 80), 10, 2.5);
}

TEST_F(StyleSectionWindow, HighlighterShapeTurnsTheClickedHighlightAndUndoBringsItBack) {
    vm->setCurrentTool(ToolKind::highlighter);
    settle();
    XTestInput input;
    input.drag(canvasPoint({60, 100}), canvasPoint({360, 180}), {}, 8);
    ASSERT_TRUE(waitUntil([&] { return vm->layers().size() == 1; }));
    const auto mark = std::static_pointer_cast<const HighlighterLayer>(vm->layers().front());
    const QRectF rect = mark->fields().rect;

    vm->setCurrentTool(ToolKind::selection);
    settle();
    // Clicking the mark with the selection tool has to select it and also switch to the
    // highlighter tool, which opens the section used below.
    input.click(canvasPoint(rect.center()));
    ASSERT_TRUE(waitUntil([&] { return vm->currentTool() == ToolKind::highlighter && vm->selectedLayer(); }));
    settle();
    QWidget* shapeRow = body->styleSection()->findChild<QWidget*>("highlighterShapeRow");
    ASSERT_NE(shapeRow, nullptr);
    ASSERT_TRUE(shapeRow->isVisible());

    // A point inside the rectangle but outside the ellipse inscribed in it.
    const QPointF corner = rect.topLeft() + QPointF(rect.width() * 0.12, rect.height() * 0.12);
    const auto marked = [&] {
        settle();
        ScreenGrab screen;
        const QRgb p = screen.pixelAt(canvasPoint(corner));
        return qRed(p) > 180 && qGreen(p) < 150;
    };
    parkPointer(input);
    EXPECT_TRUE(marked());
    input.click(sectionWidgetCentre(*shapeRow->findChild<SegmentedPicker*>()->segment(2)));
    ASSERT_TRUE(waitUntil([&] {
        // Polled while the change is under way, so the selection may be empty or of another kind
        // for a moment; the dynamic cast turns both into "not yet".
        const auto now = std::dynamic_pointer_cast<const HighlighterLayer>(vm->selectedLayer());
        return now && now->fields().shape == HighlighterShape::ellipse;
    }));
    parkPointer(input);
    keepSectionGrab(grab(*window), "highlighter-ellipse");
    EXPECT_FALSE(marked());
    // The centre must still be red, or the check above would also pass for a mark that had
    // vanished altogether.
    EXPECT_TRUE([&] {
        ScreenGrab screen;
        const QRgb p = screen.pixelAt(canvasPoint(rect.center()));
        return qRed(p) > 180 && qGreen(p) < 150;
    }());

    input.click(canvasPoint({450, 380})); // the keyboard to the window, off the mark
    input.key(XK_z, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] {
        // Read from the layer list and not from the selection, which the click beside the mark may
        // have cleared.
        const auto back = std::static_pointer_cast<const HighlighterLayer>(vm->layers().front());
        return back->fields().shape == HighlighterShape::rect;
    }));
    parkPointer(input);
    EXPECT_TRUE(marked());
}

TEST_F(StyleSectionWindow, RecentTileBringsBackTheWidthOfAnArrowDrawnBefore) {
    vm->setCurrentTool(ToolKind::arrow);
    settle();
    XTestInput input;
    EXPECT_EQ(body->recentRow(), nullptr);
    typeInto(input, visibleRowLabelled(body->styleSection(), "Width"), QStringLiteral("13"));
    ASSERT_TRUE(waitUntil([&] { return vm->styles()->strokeWidth() == 13; }));
    ASSERT_TRUE(drawArrow(input, 80));
    // The tile is expected once an arrow has been drawn with the typed width; before that there
    // was no row at all.
    ASSERT_TRUE(waitUntil([&] { return body->recentRow() && body->recentRow()->tiles().size() == 1; }));
    settle();
    RecentTile* tile = body->recentRow()->tiles().front();
    ASSERT_TRUE(tile->isVisible());

    input.click(sectionWidgetCentre(*body->presetGrid()->tile(0))); // another preset: width 10
    ASSERT_TRUE(waitUntil([&] { return vm->styles()->strokeWidth() == 10; }));
    settle();
    // Fetched again because the row may have built new tiles when the style changed, which would
    // leave the earlier pointer dangling.
    tile = body->recentRow()->tiles().front();
    input.click(sectionWidgetCentre(*tile));
    ASSERT_TRUE(waitUntil([&] { return vm->styles()->strokeWidth() == 13; }));
    vm->setSelectedLayer(nullptr);
    const LayerPtr again = drawArrow(input, 300);
    ASSERT_TRUE(again);
    EXPECT_EQ(std::static_pointer_cast<const ArrowLayer>(again)->fields().strokeWidth, 13);
    parkPointer(input);
    keepSectionGrab(grab(*window), "recent-arrow");
    EXPECT_NEAR(shaftThickness(200, 300), 13, 2.5);
}

// Every section paints within the pane's width: no row is cut off at the right edge.
TEST_F(StyleSectionWindow, EverySectionFitsThePaneAndPaints) {
    // Switches on optional parts such as the head outline, the pen cap and the gradient, so the
    // sections are measured with these extra controls showing.
    ToolStyleState* s = vm->styles();
    s->setArrowHeadOutline(true);
    s->setArrowHeadOutlineWidth(4);
    s->setArrowHeadColor(CodableColor{1, 0.8, 0.1, 1});
    s->setPenLineCap(LineCap::round);
    s->setHighlighterShape(HighlighterShape::rounded);
    s->setHighlighterCornerRadius(12);
    s->setShapeGradient(GradientFill{});
    const struct {
        ToolKind tool;
        const char* name;
    } tools[] = {{ToolKind::arrow, "section-arrow"},   {ToolKind::pen, "section-pen"},
                 {ToolKind::line, "section-line"},     {ToolKind::polygon, "section-polygon"},
                 {ToolKind::highlighter, "section-highlighter"}};
    for (const auto& t : tools) {
        vm->setCurrentTool(t.tool);
        settle();
        QWidget* section = body->styleSection();
        ASSERT_NE(section, nullptr);
        ASSERT_TRUE(waitUntil([&] { return section->isVisible(); }));
        settle();
        for (QWidget* child : section->findChildren<QWidget*>()) {
            // Hidden children have no meaningful place, and a child that is a window of its own is
            // not laid out inside the pane.
            if (!child->isVisibleTo(section) || child->isWindow())
                continue;
            const QRect box(child->mapTo(section, QPoint(0, 0)), child->size());
            // QRect::right() is left + width - 1, so a child that ends flush with a section 264
            // wide gives 263.
            EXPECT_LE(box.right(), section->width()) << t.name << " " << child->metaObject()->className() << " "
                                                     << child->objectName().toStdString();
        }
        const QImage shown = grab(*section);
        keepSectionGrab(grab(*body), t.name);
        // The lower right pixel is taken as the background, and each pixel of another colour
        // counts as ink. More than 500 of them means that the section really painted and did not
        // stay blank.
        const QRgb background = shown.pixel(shown.width() - 1, shown.height() - 1);
        int ink = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                ink += shown.pixel(x, y) != background ? 1 : 0;
        EXPECT_GT(ink, 500) << t.name;
    }
}

} // namespace
} // namespace vesk
