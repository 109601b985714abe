/*
 * Runs CanvasChrome::draw on one input with different sinks: one paints through a QPainter, the
 * other records each element's rectangles and fingerprint. The first test checks that the painted
 * pixels lie inside the recorded rectangles at several zooms, the second that a change to the
 * gesture alters just the fingerprint of the element it touches. Both rest on a scene with many
 * kinds of chrome showing at once.
 */
#include "EditorFixtures.h"

#include "editor/ToolStyleState.h"
#include "editor/canvas/CanvasChrome.h"
#include "editor/canvas/CanvasTransform.h"
#include "layers/CalloutLayer.h"
#include "layers/CutOutLayer.h"
#include "layers/TextLayer.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

// The input points at this object's own vm and gesture, so a Scene must stay where it was built
// and outlive each draw. A later change to gesture is seen by the next draw without refilling the
// input.
struct Scene {
    EditorVM vm{filledImage(400, 300)};
    CanvasGestureState gesture;
    CanvasChromeInput input;

    explicit Scene(double zoom) {
        CalloutLayer::Fields callout;
        callout.rect = QRectF(250, 40, 100, 60);
        callout.tails = {QPointF(380, 150)};
        callout.rotation = 0.3;
        const auto bubble = CalloutLayer::make(callout);
        const auto lens = loupe({120, 220}, {60, 60}, 2, {80, -40});
        const auto blur = mosaic(QRectF(20, 20, 80, 60), MosaicStyle::gaussian, 4);
        CutOutLayer::Fields cut;
        cut.rect = QRectF(0, 250, 400, 20);
        const auto band = CutOutLayer::make(cut);
        TextLayer::Fields text;
        text.position = {40, 120};
        text.text = QStringLiteral("Note");
        text.fontSize = 20;
        const auto label = TextLayer::make(text);
        const auto tip = arrow({200, 200}, {300, 260});
        vm.setLayers({bubble, lens, blur, band, label, tip});
        vm.setSelectedLayer(bubble);
        vm.setPanelTargetArrow(tip);
        vm.setCanvasRect(QRectF(10, 5, 360, 280));
        vm.setCurrentTool(ToolKind::callout);
        gesture.pendingCalloutRect = QRectF(60, 150, 80, 50);
        gesture.pendingCalloutTip = QPointF(30, 280);
        gesture.marqueeOrigin = QPointF(150, 10);
        gesture.marqueeCurrent = QPointF(150, 90); // zero width
        gesture.textField = CanvasGestureState::TextField{QRectF(300, 230, 80, 30), QStringLiteral("typing")};
        gesture.textEditPos = QPointF(276, 206);
        input.vm = &vm;
        input.gesture = &gesture;
        input.hoveredGenericLayer = blur;
        input.zoom = zoom;
        input.devicePixelRatio = 1;
        input.drawOrigin = QPointF(24, 24);
        input.shownCanvasRect = vm.canvasRect();
        input.documentSize = QSizeF(448, 336);
    }
};

} // namespace

// Chrome is repainted where its measured elements lie, so everything it paints must lie
// inside them, at any zoom, and a changed element must be told apart.
TEST(CanvasChrome, PaintsOnlyWhereItMeasures) {
    for (double zoom : {0.1, 0.5, 1.0, 3.0}) {
        SCOPED_TRACE(zoom);
        Scene scene(zoom);
        CanvasTransform t;
        t.magnification = zoom;
        t.drawOrigin = scene.input.drawOrigin;
        const QSize size = (QSizeF(448, 336) * zoom).toSize() + QSize(2, 2);

        QImage painted(size, QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::transparent);
        {
            // The painter lives in a block of its own so that it has finished with the image
            // before the pixels are read.
            QPainter p(&painted);
            p.setRenderHint(QPainter::Antialiasing);
            p.setWorldTransform(t.imageToViewport());
            PainterChromeSink sink(p);
            CanvasChrome::draw(sink, scene.input);
        }
        // 1 / zoom is the size of one viewport pixel in image units: 10 at zoom 0.1, a third at
        // zoom 3.
        ExtentChromeSink measure(1 / zoom);
        CanvasChrome::draw(measure, scene.input);
        QRegion covered;
        // The rectangles are taken to the viewport and rounded outwards, so a pixel that an
        // antialiased edge covers only in part still counts as inside.
        for (const auto& element : measure.elements())
            for (const QRectF& r : element.rects)
                covered += t.toViewport(r).toAlignedRect();
        int outside = 0, drawn = 0;
        for (int y = 0; y < painted.height(); ++y)
            for (int x = 0; x < painted.width(); ++x)
                if (qAlpha(painted.pixel(x, y)) != 0) {
                    ++drawn;
                    outside += covered.contains(QPoint(x, y)) ? 0 : 1;
                }
        // Guards the next check, which a blank image would also pass.
        EXPECT_GT(drawn, 100);
        EXPECT_EQ(outside, 0);
        // Every step of the scene, the preview's glyphs as elements of their own ("typing"),
        // the field's four sides, each in stretches, and its eight handles.
        EXPECT_GE(measure.elements().size(), 10u + 6u + 4u + 8u);
    }
}

TEST(CanvasChrome, FingerprintsTellChangedElementsApart) {
    Scene scene(1);
    auto fingerprints = [&] {
        ExtentChromeSink measure(1);
        CanvasChrome::draw(measure, scene.input);
        std::vector<std::uint64_t> out;
        for (const auto& e : measure.elements())
            out.push_back(e.fingerprint);
        return out;
    };
    const auto before = fingerprints();
    EXPECT_EQ(fingerprints(), before); // the same state measures the same
    scene.gesture.marqueeCurrent = QPointF(151, 90);
    const auto moved = fingerprints();
    // The fingerprints are compared by index, so both lists must be equally long. The marquee goes
    // from zero width to 1 and has to keep its number of elements.
    ASSERT_EQ(moved.size(), before.size());
    int changed = 0;
    for (std::size_t i = 0; i < moved.size(); ++i)
        changed += moved[i] != before[i] ? 1 : 0;
    EXPECT_EQ(changed, 1); // only the marquee
}
