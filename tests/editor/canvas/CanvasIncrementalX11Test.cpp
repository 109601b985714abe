// Partial painting must give exactly the pixels of a full repaint: each edit sequence is
// applied to a canvas on screen, step by step (each step painting only its damage), and
// the result is compared with a fresh canvas of the same document painted whole.
#include "CanvasDocuments.h"
#include "CanvasWindow.h"

#include "editor/PaintExtent.h"
#include "layers/SpotlightLayer.h"

#include <QScrollBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace vesk;
using namespace vesk::test;

namespace {

// Magnification 1 keeps image and view units equal; the fitted one usually isn't a whole number,
// so damage edges can fall between pixels.
enum class Zoom { actual, fit };

// One edit, repeated with a rising step number. It changes the model and the document's own layer
// handles together, since later steps and the painted-area check read those handles.
struct Sequence {
    const char* name;
    std::function<void(EditorVM&, BusyDocument&, int step)> step;
    int steps;
    // The layers whose old and new extents a step may repaint (for the painted-area
    // check; none: not checked).
    std::function<std::vector<LayerPtr>(const BusyDocument&)> reach;
};

void replace(EditorVM& vm, LayerPtr& layer, LayerPtr by) {
    // The model is given the old handle to find the layer, so the handle may be changed only
    // afterwards. If it stayed as it was, the next step would name a layer that is no longer in
    // the list.
    vm.replaceLayer(layer, by);
    layer = std::move(by);
}

const std::vector<Sequence>& sequences() {
    // The parameterised tests pick entries by position from a fixed range of 0 to 5, so an added
    // sequence doesn't run until that range is widened.
    static const std::vector<Sequence> all = {
        {"top arrow", [](EditorVM& vm, BusyDocument& d, int) { replace(vm, d.topArrow, d.topArrow->offsetBy(9, -4)); }, 5,
         [](const BusyDocument& d) { return std::vector<LayerPtr>{d.topArrow}; }},
        {"box under a blur",
         [](EditorVM& vm, BusyDocument& d, int) { replace(vm, d.boxUnderBlur, d.boxUnderBlur->offsetBy(12, 6)); }, 4,
         [](const BusyDocument& d) { return std::vector<LayerPtr>{d.boxUnderBlur, d.blur}; }},
        {"box in a loupe's source",
         [](EditorVM& vm, BusyDocument& d, int) { replace(vm, d.boxInLoupeSource, d.boxInLoupeSource->offsetBy(5, 5)); },
         3, nullptr},
        {"spotlight resized",
         [](EditorVM& vm, BusyDocument& d, int) {
             auto f = static_cast<const SpotlightLayer&>(*d.spotlight).fields();
             // Each step adds 40 to the width and 20 to the height around the same centre, so
             // after three steps the spotlight is 120 wider and 60 higher.
             f.rect.adjust(-20, -10, 20, 10);
             replace(vm, d.spotlight, SpotlightLayer::make(f));
         },
         3, nullptr},
        {"layer deleted", [](EditorVM& vm, BusyDocument& d, int) { vm.deleteLayer(d.ellipse); }, 1, nullptr},
        {"undo and redo",
         [](EditorVM& vm, BusyDocument& d, int step) {
             // Step 0 makes the edit and records the snapshot taken before it. Steps 1, 2 and 3
             // then undo, redo and undo, so the sequence ends with the box back in its first
             // place.
             if (step == 0) {
                 const auto before = vm.makeSnapshot();
                 replace(vm, d.boxUnderBlur, d.boxUnderBlur->offsetBy(40, 30));
                 vm.pushUndo(before);
             } else if (step % 2 == 1) {
                 vm.undo();
             } else {
                 vm.redo();
             }
         },
         4, nullptr},
    };
    return all;
}

// The magnification that fits the document into the visible area, as the container
// fits a new capture.
double fitFor(CanvasWindow& w) {
    const QSizeF v = w.area().size(), c = w.view().documentSize();
    // Capped at 1 so that a small document isn't enlarged, with 5 percent left as a margin. A
    // document twice the size of the area in both directions gets 0.95 * 0.5 = 0.475.
    return std::min(1.0, 0.95 * std::min(v.width() / c.width(), v.height() / c.height()));
}

void applyZoom(CanvasWindow& window, Zoom zoom) {
    if (zoom == Zoom::fit)
        window.area().setMagnification(fitFor(window), QPointF(0, 0));
    else
        window.area().setMagnification(1, QPointF(0, 0));
    // The repaint caused by the zoom must be over before a test reads the painted area, or it
    // would be counted as part of the first step.
    window.settle();
}

class Incremental : public testing::TestWithParam<std::tuple<int, Zoom>> {};

} // namespace

TEST_P(Incremental, PartialPaintingEqualsAFullRepaint) {
    const Sequence& sequence = sequences()[std::size_t(std::get<0>(GetParam()))];
    const Zoom zoom = std::get<1>(GetParam());
    SCOPED_TRACE(sequence.name);
    BusyDocument doc = busyDocument();
    EditorVM vm(doc.base);
    vm.setLayers(doc.layers());

    QImage partial;
    {
        // Lives in its own block so that this window is gone before the comparison window opens;
        // the model outlives both and carries the edited document over.
        CanvasWindow window(vm, QSize(960, 650));
        window.show();
        applyZoom(window, zoom);
        for (int step = 0; step < sequence.steps; ++step) {
            // The layers as they are before the step; it replaces the handles, and the places the
            // old layers covered need repainting too.
            std::vector<LayerPtr> before = sequence.reach ? sequence.reach(doc) : std::vector<LayerPtr>{};
            const qint64 painted = window.view().paintedArea();
            sequence.step(vm, doc, step);
            // Lets each step paint by itself. Without it several steps could merge into one
            // repaint, and errors between them would stay hidden.
            window.settle();
            if (!sequence.reach)
                continue;
            // The repaint stays within the damaged rectangle: a silent full repaint fails.
            for (const LayerPtr& layer : sequence.reach(doc))
                before.push_back(layer);
            QRectF damaged;
            for (const LayerPtr& layer : before)
                damaged |= paintExtent(*layer, QSizeF(doc.base.size()));
            const CanvasTransform t = window.view().transform();
            // Room for rounding and smoothing at the edges, 6 view pixels at magnification 1.
            const double pad = 2 * t.magnification + 4;
            // Cut to the visible part, because damage outside the viewport must not raise the
            // allowance.
            const QRectF shown = t.toViewport(damaged).adjusted(-pad, -pad, pad, pad) & QRectF(window.view().rect());
            EXPECT_GT(window.view().paintedArea(), painted) << "step " << step;
            EXPECT_LE(double(window.view().paintedArea() - painted), shown.width() * shown.height()) << "step " << step;
            // The bound above grows with the damage, so a second, fixed one of half the view
            // catches a repaint that is too large even when the extents are.
            EXPECT_LT(double(window.view().paintedArea() - painted), 0.5 * window.view().width() * window.view().height());
        }
        partial = window.grab();
    }
    // The same model, window size and zoom, so the only difference left is how the pixels came to
    // be painted.
    CanvasWindow fresh(vm, QSize(960, 650));
    fresh.show();
    applyZoom(fresh, zoom);
    const QImage full = fresh.grab();
    QString where;
    EXPECT_TRUE(samePixels(partial, full, &where)) << where.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Canvas, Incremental,
                         testing::Combine(testing::Range(0, 6), testing::Values(Zoom::actual, Zoom::fit)),
                         [](const testing::TestParamInfo<std::tuple<int, Zoom>>& info) {
                             std::string name = sequences()[std::size_t(std::get<0>(info.param))].name;
                             // Test names may hold only letters, digits and underscores, so "box
                             // in a loupe's source" becomes box_in_a_loupe_s_source.
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name + (std::get<1>(info.param) == Zoom::fit ? "_at_fit" : "_at_zoom_1");
                         });

// Scrolling moves the pixels on screen and paints the uncovered strip; the result must
// be what a canvas shown at that scroll position paints whole.
TEST(Incremental, ScrollingEqualsAFullRepaint) {
    BusyDocument doc = busyDocument();
    EditorVM vm(doc.base);
    vm.setLayers(doc.layers());
    QImage scrolled;
    QPoint values;
    {
        CanvasWindow window(vm, QSize(700, 500));
        window.show();
        // Large, small and backward steps, so that strips of different widths are uncovered on
        // opposite sides. The horizontal bar moves by half, rounded toward zero: 100, 18, -45 and
        // 1.
        for (int step : {200, 37, -91, 3}) {
            window.area().verticalScrollBar()->setValue(window.area().verticalScrollBar()->value() + step);
            window.area().horizontalScrollBar()->setValue(window.area().horizontalScrollBar()->value() + step / 2);
            window.settle();
        }
        // Read back and not added up, because a scroll bar limits its value to its range.
        values = QPoint(window.area().horizontalScrollBar()->value(), window.area().verticalScrollBar()->value());
        scrolled = window.grab();
    }
    CanvasWindow fresh(vm, QSize(700, 500));
    fresh.show();
    fresh.area().horizontalScrollBar()->setValue(values.x());
    fresh.area().verticalScrollBar()->setValue(values.y());
    // The fresh window also reaches its position by scrolling, so a repaint of the whole view is
    // requested to keep moved pixels out of the reference.
    fresh.view().update();
    QString where;
    EXPECT_TRUE(samePixels(scrolled, fresh.grab(), &where)) << where.toStdString();
}
