// The callout style editor beside a canvas over one model, tried as a new user would: a
// callout drawn and typed with XTEST, then edited while selected (tails, rotation), styled
// while merely selected (nothing changes), and restyled through its re-edit, read back
// from the screen.
#include "InspectorFixtures.h"

#include "editor/canvas/CanvasScrollArea.h"
#include "editor/canvas/CanvasView.h"
#include "editor/canvas/EditorCommand.h"
#include "inspector/ToolOptionsState.h"
#include "inspector/rows/CalloutAdvancedBody.h"
#include "inspector/rows/CalloutMenuRows.h"
#include "inspector/rows/DisclosureGroup.h"
#include "inspector/rows/FontMenus.h"
#include "inspector/rows/NumericSliderRow.h"
#include "inspector/rows/SelectedCalloutRows.h"
#include "layers/CalloutLayer.h"
#include "layers/GradientFill.h"
#include "support/Contrast.h"
#include "support/ScreenGrab.h"
#include "ui/FusionAppearance.h"
#include "ui/InspectorColors.h"
#include "ui/SegmentedPicker.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace vesk {
namespace calloutx11_test {
namespace {

using test::ScreenGrab;
using test::waitUntil;
using test::XTestInput;

// Waits until the X server has handled the requests sent so far on Qt's connection. The server
// answers in order, so the reply to this cheap request comes after the work queued ahead of it.
// The reply is allocated with malloc and must be freed. On a platform other than X11 it does
// nothing.
void roundTrip() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    xcb_connection_t* c = x11->connection();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// In global logical coordinates, the form the pointer helpers are given throughout these tests.
QPointF centreOf(const QWidget& widget) { return widget.mapToGlobal(QPointF(widget.width() / 2.0, widget.height() / 2.0)); }

// Turns a colour part from 0 to 1 into 0 to 255, rounded: 0.22 * 255 is 56.1 and gives 56. Values
// outside that range are not clamped.
int channel(double v) { return int(std::lround(v * 255)); }

// Each channel is held to the tolerance by itself, and alpha is left out. With a tolerance of 8, a
// wanted red of 242 takes 234 to 250.
bool near(QRgb p, const CodableColor& c, int tolerance) {
    return std::abs(qRed(p) - channel(c.r)) <= tolerance && std::abs(qGreen(p) - channel(c.g)) <= tolerance &&
           std::abs(qBlue(p) - channel(c.b)) <= tolerance;
}

// An image without pixels gives 0, so a "more than" check fails on an empty grab.
int countPixels(const QImage& image, const std::function<bool(QRgb)>& matches) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += matches(image.pixel(x, y)) ? 1 : 0;
    return count;
}

// The largest difference of any channel of any pixel.
int largestDifference(const QImage& a, const QImage& b) {
    // 255 is the most a channel can differ, so images of unlike size count as wholly different.
    // The check also keeps the loops below from reading outside the second image.
    if (a.size() != b.size())
        return 255;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

// An image rectangle in a grab of the image from (0, 0) to (520, 520).
QRect inGrab(const QRectF& image, const QImage& grab) {
    // A grab holds device pixels, which may be more than 520 across. In a grab 1040 wide the scale
    // is 2, and image position 100 is found at 200. The width sets the scale for both axes.
    const double scale = grab.width() / 520.0;
    return QRectF(image.topLeft() * scale, image.size() * scale).toRect();
}

// Gives null for a null layer and for one of another kind. Callers that use the result unchecked
// rely on the layer being a callout.
std::shared_ptr<const CalloutLayer> asCallout(const LayerPtr& layer) {
    return std::dynamic_pointer_cast<const CalloutLayer>(layer);
}

// The canvas on the left; on the right the four callout menus, the callout Weight menu and
// the Advanced body with its Tail group open, and Ctrl+Z where the main menu has it.
struct CalloutWindow : testing::Test {
    // Declared before the window and so destroyed after it, as the widgets in the window work on
    // this model.
    std::unique_ptr<EditorVM> vm = test::blankModel(520, 520);
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    ToolOptionsState state;
    CanvasView* canvas = nullptr;
    CalloutQuickStyleMenu* menus = nullptr;
    FontWeightMenu* weight = nullptr;
    CalloutAdvancedBody* advanced = nullptr;
    // Dragged from the first tail's tip to the body's far corner: a tall, narrow body,
    // over which the gradient runs top to bottom nearly end to end.
    const QRectF drawn{100, 40, 200, 360};

    void SetUp() override {
        // Fixes the starting style, so that the expected pixels are known: the palette's first
        // colour, a plain rectangle without shadow, and regular text for the later change to bold
        // to stand out against.
        ToolStyleState* styles = vm->styles();
        styles->setStrokeColor(quickColorPalette()[0]);
        styles->setCalloutFontWeight(TextFontWeight::regular);
        styles->setCalloutShape(CalloutShape::rectangle);
        styles->setCalloutShadow(ShadowStyle::none);
        vm->setCurrentTool(ToolKind::callout);
        // Set before the body is built, because a body reads from the state which of its groups
        // start open.
        state.calloutAdvancedTailExpanded = true;

        window->setWindowTitle(QStringLiteral("callout test"));
        auto* row = new QHBoxLayout(window.get());
        row->setContentsMargins(0, 0, 0, 0);
        auto* area = new CanvasScrollArea(window.get());
        canvas = new CanvasView(*vm);
        area->setCanvas(canvas);
        row->addWidget(area, 1);
        auto* side = new QWidget(window.get());
        // The canvas has the stretch, so it gets what the side column leaves: about 660 of the
        // window's 1000 pixels, enough for the 520 pixel image.
        side->setFixedWidth(340);
        auto* column = new QVBoxLayout(side);
        column->setContentsMargins(8, 8, 8, 8);
        column->setSpacing(6);
        menus = calloutQuickStyleMenu(styles, side);
        column->addWidget(menus);
        weight = fontWeightMenu(VESK_STYLE_BINDING(styles, calloutFontWeight, CalloutFontWeight), side);
        column->addWidget(weight);
        advanced = calloutAdvancedBody(*vm, state, side);
        column->addWidget(advanced);
        column->addStretch(1);
        row->addWidget(side);
        auto* undo = new QAction(window.get());
        undo->setShortcut(QKeySequence::Undo);
        // The shortcut works wherever the focus is inside the window, so Ctrl+Z also reaches the
        // canvas after a click in the side column.
        undo->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(undo, &QAction::triggered, canvas, [this] { canvas->perform(EditorCommand::undo); });
        window->addAction(undo);
        window->move(40, 40);
        window->resize(1000, 1000);
        window->show();
        // Without a window on screen no pointer input would mean anything. The exception is
        // reported by gtest as a failure, and the test's body does not run.
        if (!waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); },
                       std::chrono::seconds(30)))
            throw std::runtime_error("the callout window was never shown");
        window->activateWindow();
        if (!waitUntil([&] { return window->isActiveWindow(); }, std::chrono::seconds(3))) {
            XTestInput input;
            // Where activation was not granted, a click is tried just inside the top edge of the
            // frame. A click on the canvas could act as the callout tool.
            input.click(QPointF(window->frameGeometry().center().x(), window->frameGeometry().top() + 4));
            waitUntil([&] { return window->isActiveWindow(); });
        }
        settle();
    }

    // Brings model, widgets and screen into step. Handling events can change the layout, which
    // asks for new painting, so one pass may not be enough and three are made. UpdateRequest
    // events are sent at once, so that painting does not wait for its turn, and the round trip at
    // the end lets the server catch up.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            canvas->syncNow();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        }
        QCoreApplication::processEvents();
        roundTrip();
    }

    // Worked out anew on each call, so the point stays right if the canvas has scrolled or changed
    // its zoom since the last one.
    QPointF canvasPoint(QPointF image) const { return canvas->mapToGlobal(canvas->transform().toViewport(image)); }

    // The image from the top-left corner to (520, 520), as the screen shows it.
    QImage grabImage(XTestInput& input) {
        // The pointer is parked in the window's far corner first, so that neither the cursor nor a
        // hover effect gets into the picture.
        input.moveTo(window->mapToGlobal(QPointF(window->width() - 4, window->height() - 4)));
        settle();
        ScreenGrab screen;
        return screen.grabLogical(QRectF(canvasPoint({0, 0}), canvasPoint({520, 520})));
    }
    // The grab without the selection's chrome.
    QImage grabUnselected(XTestInput& input) {
        // The selection is not put back. A test that goes on with the Selected Callout rows has to
        // call select again.
        vm->setSelectedLayer(nullptr);
        return grabImage(input);
    }

    // Draws the callout with XTEST, types "Hello" and commits it with Return.
    void drawHello(XTestInput& input) {
        // Finishing the drag opens the text editor by itself. Typing has to wait for that, or the
        // first letters would be lost. A failed ASSERT only leaves this helper, which is why the
        // tests call it inside ASSERT_NO_FATAL_FAILURE.
        input.drag(canvasPoint(drawn.topLeft()), canvasPoint(drawn.bottomRight()), {}, 12);
        ASSERT_TRUE(waitUntil([&] { return canvas->isEditingText(); }));
        input.type(QStringLiteral("Hello"));
        input.key(XK_Return);
        // The number of layers is checked before the first layer is read, since the poll may run
        // before the callout has been added.
        ASSERT_TRUE(waitUntil([&] {
            return !canvas->isEditingText() && vm->layers().size() == 1 &&
                   asCallout(vm->layers()[0])->fields().text == QStringLiteral("Hello");
        }));
    }

    // The body of the callout drawn (the drag's start is the tip of its first tail).
    QRectF bodyRect() const { return asCallout(vm->layers().at(0))->bodyRect(); }

    void select(XTestInput& input) {
        // The body's centre is clicked because the callout's own rectangle on screen is known,
        // whatever its tails do.
        input.click(canvasPoint(bodyRect().center()));
        ASSERT_TRUE(waitUntil([&] { return asCallout(vm->selectedLayer()) != nullptr; }));
        settle();
    }

    void undoWithKeys(XTestInput& input) {
        // Only sends the keys. The undo happens when the window handles them, so each caller waits
        // for the result it expects.
        input.key(XK_z, Qt::ControlModifier);
    }

    // Chooses the item titled `title` of a callout menu with the pointer. The button runs
    // its menu in an event loop of its own, so the item is clicked from a timer in it.
    void chooseFromMenu(XTestInput& input, CalloutMenuRow row, const QString& title) {
        CalloutMenuButton* button = menus->button(row);
        QMenu* menu = button->menu();
        // The timer keeps ticking until this helper returns, so the flag makes sure the item is
        // clicked just once. It also tells the wait below that a closed menu has been used and is
        // not merely still unopened.
        bool clicked = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // The item may be clicked only once the menu is really on screen. Until then the click
            // would go to whatever lies beneath.
            if (clicked || !menu->isVisible() || !menu->windowHandle() || !menu->windowHandle()->isExposed())
                return;
            for (QAction* action : menu->actions())
                if (action->text() == title) {
                    // Set ahead of the click, so that a tick arriving meanwhile does nothing.
                    clicked = true;
                    roundTrip();
                    input.click(menu->mapToGlobal(QPointF(menu->actionGeometry(action).center())));
                }
        });
        poll.start();
        input.click(centreOf(*button));
        // This wait runs the events that open the menu and let the timer fire. If no item has the
        // title, nothing is clicked and the wait fails.
        ASSERT_TRUE(waitUntil([&] { return clicked && !menu->isVisible(); }));
        settle();
    }
};

// In a column as narrow as the inspector pane's (234 pixels), both Anchor pickers show each
// of their five choices whole, and the chosen tail style stands apart from the others.
TEST_F(CalloutWindow, AnchorChoicesAreWholeInThePanesWidthAndTheChosenTailShows) {
    QWidget* side = advanced->parentWidget();
    // The column has margins of 8 on either side, so a width of 250 leaves the rows exactly 234.
    side->setFixedWidth(234 + 16);
    // The pane's own colours: the dark palette on its brown.
    QPalette pane = FusionAppearance::darkPalette();
    // Set for each of the three colour groups, so the background is the same whether or not the
    // window is active.
    for (const auto colourGroup : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pane.setColor(colourGroup, QPalette::Window, inspectorPaneBackground());
    side->setPalette(pane);
    // A plain child widget does not paint its background by itself. Without this the contrast
    // would be measured against the window's colour.
    side->setAutoFillBackground(true);
    XTestInput input;
    ASSERT_NO_FATAL_FAILURE(drawHello(input));
    ASSERT_NO_FATAL_FAILURE(select(input));
    DisclosureGroup* group = advanced->selectedGroup();
    ASSERT_TRUE(waitUntil([&] { return group->isVisible(); }));
    input.click(centreOf(*group->toggle()));
    ASSERT_TRUE(waitUntil([&] { return group->content()->isVisible(); }));
    settle();
    for (SegmentedPicker* picker : {advanced->tailAnchorPicker(), advanced->selectedRows()->anchorPicker()}) {
        ASSERT_TRUE(picker->isVisible());
        // The picker's rectangle in the column's coordinates: one that is too wide would stick out
        // past the edge and be cut off.
        const QRect inSide(picker->mapTo(side, QPoint(0, 0)), picker->size());
        EXPECT_TRUE(side->rect().contains(inSide));
        for (int i = 0; i < int(picker->items().size()); ++i) {
            QAbstractButton* segment = picker->segment(i);
            // A label shortened to fit would no longer equal the item's full text.
            EXPECT_EQ(segment->text().toStdString(), picker->items()[std::size_t(i)].label.value.toStdString()) << i;
            EXPECT_TRUE(picker->rect().contains(QRect(segment->mapTo(picker, QPoint(0, 0)), segment->size()))) << i;
        }
    }
    ScreenGrab grab;
    // Takes a new grab on every call, so a wait that uses it looks at the screen again each time.
    const auto fill = [&](CalloutTailStyle style) {
        TailStyleSegment* segment = advanced->tailStyleSegment(style);
        return test::dominantColour(grab.grabWidget(*segment));
    };
    vm->styles()->setCalloutTailStyle(CalloutTailStyle::triangle);
    settle();
    // The chosen segment is compared with each of the two others. The check waits because a
    // repaint may reach the screen a little after settle returns.
    for (const CalloutTailStyle other : {CalloutTailStyle::none, CalloutTailStyle::arrow})
        EXPECT_TRUE(waitUntil([&] { return test::contrastRatio(fill(CalloutTailStyle::triangle), fill(other)) >= 3.0; }))
            << fill(CalloutTailStyle::triangle).name().toStdString() << " beside " << fill(other).name().toStdString();
    EXPECT_GE(test::textContrast(grab.grabWidget(*advanced->tailStyleSegment(CalloutTailStyle::triangle))), 4.5);
}

TEST_F(CalloutWindow, SelectedCalloutTakesTailsAndTurnsWithOneUndoStepEach) {
    XTestInput input;
    ASSERT_NO_FATAL_FAILURE(drawHello(input));
    const QImage first = grabUnselected(input);
    ASSERT_NO_FATAL_FAILURE(select(input));
    // Counted after the callout was drawn and selected, so the steps found later come from the
    // edits alone.
    const std::size_t steps = vm->undoStack().size();

    DisclosureGroup* group = advanced->selectedGroup();
    ASSERT_TRUE(waitUntil([&] { return group->isVisible(); }));
    input.click(centreOf(*group->toggle()));
    ASSERT_TRUE(waitUntil([&] { return group->content()->isVisible(); }));
    settle();
    const std::size_t tails = asCallout(vm->selectedLayer())->fields().tails.size();
    input.click(centreOf(*advanced->selectedRows()->addTailButton()));
    ASSERT_TRUE(waitUntil([&] { return asCallout(vm->selectedLayer())->fields().tails.size() == tails + 1; }));
    EXPECT_EQ(vm->undoStack().size(), steps + 1);
    const QRectF rect = asCallout(vm->selectedLayer())->fields().rect;
    // The new tail is expected to end 40 right of and 40 below the callout's rectangle. For one
    // ending at (300, 400) that is (340, 440), still inside the 520 by 520 image.
    const QPointF tip(rect.right() + 40, rect.bottom() + 40);
    const QImage tailed = grabUnselected(input);
    // The square has the tip as its lower right corner, because the tail reaches it from the body,
    // up and to the left.
    const QImage nearTip = tailed.copy(inGrab(QRectF(tip - QPointF(14, 14), QSizeF(14, 14)), tailed));
    EXPECT_GT(countPixels(nearTip, [](QRgb p) { return near(p, quickColorPalette()[0], 8); }), 6)
        << "no body colour at the new tip";
    EXPECT_GT(largestDifference(first, tailed), 100);

    undoWithKeys(input);
    // Read from the layer list and not from the selection, which the last grab cleared.
    ASSERT_TRUE(waitUntil([&] { return asCallout(vm->layers()[0])->fields().tails.size() == tails; }));
    // A difference of 2 allows for tiny changes in rendering; the undone callout must otherwise
    // match the first picture pixel for pixel.
    EXPECT_LE(largestDifference(first, grabUnselected(input)), 2);

    // A Rotate drag turns the callout on screen; one Ctrl+Z undoes the whole drag.
    ASSERT_NO_FATAL_FAILURE(select(input));
    // No second click on the title: the group opens by itself, as its expansion was remembered
    // while nothing was selected.
    ASSERT_TRUE(waitUntil([&] { return group->content()->isVisible(); }));
    settle();
    QSlider* slider = advanced->selectedRows()->rotateRow()->slider();
    // QSlider::initStyleOption is protected, so the option is filled by hand. The style needs the
    // range and the value to tell where the handle is.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = Qt::Horizontal;
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->value();
    option.sliderValue = slider->value();
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    // The press must land on the handle itself. On the groove it would not take hold of the
    // slider, and the wait for isSliderDown would fail.
    const QPointF grip = slider->mapToGlobal(QPointF(handle.center()));
    const std::size_t beforeDrag = vm->undoStack().size();
    input.moveTo(grip);
    input.press();
    ASSERT_TRUE(waitUntil([&] { return slider->isSliderDown(); }));
    // Five moves of 8 pixels, each settled before the next, so the drag arrives as several
    // changes. It must still add only one undo step.
    for (int dx = 8; dx <= 40; dx += 8) {
        input.moveTo(grip + QPointF(dx, 0));
        settle();
    }
    input.release();
    ASSERT_TRUE(waitUntil([&] { return !slider->isSliderDown(); }));
    const auto turned = asCallout(vm->layers()[0]);
    EXPECT_GT(turned->fields().rotation, 0.1);
    EXPECT_EQ(vm->undoStack().size(), beforeDrag + 1);
    EXPECT_GT(largestDifference(first, grabUnselected(input)), 100);
    undoWithKeys(input);
    ASSERT_TRUE(waitUntil([&] { return asCallout(vm->layers()[0])->fields().rotation == 0; }));
    // One Ctrl+Z has to take the count back to where it stood before the drag.
    EXPECT_EQ(vm->undoStack().size(), beforeDrag);
    EXPECT_LE(largestDifference(first, grabUnselected(input)), 2);
}

TEST_F(CalloutWindow, AStyleChosenWhileMerelySelectedChangesNothingOnTheCanvas) {
    XTestInput input;
    ASSERT_NO_FATAL_FAILURE(drawHello(input));
    ASSERT_NO_FATAL_FAILURE(select(input));
    // Both grabs here keep the selection's chrome, so a lost or altered selection would show as
    // well.
    const QImage before = grabImage(input);
    const LayerPtr selected = vm->selectedLayer();
    const std::size_t steps = vm->undoStack().size();
    ASSERT_NO_FATAL_FAILURE(chooseFromMenu(input, CalloutMenuRow::fill, QStringLiteral("Gradient Fill")));
    // Makes sure that the choice did reach the tool style. Otherwise an unchanged canvas would
    // prove nothing.
    ASSERT_TRUE(vm->styles()->calloutGradient().has_value());
    EXPECT_EQ(vm->selectedLayer(), selected);
    EXPECT_EQ(vm->undoStack().size(), steps);
    EXPECT_LE(largestDifference(before, grabImage(input)), 2);
}

TEST_F(CalloutWindow, ReEditTakesWeightGradientAndTailAsOneStep) {
    XTestInput input;
    ASSERT_NO_FATAL_FAILURE(drawHello(input));
    const QImage first = grabUnselected(input);
    const std::size_t steps = vm->undoStack().size();
    // The white text, also where it blends into the red, blue or purple body.
    const auto white = [](QRgb p) { return qRed(p) > 170 && qGreen(p) > 170 && qBlue(p) > 170; };
    // Kept for the count after the restyling too, so both counts look at the same part of the
    // image.
    const QRect body = inGrab(bodyRect(), first);
    const int regularInk = countPixels(first.copy(body), white);
    // The comparison of weights needs real text to start from: a count near zero would let almost
    // anything pass as bolder.
    ASSERT_GT(regularInk, 30);

    // Selected first, so the Selected Callout group has appeared and the pane settled
    // before the double-click. A double-click the server saw as two single clicks (a
    // loaded machine) is tried again, as a user would.
    ASSERT_NO_FATAL_FAILURE(select(input));
    const QPointF at = canvasPoint(bodyRect().center());
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        input.doubleClick(at);
        opened = waitUntil([&] { return canvas->isEditingText(); }, std::chrono::seconds(10));
    }
    ASSERT_TRUE(opened);
    settle();

    QComboBox* menu = weight->menu();
    input.click(centreOf(*menu));
    QAbstractItemView* list = menu->view();
    ASSERT_TRUE(waitUntil([&] { return list->isVisible(); }));
    settle();
    // Row 3 of the list is Bold. visualRect is in the viewport's coordinates, so the point is
    // mapped from the viewport and not from the list.
    input.click(list->viewport()->mapToGlobal(QPointF(list->visualRect(menu->model()->index(3, 0)).center())));
    ASSERT_TRUE(waitUntil([&] { return vm->styles()->calloutFontWeight() == TextFontWeight::bold; }));
    // The clicks in the side column take the pointer away from the canvas, yet the edit has to
    // stay open. If it closed here, the later choices would not reach this callout.
    EXPECT_TRUE(canvas->isEditingText()) << "choosing a weight ended the edit";

    ASSERT_NO_FATAL_FAILURE(chooseFromMenu(input, CalloutMenuRow::fill, QStringLiteral("Gradient Fill")));
    EXPECT_TRUE(canvas->isEditingText()) << "the Fill menu ended the edit";

    input.click(centreOf(*advanced->tailStyleSegment(CalloutTailStyle::triangle)));
    ASSERT_TRUE(waitUntil([&] { return vm->styles()->calloutTailStyle() == CalloutTailStyle::triangle; }));
    EXPECT_TRUE(canvas->isEditingText()) << "the tail segment ended the edit";

    // An empty spot to the right of the body, which was drawn to end at 300. The click ends the
    // edit, and although the callout tool is active it must not leave a second callout.
    input.click(canvasPoint({500, 40}));
    ASSERT_TRUE(waitUntil([&] { return !canvas->isEditingText(); }));
    ASSERT_EQ(vm->layers().size(), 1u);
    const auto made = asCallout(vm->layers()[0]);
    EXPECT_EQ(made->fields().tailStyle, CalloutTailStyle::triangle);
    // Weight, gradient and tail were three choices, but they are committed with the edit as a
    // single step.
    EXPECT_EQ(vm->undoStack().size(), steps + 1);

    const QImage restyled = grabUnselected(input);
    // Asks for at least a tenth more white: from 1000 pixels the count must pass 1100. Multiplying
    // before dividing keeps the integer division from losing the tenth.
    EXPECT_GT(countPixels(restyled.copy(body), white), regularInk * 11 / 10) << "the text is not bolder";
    // Top to bottom the body runs from the gradient's blue to its purple.
    const GradientFill gradient = GradientFill::defaultGradient();
    // Taken from the callout as it is now, so that the samples sit at its present edges.
    const QRectF madeBody = made->bodyRect();
    const auto sample = [&](double y) {
        return restyled.pixel(inGrab(QRectF(madeBody.center().x() - 20, y, 1, 1), restyled).topLeft());
    };
    // The samples lie 3 pixels inside the edges, where the gradient has already moved a little:
    // about one part in 120 on a body 360 high. The tolerance of 25 leaves room for that.
    const auto within = [](QRgb p, const CodableColor& c) { return near(p, c, 25); };
    EXPECT_TRUE(within(sample(madeBody.top() + 3), gradient.startColor)) << std::hex << sample(madeBody.top() + 3);
    EXPECT_TRUE(within(sample(madeBody.bottom() - 3), gradient.endColor)) << std::hex << sample(madeBody.bottom() - 3);

    undoWithKeys(input);
    ASSERT_TRUE(waitUntil([&] { return vm->undoStack().size() == steps; }));
    // The single undo has to bring back the old weight, the solid fill and the old tail together.
    EXPECT_LE(largestDifference(first, grabUnselected(input)), 2);
}

} // namespace
} // namespace calloutx11_test
} // namespace vesk
