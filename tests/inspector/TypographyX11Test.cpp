// The typography rows beside a canvas over one model, tried as a new user would: a text
// typed on the canvas restyled from the rows while its edit stays open, read back from
// the screen.
#include "InspectorFixtures.h"

#include "editor/canvas/CanvasScrollArea.h"
#include "editor/canvas/CanvasView.h"
#include "editor/canvas/InlineTextEditor.h"
#include "inspector/rows/AutoToggleHeader.h"
#include "inspector/rows/ColorSwatch.h"
#include "inspector/rows/FontMenus.h"
#include "inspector/rows/LabeledColorRow.h"
#include "inspector/rows/NumericSliderRow.h"
#include "inspector/rows/OptionalNumericRow.h"
#include "inspector/rows/StyleToggleRow.h"
#include "layers/TextLayer.h"
#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace vesk {
namespace typographyx11_test {
namespace {

using test::ScreenGrab;
using test::waitUntil;
using test::XTestInput;

void roundTrip() {
    // The X server handles one connection's requests in order, so the reply to this small query
    // means that the requests sent before it have been processed. On a platform other than X11 the
    // interface is null and there is nothing to wait for.
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    xcb_connection_t* c = x11->connection();
    // The reply is allocated by xcb and belongs to the caller. It is null if the query fails,
    // which `free` accepts.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

QPointF centreOf(const QWidget& widget) { return widget.mapToGlobal(QPointF(widget.width() / 2.0, widget.height() / 2.0)); }

// The channels are summed, out of 765: a grey of 99 gives 297 and is dark, one of 100 gives 300
// and is not.
bool isDark(QRgb p) { return qRed(p) + qGreen(p) + qBlue(p) < 300; }

int countPixels(const QImage& image, const std::function<bool(QRgb)>& matches) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += matches(image.pixel(x, y)) ? 1 : 0;
    return count;
}

// The longest run of dark pixels along any one row of `image`.
int longestDarkRun(const QImage& image) {
    int longest = 0;
    for (int y = 0; y < image.height(); ++y) {
        // The run starts again on each row, so dark pixels at the end of one row do not join those
        // at the start of the next. Within a row, dark, dark, light, dark counts 1, 2, 0, 1 and
        // leaves a longest run of 2.
        int run = 0;
        for (int x = 0; x < image.width(); ++x) {
            run = isDark(image.pixel(x, y)) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

// The canvas on the left; on the right the text style's Weight menu, Style row, Halo
// pair and Outline row, as the text section stacks them.
struct TypographyWindow : testing::Test {
    // The model is declared before the window because members are destroyed in reverse order: the
    // canvas and the rows refer to it and have to go first.
    std::unique_ptr<EditorVM> vm = test::blankModel(520, 360);
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    CanvasView* canvas = nullptr;
    FontWeightMenu* weight = nullptr;
    StyleToggleRow* toggles = nullptr;
    OptionalNumericRow* halo = nullptr;
    LabeledColorRow* outline = nullptr;

    void SetUp() override {
        ToolStyleState* styles = vm->styles();
        styles->setStrokeColor({0, 0, 0, 1});
        styles->setFontSize(40);
        // Regular is set on purpose, since the text style starts out Bold and choosing Bold later
        // would then change nothing on the screen.
        styles->setTextFontWeight(TextFontWeight::regular);
        vm->setCurrentTool(ToolKind::text);

        window->setWindowTitle(QStringLiteral("typography test"));
        auto* row = new QHBoxLayout(window.get());
        row->setContentsMargins(0, 0, 0, 0);
        auto* area = new CanvasScrollArea(window.get());
        canvas = new CanvasView(*vm);
        area->setCanvas(canvas);
        row->addWidget(area, 1);
        auto* side = new QWidget(window.get());
        side->setFixedWidth(300);
        auto* column = new QVBoxLayout(side);
        column->setContentsMargins(8, 8, 8, 8);
        column->setSpacing(6);
        weight = fontWeightMenu(VESK_STYLE_BINDING(styles, textFontWeight, TextFontWeight), side);
        column->addWidget(weight);
        toggles = textStyleToggleRow(styles, side);
        column->addWidget(toggles);
        halo = textOutlineWidthRow(styles, side);
        column->addWidget(halo);
        outline = labeledColorRow(QStringLiteral("Outline"), VESK_STYLE_BINDING(styles, textOutlineColor, TextOutlineColor),
                                  nullptr, side);
        column->addWidget(outline);
        column->addStretch(1);
        row->addWidget(side);
        window->move(40, 40);
        window->resize(880, 460);
        window->show();
        // Screen grabs and real clicks need a window that is truly on the screen. The exception
        // makes googletest report a failure and skip the test body.
        if (!waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); },
                       std::chrono::seconds(30)))
            throw std::runtime_error("the typography window was never shown");
        window->activateWindow();
        // A window manager may ignore the request to activate. After three seconds a real click
        // just inside the top edge of the frame is tried, away from the canvas and the rows.
        if (!waitUntil([&] { return window->isActiveWindow(); }, std::chrono::seconds(3))) {
            XTestInput input;
            input.click(QPointF(window->frameGeometry().center().x(), window->frameGeometry().top() + 4));
            waitUntil([&] { return window->isActiveWindow(); });
        }
        settle();
    }

    void settle() {
        // Handling events can post new ones, such as a layout that asks for a repaint, so the
        // round is run several times. The pending update requests are sent directly so that
        // painting is done before the X server is asked to catch up.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            canvas->syncNow();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        }
        QCoreApplication::processEvents();
        roundTrip();
    }

    // Tests give points in image coordinates. They go through the canvas's transform to the
    // viewport and from there to the screen, where the input and the grabs work.
    QPointF canvasPoint(QPointF image) const { return canvas->mapToGlobal(canvas->transform().toViewport(image)); }

    // The image area the open edit covers, grabbed from the screen.
    QImage grabEdit() {
        // The editor is looked up only after settling, since the events handled there may open or
        // close one. Without an open edit the result is a null image, in which the pixel counters
        // find 0.
        settle();
        InlineTextEditor* field = canvas->textField();
        if (!field)
            return {};
        ScreenGrab screen;
        return screen.grabWidget(*field);
    }

    QImage grabImageRect(const QRectF& image) {
        settle();
        const QPointF a = canvasPoint(image.topLeft());
        const QPointF b = canvasPoint(image.bottomRight());
        ScreenGrab screen;
        return screen.grabLogical(QRectF(a, b));
    }

    // Clicks the canvas at `at`, types `text` and waits until the edit holds it.
    void typeAt(XTestInput& input, QPointF at, const QString& text) {
        // The press that committed the last text opened an edit of its own: wait for the
        // new one, or the keys would land in the old one before the click arrives.
        const QPointer<InlineTextEditor> before = canvas->textField();
        input.click(canvasPoint(at));
        // The focus is part of the condition because the keys go to whichever widget has it.
        // `before` turns null when the old editor is destroyed, so a new one at the same address
        // is not mistaken for it.
        ASSERT_TRUE(waitUntil([&] {
            InlineTextEditor* field = canvas->textField();
            return field && field != before && field->hasFocus();
        }));
        input.type(text);
        ASSERT_TRUE(waitUntil([&] { return canvas->textField()->text() == text; }));
    }

    // The texts keep the order of the model's layers and other layers are left out, so tests can
    // count them and tell the earlier text from the later one by `front()` and `back()`.
    std::vector<std::shared_ptr<const TextLayer>> textLayers() const {
        std::vector<std::shared_ptr<const TextLayer>> texts;
        for (const LayerPtr& layer : vm->layers())
            if (auto text = std::dynamic_pointer_cast<const TextLayer>(layer))
                texts.push_back(text);
        return texts;
    }
};

TEST_F(TypographyWindow, StylesChosenWhileTypingReachTheOpenEditAndTheCommittedLayer) {
    XTestInput input;
    // An ASSERT inside `typeAt` only leaves that function, so the wrapper is needed to stop the
    // test as well.
    ASSERT_NO_FATAL_FAILURE(typeAt(input, {40, 60}, QStringLiteral("Hamburg")));
    const QImage regular = grabEdit();
    const int regularDark = countPixels(regular, isDark);
    // The later check compares against this count. If the grab were empty, 0 * 1.25 would still be
    // 0 and any picture would pass.
    ASSERT_GT(regularDark, 50);
    input.click(canvasPoint({480, 340})); // a press on an empty spot commits (and opens the next text)
    ASSERT_TRUE(waitUntil([&] { return textLayers().size() == 1; }));

    // The same word is typed again so that the dark pixels of the two edits can be compared.
    ASSERT_NO_FATAL_FAILURE(typeAt(input, {40, 200}, QStringLiteral("Hamburg")));
    input.click(centreOf(*toggles->underlineToggle()));
    ASSERT_TRUE(waitUntil([&] { return vm->styles()->textUnderline(); }));
    EXPECT_TRUE(canvas->isEditingText()) << "the underline toggle ended the edit";

    QComboBox* menu = weight->menu();
    input.click(centreOf(*menu));
    QAbstractItemView* list = menu->view();
    ASSERT_TRUE(waitUntil([&] { return list->isVisible(); }));
    // Bold is the fourth of the five weights, at row 3. The click goes to the item's place in the
    // open popup, so the events are settled before its rectangle is read.
    const QModelIndex bold = menu->model()->index(3, 0);
    settle();
    input.click(list->viewport()->mapToGlobal(QPointF(list->visualRect(bold).center())));
    ASSERT_TRUE(waitUntil([&] { return vm->styles()->textFontWeight() == TextFontWeight::bold; }));
    EXPECT_TRUE(canvas->isEditingText()) << "choosing a weight ended the edit";

    input.click(centreOf(*toggles->alignButton(TextAlign::right)));
    ASSERT_TRUE(waitUntil([&] { return vm->styles()->textAlign() == TextAlign::right; }));
    ASSERT_TRUE(canvas->isEditingText()) << "the alignment button ended the edit";
    // It is not enough that the edit is still open: the focus has to be back in it, so that the
    // user can go on typing.
    ASSERT_TRUE(waitUntil([&] { return canvas->textField()->hasFocus(); }));

    // The edit restyles live: heavier strokes and a line under the word.
    input.moveTo(canvasPoint({500, 20}));
    // The image is kept outside the lambda so that the failure message and the line check below
    // use the last grab taken.
    QImage styled;
    ASSERT_TRUE(waitUntil([&] {
        styled = grabEdit();
        // Bold strokes and the underline must add at least a quarter: with 400 dark pixels in
        // Regular, 500 are needed.
        return countPixels(styled, isDark) >= regularDark * 1.25;
    })) << countPixels(styled, isDark) << " dark pixels against " << regularDark << " in Regular";
    // Letters break a row of pixels into short runs, while an underline crosses the word in one.
    // If the longest run in Regular is 10, at least 30 is expected here.
    EXPECT_GE(longestDarkRun(styled), longestDarkRun(regular) * 3) << "no line under the word";

    input.click(canvasPoint({480, 340}));
    ASSERT_TRUE(waitUntil([&] { return textLayers().size() == 2; }));
    const TextLayer::Fields& committed = textLayers().back()->fields();
    EXPECT_EQ(committed.text, QStringLiteral("Hamburg"));
    EXPECT_EQ(committed.fontWeight, TextFontWeight::bold);
    EXPECT_TRUE(committed.underline);
    EXPECT_EQ(committed.align, TextAlign::right);
    // The first text was committed before the weight changed, so the new style must not reach back
    // to it.
    EXPECT_EQ(textLayers().front()->fields().fontWeight, TextFontWeight::regular);
}

TEST_F(TypographyWindow, HaloSwitchShowsItsSliderAndTheNextTextIsOutlined) {
    XTestInput input;
    // `isHidden` asks whether the row itself was hidden, whereas `isVisible` would also be false
    // because of a hidden parent.
    EXPECT_TRUE(halo->numericRow()->isHidden());
    input.click(centreOf(*halo->toggle()));
    // Turning the switch on writes a starting width of 30 to the model, and the slider's field
    // must show that same number.
    ASSERT_TRUE(waitUntil([&] { return vm->styles()->textOutlineWidthPercent() == 30.0; }));
    ASSERT_TRUE(waitUntil([&] { return halo->numericRow()->isVisible(); }));
    EXPECT_EQ(halo->numericRow()->field()->text(), QStringLiteral("30"));
    EXPECT_TRUE(halo->autoLabel()->isHidden());

    input.click(centreOf(*outline->swatches()[2])); // red
    ASSERT_TRUE(waitUntil([&] { return vm->styles()->textOutlineColor() == CodableColor{0.93, 0.27, 0.27, 1}; }));

    ASSERT_NO_FATAL_FAILURE(typeAt(input, {60, 100}, QStringLiteral("Halo")));
    input.click(canvasPoint({480, 340}));
    ASSERT_TRUE(waitUntil([&] { return textLayers().size() == 1; }));
    const auto text = textLayers().front();
    EXPECT_EQ(text->fields().outlineWidthPercent, 30.0);
    // The pointer is moved away from the text first, so that neither it nor a hover effect is over
    // the area being grabbed.
    input.moveTo(canvasPoint({500, 20}));
    const QImage drawn = grabImageRect(text->bounds());
    // The chosen red is about 237, 69, 69 in bytes and passes all three limits, while the black
    // letters fail on red and a white ground fails on green and blue. Only the halo is counted.
    const int red = countPixels(drawn, [](QRgb p) { return qRed(p) > 180 && qGreen(p) < 120 && qBlue(p) < 120; });
    EXPECT_GT(red, 200) << "no outline around the text";
}

} // namespace
} // namespace typographyx11_test
} // namespace vesk
