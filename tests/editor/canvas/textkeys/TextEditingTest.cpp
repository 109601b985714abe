// Inline text editing on the real window: the field opens where the pointer or the keys
// ask, takes typed keys through XTEST, and leaves exactly one undo step or none.
#include "KeyCanvas.h"

#include "EditorFixtures.h"

#include "editor/PaintExtent.h"
#include "editor/ToolStyleState.h"
#include "editor/canvas/CanvasLayerBuilders.h"
#include "editor/canvas/ResponderChain.h"
#include "layers/ArrowLayer.h"
#include "layers/CalloutLayer.h"
#include "layers/RectLayer.h"
#include "layers/TextLayer.h"

#include <QGraphicsTextItem>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace vesk;
using namespace vesk::test;

namespace {

std::shared_ptr<const TextLayer> textLayer(QPointF at, const QString& text) {
    TextLayer::Fields f;
    f.position = at;
    f.text = text;
    f.color = CodableColor{0, 0, 0, 1};
    f.fontSize = 20;
    return TextLayer::make(f);
}

std::shared_ptr<const CalloutLayer> callout(QRectF rect, const QString& text, double rotation = 0) {
    CalloutLayer::Fields f;
    f.rect = rect;
    f.text = text;
    f.color = CodableColor{0.2, 0.4, 0.9, 1};
    f.textColor = CodableColor{1, 1, 1, 1};
    f.fontSize = 18;
    f.rotation = rotation;
    return CalloutLayer::make(f);
}

template <typename T>
std::shared_ptr<const T> layerAt(const EditorVM& vm, std::size_t i) {
    return std::dynamic_pointer_cast<const T>(vm.layers().at(i));
}

} // namespace

TEST(InlineTextEditing, TypedTextCommitsTrimmedAtTheClickPointAtZoomTwo) {
    KeyCanvas c;
    c.window.area().setMagnification(2, QPointF(0, 0));
    c.window.settle();
    c.vm.setCurrentTool(ToolKind::text);
    c.pointer.click({50, 60});
    ASSERT_NE(c.field(), nullptr);
    c.type(QStringLiteral("  hello"));
    EXPECT_EQ(c.field()->text(), QStringLiteral("  hello"));
    c.key(XK_Return);
    ASSERT_EQ(c.vm.layers().size(), 1u);
    const auto layer = layerAt<TextLayer>(c.vm, 0);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->fields().text, QStringLiteral("hello"));
    EXPECT_EQ(layer->fields().position, QPointF(50, 60));
    EXPECT_EQ(c.undoSteps(), 1u);
    EXPECT_EQ(c.vm.selectedLayer(), c.vm.layers()[0]);
    EXPECT_EQ(c.field(), nullptr);
    EXPECT_TRUE(c.view().hasFocus());
}

TEST(InlineTextEditing, EdgeCasesOfCommitAndDiscard) {
    struct Case {
        const char* name;
        QString typed;           // typed after the field opened (new text at (40, 40))
        std::uint32_t endKey;
        std::size_t layers;
        std::size_t undoSteps;
    };
    const Case cases[] = {
        {"empty", "", XK_Return, 0, 0},
        {"blank", "   ", XK_Return, 0, 0},
        {"escape", "abc", XK_Escape, 0, 0},
        {"kept", "abc", XK_Return, 1, 1},
        {"keypad enter", "abc", XK_KP_Enter, 1, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        KeyCanvas c;
        c.vm.setCurrentTool(ToolKind::text);
        c.pointer.click({40, 40});
        ASSERT_NE(c.field(), nullptr);
        if (!k.typed.isEmpty())
            c.type(k.typed);
        c.key(k.endKey);
        EXPECT_EQ(c.field(), nullptr);
        EXPECT_EQ(c.vm.layers().size(), k.layers);
        EXPECT_EQ(c.undoSteps(), k.undoSteps);
        EXPECT_EQ(c.vm.currentTool(), ToolKind::text); // new text leaves the tool alone
    }
}

TEST(InlineTextEditing, ReEditingTakesOneStepAndAnEmptiedTextKeepsTheLayer) {
    const auto original = textLayer({30, 30}, QStringLiteral("hi"));
    {
        KeyCanvas c({original});
        c.vm.setCurrentTool(ToolKind::selection);
        c.vm.setSelectedLayer(original);
        c.key(XK_Return); // opens the selected text
        ASSERT_NE(c.field(), nullptr);
        EXPECT_EQ(c.field()->text(), QStringLiteral("hi"));
        c.key(XK_Return);
        ASSERT_EQ(c.vm.layers().size(), 1u);
        EXPECT_NE(c.vm.layers()[0], original); // rebuilt even though nothing changed
        EXPECT_EQ(layerAt<TextLayer>(c.vm, 0)->fields().text, QStringLiteral("hi"));
        EXPECT_EQ(c.undoSteps(), 1u);
        EXPECT_EQ(c.vm.currentTool(), ToolKind::selection);
        c.vm.undo();
        EXPECT_EQ(c.vm.layers()[0], original);
    }
    {
        KeyCanvas c({original});
        c.vm.setSelectedLayer(original);
        c.key(XK_Return);
        ASSERT_NE(c.field(), nullptr);
        c.key(XK_a, Qt::ControlModifier); // the field's own select-all
        c.key(XK_BackSpace);
        EXPECT_TRUE(c.field()->text().isEmpty());
        c.key(XK_Return);
        ASSERT_EQ(c.vm.layers().size(), 1u);
        EXPECT_EQ(c.vm.layers()[0], original);
        EXPECT_EQ(c.undoSteps(), 0u);
    }
}

TEST(InlineTextEditing, AnEditFromTheSelectionReturnsToTheSelectionTool) {
    const auto original = textLayer({30, 30}, QStringLiteral("hi"));
    for (std::uint32_t end : {XK_Return, XK_Escape}) {
        KeyCanvas c({original});
        c.vm.setCurrentTool(ToolKind::selection);
        c.vm.setSelectedLayer(original);
        GestureCanvas::deliver();
        c.key(XK_Return);
        ASSERT_NE(c.field(), nullptr);
        c.vm.setCurrentTool(ToolKind::text);
        c.key(end);
        EXPECT_EQ(c.vm.currentTool(), ToolKind::selection);
    }
    // New text leaves the tool as it is.
    KeyCanvas c;
    c.vm.setCurrentTool(ToolKind::text);
    c.view().beginTextEditing(nullptr, false, {20, 20});
    c.key(XK_Escape);
    EXPECT_EQ(c.vm.currentTool(), ToolKind::text);
}

TEST(InlineTextEditing, CalloutsKeepTheirBubbleAndTakeBackTheirDrawing) {
    {
        // Escape on a new callout takes it and its step back.
        KeyCanvas c;
        c.vm.setCurrentTool(ToolKind::callout);
        c.pointer.drag({60, 200}, {220, 80});
        ASSERT_NE(c.field(), nullptr);
        ASSERT_EQ(c.vm.layers().size(), 1u);
        c.type(QStringLiteral("x"));
        c.key(XK_Escape);
        EXPECT_TRUE(c.vm.layers().empty());
        EXPECT_EQ(c.undoSteps(), 0u);
        EXPECT_TRUE(c.vm.redoStack().empty());
        EXPECT_EQ(c.vm.selectedLayer(), nullptr);
    }
    {
        // An empty commit keeps the empty bubble; Shift+Return breaks the line.
        KeyCanvas c;
        c.vm.setCurrentTool(ToolKind::callout);
        c.pointer.drag({60, 200}, {220, 80});
        ASSERT_NE(c.field(), nullptr);
        c.key(XK_Return);
        ASSERT_EQ(c.vm.layers().size(), 1u);
        EXPECT_TRUE(layerAt<CalloutLayer>(c.vm, 0)->fields().text.isEmpty());
        EXPECT_EQ(c.undoSteps(), 1u);
    }
    {
        KeyCanvas c;
        c.vm.setCurrentTool(ToolKind::callout);
        c.pointer.drag({60, 200}, {220, 80});
        c.type(QStringLiteral("a"));
        c.key(XK_Return, Qt::ShiftModifier);
        c.type(QStringLiteral("b"));
        c.key(XK_Return);
        ASSERT_EQ(c.vm.layers().size(), 1u);
        EXPECT_EQ(layerAt<CalloutLayer>(c.vm, 0)->fields().text, QStringLiteral("a\nb"));
    }
}

TEST(InlineTextEditing, ReEditedCalloutKeepsNoAnchorAndGetsAWhiteOutline) {
    const auto bare = callout({50, 50, 160, 90}, QStringLiteral("old"));
    ASSERT_FALSE(bare->fields().outlineColor);
    ASSERT_FALSE(bare->fields().tailAnchor);
    KeyCanvas c({bare});
    c.vm.setCurrentTool(ToolKind::selection);
    c.view().beginCalloutEditing(bare, false, true);
    ASSERT_NE(c.field(), nullptr);
    EXPECT_EQ(c.vm.currentTool(), ToolKind::callout);
    EXPECT_EQ(c.field()->text(), QStringLiteral("old"));
    c.key(XK_Return);
    const auto made = layerAt<CalloutLayer>(c.vm, 0);
    ASSERT_TRUE(made);
    EXPECT_FALSE(made->fields().tailAnchor);
    ASSERT_TRUE(made->fields().outlineColor);
    EXPECT_EQ(*made->fields().outlineColor, (CodableColor{1, 1, 1, 1}));
    EXPECT_EQ(c.undoSteps(), 1u);
    EXPECT_EQ(c.vm.currentTool(), ToolKind::selection);
}

TEST(InlineTextEditing, AnEmptyFieldKeepsItsSmallestSizeAndMargins) {
    KeyCanvas c;
    c.vm.styles()->setFontSize(6);
    c.view().beginTextEditing(nullptr, false, {20, 20});
    ASSERT_NE(c.field(), nullptr);
    GestureCanvas::deliver();
    const auto blank = CanvasLayerBuilders::makeTextLayer(*c.vm.styles(), {}, QString());
    const double lineHeight = blank->textSize().height() - 2 * blank->padding().height();
    EXPECT_DOUBLE_EQ(c.field()->frame().width(), 80);
    EXPECT_NEAR(c.field()->frame().height(), std::max(20.0, lineHeight + 12), 1);
    EXPECT_EQ(c.field()->frame().topLeft(), QPointF(20, 20) + c.view().drawOrigin());
    c.view().endTextEditing(false);

    // A visible background counts its padding as the margins.
    c.vm.styles()->setFontSize(40);
    c.vm.styles()->setTextBackgroundColor(CodableColor{0, 0, 0, 1});
    c.vm.styles()->setTextBackgroundPadding(20);
    c.view().beginTextEditing(nullptr, false, {20, 20});
    GestureCanvas::deliver();
    c.type(QStringLiteral("WW"));
    const auto preview = CanvasLayerBuilders::makeTextLayer(*c.vm.styles(), {}, QStringLiteral("WW"));
    const QSizeF text = preview->textSize() - 2 * preview->padding();
    EXPECT_NEAR(c.field()->frame().width(), text.width() + 40, 1);
    EXPECT_NEAR(c.field()->frame().height(), text.height() + 40, 1);
}

TEST(InlineTextEditing, ASecondEditDiscardsTheFirst) {
    KeyCanvas c;
    c.view().beginTextEditing(nullptr, false, {20, 20});
    c.type(QStringLiteral("first"));
    c.view().beginTextEditing(nullptr, false, {120, 120});
    EXPECT_TRUE(c.vm.layers().empty());
    ASSERT_NE(c.field(), nullptr);
    EXPECT_TRUE(c.field()->text().isEmpty());
    c.type(QStringLiteral("second"));
    c.key(XK_Return);
    ASSERT_EQ(c.vm.layers().size(), 1u);
    EXPECT_EQ(layerAt<TextLayer>(c.vm, 0)->fields().text, QStringLiteral("second"));
}

// Each key repaints the text preview and the field's frame as they were and as they
// are, nothing else: a key that repaints the whole view would cost a full composite of
// a large document at every keystroke. A key at the end of the text repaints its end,
// not the whole text.
TEST(InlineTextEditing, TypingRepaintsOnlyThePreviewAndTheField) {
    KeyCanvas c({}, filledImage(1600, 1200, Qt::white), QSize(960, 720));
    c.vm.styles()->setFontSize(64);
    const QPointF at(100, 100);
    c.view().beginTextEditing(nullptr, false, at);
    ASSERT_NE(c.field(), nullptr);
    c.type(QStringLiteral("Release notes"));
    c.window.settle();

    // Image-space rectangles the preview and the field cover with the field's text now.
    const auto covered = [&] {
        const auto preview = CanvasLayerBuilders::makeTextLayer(*c.vm.styles(), at, c.field()->text());
        return paintExtent(*preview, QSizeF(1600, 1200)) | c.field()->frame().translated(-c.view().drawOrigin());
    };
    for (const std::uint32_t key : {std::uint32_t(XK_a), std::uint32_t(XK_BackSpace), std::uint32_t(XK_W)}) {
        SCOPED_TRACE(key);
        const QRectF before = covered();
        const qint64 painted = c.view().paintedArea();
        c.key(key);
        c.window.settle();
        const CanvasTransform t = c.view().transform();
        // Antialiasing and the frame's handle dots reach a few pixels beyond the rectangles.
        const QRectF shown = t.toViewport(before | covered()).adjusted(-12, -12, 12, 12) & QRectF(c.view().rect());
        const qint64 damage = c.view().paintedArea() - painted;
        EXPECT_GT(damage, 0);
        EXPECT_LE(double(damage), shown.width() * shown.height());
        EXPECT_LT(double(damage), 0.25 * c.view().width() * c.view().height());
        EXPECT_LT(double(damage), 0.4 * shown.width() * shown.height());
    }
}

// What typing leaves on screen, each key repainting only what it changed, is what the
// canvas and the field paint whole in the same state: text and outline, its shadow, the
// frame and its handles, the caret.
TEST(InlineTextEditing, TypedKeysLeaveWhatAWholeRepaintShows) {
    // The caret stays on, so that two grabs can be compared.
    const int flash = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);
    RectLayer::Fields box;
    box.rect = QRectF(90, 130, 300, 90);
    box.fillColor = CodableColor{0.1, 0.5, 0.9, 1};
    box.color = CodableColor{0.9, 0.2, 0.1, 1};
    box.strokeWidth = 6;
    KeyCanvas c({RectLayer::make(box)}, filledImage(1600, 1200, Qt::white), QSize(960, 720));
    c.vm.styles()->setFontSize(64);
    c.view().beginTextEditing(nullptr, false, QPointF(100, 100));
    ASSERT_NE(c.field(), nullptr);
    // Once over, so that every glyph at every place met below is in Qt's glyph cache,
    // which draws a glyph a shade differently the first time.
    c.type(QStringLiteral("Wavy fig"));
    for (int i = 0; i < 8; ++i)
        c.key(XK_BackSpace);
    c.type(QStringLiteral("Wavy"));
    for (const std::uint32_t key : {std::uint32_t(XK_space), std::uint32_t(XK_f), std::uint32_t(XK_BackSpace),
                                    std::uint32_t(XK_f), std::uint32_t(XK_i), std::uint32_t(XK_g), std::uint32_t(XK_Left),
                                    std::uint32_t(XK_Left), std::uint32_t(XK_BackSpace), std::uint32_t(XK_End)}) {
        c.key(key);
        c.window.settle();
    }
    EXPECT_EQ(c.field()->text(), QStringLiteral("Wavy ig"));
    const QImage typed = c.window.grab();
    c.view().update();
    c.field()->viewport()->update();
    c.window.settle();
    QString where;
    const QImage whole = c.window.grab();
    if (qEnvironmentVariableIsSet("VESK_DEBUG_GRABS")) { typed.save("/tmp/i38c-ab/typed.png"); whole.save("/tmp/i38c-ab/whole.png"); }
    EXPECT_TRUE(samePixels(typed, whole, &where)) << where.toStdString();
    QApplication::setCursorFlashTime(flash);
}

TEST(InlineTextEditing, InputMethodPreeditAndCommit) {
    // No input-method daemon runs here: the events an input method sends are sent
    // directly to the focused field.
    KeyCanvas c;
    c.view().beginTextEditing(nullptr, false, {20, 20});
    ASSERT_NE(c.field(), nullptr);
    QWidget* target = QApplication::focusWidget();
    ASSERT_EQ(target, c.field());
    QInputMethodEvent preedit(QStringLiteral("ni"), {});
    QApplication::sendEvent(target, &preedit);
    EXPECT_TRUE(c.field()->text().isEmpty());
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("\u4f60"));
    QApplication::sendEvent(target, &commit);
    EXPECT_EQ(c.field()->text(), QStringLiteral("\u4f60"));
    c.key(XK_Return);
    ASSERT_EQ(c.vm.layers().size(), 1u);
    EXPECT_EQ(layerAt<TextLayer>(c.vm, 0)->fields().text, QStringLiteral("\u4f60"));
}

TEST(InlineTextEditing, FocusLeavingForAnotherWidgetCommitsAndAPopupDoesNot) {
    KeyCanvas c;
    auto* other = new QLineEdit(&c.window.window());
    other->move(0, 0);
    other->show();
    c.view().beginTextEditing(nullptr, false, {20, 20});
    c.type(QStringLiteral("kept"));
    other->setFocus(Qt::PopupFocusReason);
    GestureCanvas::deliver();
    EXPECT_NE(c.field(), nullptr);
    c.field()->focusText();
    other->setFocus(Qt::TabFocusReason);
    GestureCanvas::deliver();
    EXPECT_EQ(c.field(), nullptr);
    ASSERT_EQ(c.vm.layers().size(), 1u);
    EXPECT_EQ(layerAt<TextLayer>(c.vm, 0)->fields().text, QStringLiteral("kept"));
}

TEST(InlineTextEditing, ATurnedCalloutsFieldLiesOverItsTurnedTextBlock) {
    const double theta = std::numbers::pi / 6;
    const auto turned = callout({120, 80, 200, 120}, QStringLiteral("MMMM"), theta);
    KeyCanvas c({turned}, filledImage(400, 300, QColor(90, 90, 90)));
    c.view().beginCalloutEditing(turned, false, false);
    ASSERT_NE(c.field(), nullptr);
    GestureCanvas::deliver();
    EXPECT_NEAR(c.field()->rotationDegrees(), 30, 1e-9);
    // The field's text block, as it lies on the viewport, is centred where the turned
    // callout draws its text block.
    const auto styled = c.view().makeCalloutLayer(*turned, QStringLiteral("MMMM"));
    const QRectF block = styled->textRect(QStringLiteral("MMMM"), styled->bodyRect()).rect;
    const QPointF pivot = turned->fields().rect.center();
    const QPointF d = block.center() - pivot;
    const QPointF expected = pivot + QPointF(d.x() * std::cos(theta) - d.y() * std::sin(theta),
                                             d.x() * std::sin(theta) + d.y() * std::cos(theta));
    const QPolygonF onViewport = c.field()->textBlockOnViewport();
    const QPointF centre = onViewport.boundingRect().center();
    const QPointF expectedOnViewport = c.view().transform().toViewport(expected);
    EXPECT_NEAR(centre.x(), expectedOnViewport.x(), 3);
    EXPECT_NEAR(centre.y(), expectedOnViewport.y(), 3);
    // On screen, the white glyphs of the field sit inside that turned block.
    c.window.settle();
    const QImage grab = c.window.grab();
    const double dpr = double(grab.width()) / c.view().width();
    int inside = 0, outside = 0;
    for (int y = 0; y < grab.height(); ++y)
        for (int x = 0; x < grab.width(); ++x) {
            const QRgb px = grab.pixel(x, y);
            if (qRed(px) < 235 || qGreen(px) < 235 || qBlue(px) < 235)
                continue;
            const QPointF at(x / dpr, y / dpr);
            if (!c.field()->geometry().contains(at.toPoint()))
                continue;
            (onViewport.containsPoint(at, Qt::OddEvenFill) ? inside : outside)++;
        }
    EXPECT_GT(inside, 20);
    EXPECT_LT(outside, inside / 4);
}

TEST(InlineTextEditingFaults, UndoDuringANewCalloutKeepsTheHistoryConsistent) {
    KeyCanvas c;
    c.vm.setCurrentTool(ToolKind::callout);
    c.pointer.drag({60, 200}, {220, 80});
    ASSERT_NE(c.field(), nullptr);
    c.type(QStringLiteral("t"));
    ASSERT_TRUE(ResponderChain::perform(EditorCommand::undo, &c.view()));
    EXPECT_EQ(c.field(), nullptr); // the edit ended, kept, before the history moved
    EXPECT_TRUE(c.vm.layers().empty());
    c.key(XK_Escape);
    EXPECT_TRUE(c.vm.layers().empty());
    // Redo and undo walk between the same two states.
    for (int i = 0; i < 2; ++i) {
        c.vm.redo();
        ASSERT_EQ(c.vm.layers().size(), 1u);
        EXPECT_EQ(layerAt<CalloutLayer>(c.vm, 0)->fields().text, QStringLiteral("t"));
        c.vm.undo();
        EXPECT_TRUE(c.vm.layers().empty());
    }
}

TEST(InlineTextEditingFaults, AnArrowChangeDuringACalloutEditKeepsItsStepAfterEscape) {
    const auto arrowLayer = arrow({20, 20}, {120, 40});
    KeyCanvas c({arrowLayer});
    c.vm.setCurrentTool(ToolKind::callout);
    c.pointer.drag({60, 250}, {220, 130});
    ASSERT_NE(c.field(), nullptr);
    ASSERT_EQ(c.undoSteps(), 1u);
    // The arrow panel changes the arrow while the field is open: a step of its own.
    c.vm.setPanelTargetArrow(arrowLayer);
    c.vm.replaceSelectedArrow([](const ArrowLayer& a) {
        auto f = a.fields();
        f.end = QPointF(200, 60);
        return ArrowLayer::make(f, {a.shadow(), a.opacity()});
    });
    ASSERT_EQ(c.undoSteps(), 2u);
    const LayerPtr changedArrow = c.vm.layers().front();
    c.vm.setPanelTargetArrow(nullptr);
    c.view().textField()->focusText();
    c.key(XK_Escape);
    ASSERT_EQ(c.vm.layers().size(), 1u);
    EXPECT_EQ(c.vm.layers()[0], changedArrow);
    // Every step back is a state the document had: callout back, arrow as before, then
    // no callout.
    c.vm.undo();
    EXPECT_EQ(c.vm.layers().size(), 2u);
    c.vm.undo();
    ASSERT_EQ(c.vm.layers().size(), 2u);
    EXPECT_EQ(c.vm.layers()[0], arrowLayer);
    c.vm.undo();
    ASSERT_EQ(c.vm.layers().size(), 1u);
    EXPECT_EQ(c.vm.layers()[0], arrowLayer);
}

TEST(InlineTextEditingFaults, ACommitWhoseLayerLeftTheListKeepsTheText) {
    const auto original = textLayer({30, 30}, QStringLiteral("hi"));
    KeyCanvas c({original});
    c.vm.setSelectedLayer(original);
    c.key(XK_Return);
    ASSERT_NE(c.field(), nullptr);
    c.type(QStringLiteral("!"));
    // The layer goes while the field is open (as an undo from elsewhere would take it).
    c.vm.setLayers({});
    c.key(XK_Return);
    ASSERT_EQ(c.vm.layers().size(), 1u);
    EXPECT_EQ(layerAt<TextLayer>(c.vm, 0)->fields().text, QStringLiteral("hi!"));
}
