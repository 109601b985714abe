/*
 * Checks how the editor's model keeps drawing styles for its tools and hands them on to layers.
 * Initial tool sizes come from the image or the stored canvas, the current style is looked up by
 * the current tool, and recent styles are listed per tool. The later tests put a layer in the
 * list, select it, apply a style and read the undo stack: a restyled layer is a new object that
 * adds one step, while a change to the tool alone adds none.
 */
#include "EditorFixtures.h"

#include "documents/VeskDocument.h"
#include "editor/ToolStyleState.h"
#include "layers/HighlighterLayer.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

struct Sized {
    double fontSize, stepRadius, stampSize, lensSize;
    bool operator==(const Sized&) const = default;
};

// Copies the four values out, so the result stays valid after a temporary model passed in is gone.
Sized sizedOf(const EditorVM& vm) {
    const ToolStyleState& s = *vm.styles();
    return {s.fontSize(), s.stepRadius(), s.stampSize(), s.magnifyLensSize()};
}

// The rectangle, shape and corner radius are set here but not in highlighterStyle(), so a test can
// see that restyling keeps them.
std::shared_ptr<const HighlighterLayer> highlighter(CodableColor color, ShadowStyle shadow, double opacity) {
    HighlighterLayer::Fields f;
    f.rect = QRectF(10, 10, 40, 12);
    f.color = color;
    f.shape = HighlighterShape::rounded;
    f.cornerRadius = 3;
    return HighlighterLayer::make(f, {shadow, opacity});
}

ToolStyleSnapshot highlighterStyle(CodableColor color, ShadowStyle shadow, double opacity) {
    ToolStyleSnapshot s;
    s.color = color;
    // highlighter() sets no stroke width, so applying this to a layer equal in colour, shadow and
    // opacity must still count as no change.
    s.strokeWidth = 8;
    s.shadow = shadow;
    s.opacity = opacity;
    return s;
}

} // namespace

TEST(EditorToolStyles, NewModelSizesItsToolsToTheImage) {
    // The sizes grow more slowly than the image: from 100 to 1440 pixels wide the font size only
    // doubles, from 18 to 36.
    EXPECT_EQ(sizedOf(EditorVM(filledImage(100, 100))), (Sized{18, 10, 20, 60}));
    // Never drawn, so the pixels of these are never written.
    EXPECT_EQ(sizedOf(EditorVM(QImage(1440, 900, QImage::Format_ARGB32_Premultiplied))), (Sized{36, 23, 64, 140}));
    EXPECT_EQ(sizedOf(EditorVM(QImage(6000, 4000, QImage::Format_ARGB32_Premultiplied))), (Sized{120, 40, 120, 320}));
}

TEST(EditorToolStyles, LoadedProjectIsSizedByItsStoredCanvas) {
    QTemporaryDir dir;
    VeskDocument document;
    document.baseImagePNG = *VeskDocument::encodePNG(filledImage(40, 30));
    // The size equals that of the 1440 x 900 image in the test above, so the same four numbers are
    // due; the negative origin plays no part.
    document.canvasRect = QRectF(-700, -500, 1440, 900); // grown far beyond the image
    const QString file = QDir(dir.path()).filePath(QStringLiteral("grown.vesk"));
    ASSERT_TRUE(document.write(file));

    auto vm = EditorVM::load(file);
    ASSERT_TRUE(vm);
    // The first star unwraps the result of load(), the second the model it holds.
    EXPECT_EQ(sizedOf(**vm), (Sized{36, 23, 64, 140}));

    // Later changes of the canvas leave them alone.
    (*vm)->setCanvasRect(QRectF(0, 0, 40, 30));
    EXPECT_EQ(sizedOf(**vm), (Sized{36, 23, 64, 140}));
}

TEST(EditorToolStyles, CurrentStyleFollowsTheCurrentTool) {
    EditorVM vm(filledImage(50, 50));
    ToolStyleState& s = *vm.styles();
    s.setShapeLineStyle(ArrowLineStyle::dashed);
    s.setPenShadow(ShadowStyle::none);
    s.setPenOpacity(0.4);

    int changes = 0;
    // Connected after the setup, so the three setters above are not counted.
    QObject::connect(&vm, &EditorVM::changed, [&] { ++changes; });
    s.setPenOpacity(0.4); // unchanged: nothing published
    s.setPenOpacity(0.45);
    // The second real change, and back to the 0.4 that the pen checks below expect.
    s.setPenOpacity(0.4);
    EXPECT_EQ(changes, 2); // style changes reach the model's observers

    // The ellipse takes the shape line style set above, while the line tool has its own, still
    // solid.
    vm.setCurrentTool(ToolKind::ellipse);
    EXPECT_EQ(vm.currentLineStyle(), ArrowLineStyle::dashed);
    EXPECT_EQ(vm.currentToolStyle().arrowLineStyle, ArrowLineStyle::dashed);
    vm.setCurrentTool(ToolKind::line);
    EXPECT_EQ(vm.currentLineStyle(), ArrowLineStyle::solid);
    vm.setCurrentTool(ToolKind::pen);
    EXPECT_EQ(vm.currentShadowAndOpacity(), std::make_pair(ShadowStyle::none, 0.4));
    EXPECT_EQ(vm.currentToolStyle().opacity, 0.4);
}

TEST(EditorToolStyles, RecentStylesAreRecordedThroughTheModel) {
    EditorVM vm(filledImage(50, 50));
    ToolStyleState& s = *vm.styles();
    s.setStrokeWidth(13);
    vm.recordRecentStyle(ToolKind::arrow);
    s.setTextFontFamily(QStringLiteral("Serif")); // a field arrows do not use: the same style
    vm.recordRecentStyle(ToolKind::arrow);
    s.setStrokeWidth(21);
    vm.recordRecentStyle(ToolKind::arrow);
    vm.recordRecentStyle(ToolKind::step); // never recorded

    const auto& recent = s.recentStyles(ToolKind::arrow);
    // Four calls leave two arrow entries, newest first: 13, the same style again, which adds
    // nothing, then 21. Asserted because the indexing below needs both.
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[0].strokeWidth, 21);
    EXPECT_EQ(recent[1].strokeWidth, 13);
    EXPECT_TRUE(s.recentStyles(ToolKind::step).empty());
    EXPECT_TRUE(vm.undoStack().empty());
}

TEST(EditorToolStyles, ApplyingAHighlighterStyleRestylesTheSelectedHighlighterOnlyWhenItDiffers) {
    EditorVM vm(filledImage(100, 100));
    const CodableColor yellow{1, 0.9, 0, 1};
    const auto old = highlighter(yellow, ShadowStyle::none, 1.0);
    vm.setLayers({old});
    vm.setSelectedLayer(old);

    vm.applyToolStyle(highlighterStyle(yellow, ShadowStyle::none, 1.0), ToolKind::highlighter);
    EXPECT_TRUE(vm.undoStack().empty());
    // Compares pointers, so an equal copy put in its place would fail too.
    EXPECT_EQ(vm.layers().front(), old);

    vm.applyToolStyle(highlighterStyle(yellow, ShadowStyle::none, 0.5), ToolKind::highlighter);
    ASSERT_EQ(vm.undoStack().size(), 1u);
    // The cast relies on the restyled layer still being a highlighter. The reference is read
    // before the undo, which takes this layer out of the list again.
    const auto& now = static_cast<const HighlighterLayer&>(*vm.layers().front());
    // The selection has to move to the replacement, or it would name a layer that is no longer in
    // the list.
    EXPECT_EQ(vm.selectedLayer(), vm.layers().front());
    EXPECT_EQ(now.opacity(), 0.5);
    EXPECT_EQ(now.fields().rect, old->fields().rect);
    EXPECT_EQ(now.fields().shape, HighlighterShape::rounded);
    EXPECT_EQ(now.fields().cornerRadius, 3);

    // Undo brings the layer back but not the tool's style.
    vm.undo();
    EXPECT_EQ(vm.layers().front(), old);
    EXPECT_EQ(vm.styles()->highlighterOpacity(), 0.5);
}

TEST(EditorToolStyles, ApplyingAHighlighterStyleLeavesOtherSelectionsAlone) {
    EditorVM vm(filledImage(100, 100));
    const auto loose = highlighter({0, 1, 0, 1}, ShadowStyle::none, 1.0); // selected but not in the list
    vm.setLayers({box({0, 0, 10, 10})});
    vm.setSelectedLayer(loose);
    // This style differs from the loose layer in colour, shadow and opacity, so an empty undo
    // stack shows that its absence from the list is what counts.
    vm.applyToolStyle(highlighterStyle({1, 0, 0, 1}, ShadowStyle::soft, 0.3), ToolKind::highlighter);
    vm.setSelectedLayer(vm.layers().front());
    vm.applyToolStyle(highlighterStyle({1, 0, 0, 1}, ShadowStyle::soft, 0.3), ToolKind::highlighter);
    EXPECT_TRUE(vm.undoStack().empty());
    EXPECT_EQ(vm.styles()->highlighterShadow(), ShadowStyle::soft);
}

TEST(EditorToolStyles, ApplyingAMosaicStyleRestylesTheSelectedMosaicAndKeepsItsCorner) {
    EditorVM vm(filledImage(100, 100));
    ToolStyleSnapshot gaussian;
    gaussian.mosaicStyle = MosaicStyle::gaussian;
    gaussian.blurRadius = 17;
    // The same shape as the layer below, whose corner radius of 6 is not set in this style and so
    // has to survive.
    gaussian.mosaicShape = MosaicShape::roundedRect;

    // Nothing selected: only the tool changes.
    vm.applyToolStyle(gaussian, ToolKind::mosaic);
    EXPECT_EQ(vm.styles()->mosaicStyle(), MosaicStyle::gaussian);
    EXPECT_EQ(vm.styles()->blurRadius(), 17);
    EXPECT_TRUE(vm.undoStack().empty());

    MosaicLayer::Fields f;
    f.rect = QRectF(10, 10, 30, 30);
    f.style = MosaicStyle::pixelate;
    f.intensity = 9;
    f.shape = MosaicShape::roundedRect;
    f.cornerRadius = 6;
    const auto selected = MosaicLayer::make(f);
    vm.setLayers({selected});
    vm.setSelectedLayer(selected);
    vm.applyToolStyle(gaussian, ToolKind::mosaic);
    // Style and amount change together in one step; the tool's blur radius of 17 becomes the
    // layer's intensity.
    ASSERT_EQ(vm.undoStack().size(), 1u);
    const auto& now = static_cast<const MosaicLayer&>(*vm.selectedLayer()).fields();
    EXPECT_EQ(now.style, MosaicStyle::gaussian);
    EXPECT_EQ(now.intensity, 17);
    EXPECT_EQ(now.cornerRadius, 6);

    vm.applyToolStyle(gaussian, ToolKind::mosaic); // the same again: no step
    EXPECT_EQ(vm.undoStack().size(), 1u);
}

TEST(EditorToolStyles, AStyleChangeWithoutAnAmountTakesTheToolsAmount) {
    EditorVM vm(filledImage(100, 100));
    vm.styles()->setBlurRadius(23);
    const auto selected = mosaic({10, 10, 20, 20}, MosaicStyle::pixelate, 8);
    vm.setLayers({selected});
    vm.setSelectedLayer(selected);
    // Only the style is named. The 8 was an amount for pixelating, so the blur takes the tool's
    // radius of 23 instead of keeping it.
    vm.updateSelectedMosaic({.style = MosaicStyle::gaussian});
    EXPECT_EQ(static_cast<const MosaicLayer&>(*vm.selectedLayer()).fields().intensity, 23);
}
