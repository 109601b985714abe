// The callout editor of the inspector, offscreen, beside a canvas in a 1200 x 800 window:
//
// - RotateSliderStep: one value of a Rotate slider drag on the selected callout of an
//   image of 200 layers (1600 x 1000), from QSlider::valueChanged until the canvas has
//   repainted; beside it DirectReplace, EditorVM::replaceLayer and setSelectedLayer with
//   the same copy and the same repaint;
// - AdvancedOpen: the Advanced group built with its Text, Tail and Selected Callout
//   groups open, laid out and rendered into a pixmap; beside it PlainAdvancedBuild, the
//   same widget classes in the same rows bound to constants (no model read, no
//   connection), laid out and rendered the same way.
//
// Each reports the mean per step and the counters median_ms and p95_ms.

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "editor/canvas/CanvasScrollArea.h"
#include "editor/canvas/CanvasView.h"
#include "inspector/CalloutCopies.h"
#include "inspector/ToolOptionsState.h"
#include "inspector/rows/CalloutAdvancedBody.h"
#include "inspector/rows/NumericSliderRow.h"
#include "inspector/rows/ColorControls.h"
#include "inspector/rows/DisclosureGroup.h"
#include "inspector/rows/LineStylePickers.h"
#include "inspector/rows/OptionalNumericRow.h"
#include "inspector/rows/SelectedCalloutRows.h"
#include "inspector/rows/StyleToggleRow.h"
#include "ui/ControlSize.h"
#include "ui/EyedropperButton.h"
#include "ui/SegmentedPicker.h"
#include "layers/RectLayer.h"
#include "support/StepTimes.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {

using namespace vesk;
using bench::timeSteps;

constexpr double kPi = 3.141592653589793;

// The fill is needed because QImage allocates its pixels uninitialised.
QImage blankImage() {
    QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// Each callout gets the same text, colours and shadow, so callouts differ only in their rect. The
// layer comes back as a pointer to const: a change means building a copy and swapping it in, as
// BM_DirectReplace does.
std::shared_ptr<const CalloutLayer> makeCallout(QRectF rect) {
    CalloutLayer::Fields f;
    f.rect = rect;
    f.text = QStringLiteral("Look here");
    f.color = {0.22, 0.56, 0.96, 1};
    f.textColor = {1, 1, 1, 1};
    f.fontSize = 24;
    return CalloutLayer::make(f, {ShadowStyle::soft, 1});
}

// The model and the options state are declared before the window, so they are constructed first
// and would be destroyed after it. Keep that order, since the child widgets are built on both of
// them.
struct Window {
    EditorVM vm{blankImage()};
    ToolOptionsState state;
    QWidget window;
    CanvasView* view = nullptr;
    SelectedCalloutRows* rows = nullptr;

    Window() {
        // 199 layers under the callout: rectangles and callouts spread over the image.
        LayerList layers;
        // The grid has 20 columns, 75 apart, and rows 90 apart. The last index, 198, lands in
        // column 18 of row 9, at (1390, 850), so every rect stays inside the 1600 x 1000 image.
        // Each fourth layer is a callout, which makes 50 callouts and 149 rectangles.
        for (int i = 0; i < 199; ++i) {
            const QRectF rect(40 + (i % 20) * 75, 40 + (i / 20) * 90, 60, 50);
            if (i % 4 == 0) {
                layers.push_back(makeCallout(rect));
                continue;
            }
            RectLayer::Fields f;
            f.rect = rect;
            f.color = {0.93, 0.27, 0.27, 1};
            f.strokeWidth = 3;
            layers.push_back(RectLayer::make(f, {ShadowStyle::soft, 1}));
        }
        // The same pointer goes into the list and into the selection, so the selected layer is the
        // very object the list holds. It is pushed last, as layer 200.
        const auto selected = makeCallout({600, 400, 300, 140});
        layers.push_back(selected);
        vm.setLayers(layers);
        vm.setSelectedLayer(selected);
        vm.setCurrentTool(ToolKind::callout);
        // Set before SelectedCalloutRows is built on this state, so the rows find the group
        // expanded from the start.
        state.calloutAdvancedSelectedExpanded = true;

        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* area = new CanvasScrollArea(&window);
        view = new CanvasView(vm);
        area->setCanvas(view);
        layout->addWidget(area, 1);
        rows = new SelectedCalloutRows(vm, state, &window);
        rows->setFixedWidth(300);
        layout->addWidget(rows);
        window.resize(1200, 800);
        // Showing the window, draining the events and syncing once here keeps the first layout and
        // paint out of the measured steps.
        window.show();
        QCoreApplication::processEvents();
        view->syncNow();
    }

    // Delivers only the events a step needs, in order: queued slot calls first, so that their
    // model changes are in place, then the canvas sync, then the update requests that make widgets
    // paint. The null receiver means the events of all objects; other event types stay in the
    // queue.
    void repaint() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        view->syncNow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
};

// Built on first use and shared by the benchmarks of this file, so what one leaves in the model,
// such as a rotation or the gradient, is there for the next. The object is deliberately never
// deleted, which also keeps its widgets from being destroyed during static destruction, after
// QApplication has gone.
Window& window() {
    static Window* w = new Window;
    return *w;
}

void BM_RotateSliderStep(benchmark::State& state) {
    Window& w = window();
    QSlider* slider = w.rows->rotateRow()->slider();
    // Holding the slider down makes all the steps one drag, which the undo check after the release
    // relies on.
    slider->setSliderDown(true);
    // The base is read from the slider, not taken as 0, because an earlier run may have left the
    // callout turned.
    const int zero = slider->value();
    const std::uint64_t frames = w.view->frameCount();
    int i = 0;
    timeSteps(state, [&] {
        // The values run from zero + 1 to zero + 40 and then wrap: i = 39 gives zero + 40 and i =
        // 40 gives zero + 1. Neighbouring steps always ask for different values, which matters
        // because QSlider emits valueChanged only when its value really changes.
        slider->setValue(zero + 1 + i++ % 40);
        w.repaint();
    });
    // Taken before the release below, whose repaint could add a frame that belongs to no step. 300
    // frames over 300 iterations give 1.
    state.counters["canvas_paints_per_step"] = double(w.view->frameCount() - frames) / double(state.iterations());
    slider->setSliderDown(false);
    w.repaint();
    // The whole stack is counted, so the check holds only if the stack was empty when the run
    // began. It is emptied below even after a failed check, to leave that condition for a
    // following run.
    if (w.vm.undoStack().size() != 1)
        state.SkipWithError("the drag did not make one undo step");
    w.vm.setUndoStack({});
}
// With 300 iterations the slider makes seven full sweeps of 40 values and 20 steps of an eighth.
BENCHMARK(BM_RotateSliderStep)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DirectReplace(benchmark::State& state) {
    Window& w = window();
    const std::uint64_t frames = w.view->frameCount();
    int i = 0;
    timeSteps(state, [&] {
        // Read anew in each step, because the step before replaced the layer. The selection must
        // still be a callout here: the cast gives null for another layer type.
        const auto old = std::dynamic_pointer_cast<const CalloutLayer>(w.vm.selectedLayer());
        // The angle is passed in radians and covers the same 40-step cycle as the slider: the
        // first step is 1 degree, about 0.01745, and the fortieth is 40 degrees, about 0.698.
        const auto copy = withRotation(*old, (1 + i++ % 40) * kPi / 180);
        w.vm.replaceLayer(old, copy);
        // The copy is a new object, so the selection has to follow it; otherwise the next step
        // would start from a layer that is no longer in the list.
        w.vm.setSelectedLayer(copy);
        w.repaint();
    });
    state.counters["canvas_paints_per_step"] = double(w.view->frameCount() - frames) / double(state.iterations());
}
BENCHMARK(BM_DirectReplace)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);

// Gives the widget its width of 300 and the height it asks for, then delivers the posted layout
// requests so that the render sees the final geometry. The pixmap is kept by the caller and
// reallocated only when the size changes, so normally just the first step pays for it.
void renderOnce(QWidget& widget, QPixmap& target) {
    widget.resize(300, widget.sizeHint().height());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (target.size() != widget.size())
        target = QPixmap(widget.size());
    widget.render(&target);
}

void BM_AdvancedOpen(benchmark::State& state) {
    Window& w = window();
    ToolOptionsState open;
    open.calloutAdvancedTextExpanded = open.calloutAdvancedTailExpanded = true;
    open.calloutAdvancedSelectedExpanded = true;
    // Gives the model a gradient for the body to read, as the plain tree has a gradient row too.
    // It is set on the shared window's styles and stays there after the run.
    w.vm.styles()->setCalloutGradient(GradientFill::defaultGradient());
    QPixmap target;
    timeSteps(state, [&] {
        // The body lives for one step only, so its teardown falls inside the step, as that of the
        // plain root does.
        CalloutAdvancedBody body(w.vm, open);
        renderOnce(body, target);
    });
}
BENCHMARK(BM_AdvancedOpen)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);

// ----- The plain tree: the same widget classes in the same rows, bound to constants, so
// nothing reads the model and nothing listens to it --------------------------------------

template <typename T> StyleBinding<T> constant(T value) {
    // The getter returns the captured copy, the setter drops what it is given, and the third
    // member stays empty.
    return {[value] { return value; }, [](const T&) {}, {}};
}

// Builds rows for one column. Each group's content needs its own instance, so that its widgets get
// that content as parent. The methods label, colors and group insert what they make; slider,
// optional and segments only return it, and the caller must add it to a layout.
struct Plain {
    QVBoxLayout* column;
    QWidget* parent;

    QHBoxLayout* row(QVBoxLayout* into = nullptr) {
        auto* r = new QHBoxLayout;
        r->setContentsMargins(0, 0, 0, 0);
        r->setSpacing(6);
        (into ? into : column)->addLayout(r);
        return r;
    }
    void label(QHBoxLayout* r, const char* text) {
        auto* l = new QLabel(QString::fromLatin1(text), parent);
        l->setFixedWidth(72);
        r->addWidget(l);
    }
    NumericSliderRow* slider(const char* name, const char* unit, double upper) {
        // The unit is decoded as UTF-8 because the degree sign takes two bytes there; the names
        // are plain ASCII.
        return new NumericSliderRow({QString::fromLatin1(name), 72, 0, upper, 1, 1, 0, QString::fromUtf8(unit), {}, true},
                                    [] { return 8.0; }, [](double) {}, parent);
    }
    OptionalNumericRow* optional(const char* name, OptionalNumericRow::Layout layout) {
        return new OptionalNumericRow({QString::fromLatin1(name), 72, 0, 40, 1, 1, 0, QStringLiteral("pt"), {}, true},
                                      {[] { return std::optional<double>(); }, [](std::optional<double>) {},
                                       [] { return 12.0; }, 0},
                                      layout, QStringLiteral("help"), parent);
    }
    SegmentedPicker* segments(int count) {
        auto* picker = new SegmentedPicker(parent);
        picker->setControlSize(ControlSize::small);
        std::vector<SegmentedPicker::Item> items;
        for (int i = 0; i < count; ++i)
            items.push_back(SegmentedPicker::item(i, SegmentedPicker::Label::text(QStringLiteral("Segment"))));
        picker->setItems(std::move(items));
        return picker;
    }
    // With zero swatches only the well and the eyedropper are added, so the gradient row calls
    // this twice to get a pair of each.
    void colors(QHBoxLayout* r, int swatches) {
        for (int i = 0; i < swatches; ++i)
            r->addWidget(new SwatchButton({0.2, 0.4, 0.8, 1}, SwatchButton::Face::color, parent));
        r->addWidget(new ColorWell([] { return CodableColor{0.2, 0.4, 0.8, 1}; }, [](const CodableColor&) {},
                                   [] { return false; }, 32, parent));
        r->addWidget(eyedropperButton({[] { return SRGBColor{0, 0, 0, 1}; }, [](const SRGBColor&) {}}, false, parent));
    }
    QWidget* group(const char* title, QWidget* content) {
        auto* g = new DisclosureGroup(QString::fromLatin1(title), [] { return true; }, [](bool) {}, content, parent);
        column->addWidget(g);
        return g;
    }
};

// Mirrors the rows of CalloutAdvancedBody by hand. When a row is added or removed there, change it
// here too, or the two timings no longer compare the same amount of widget work.
void buildPlainAdvanced(QWidget& root) {
    auto* column = new QVBoxLayout(&root);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(8);
    Plain p{column, &root};
    QHBoxLayout* r = p.row();
    p.label(r, "Fill");
    p.colors(r, 4);
    r = p.row();
    p.label(r, "Outline");
    p.colors(r, 4);
    r = p.row();
    p.label(r, "Gradient");
    p.colors(r, 0);
    p.colors(r, 0);
    r->addWidget(p.slider("", "°", 360));

    auto* text = new QWidget;
    auto* textColumn = new QVBoxLayout(text);
    textColumn->addWidget(new StyleToggleRow(constant(false), constant(false), constant(false),
                                             constant(TextAlign::center), text));
    textColumn->addWidget(new LineStylePicker(QStringLiteral("U Style"), constant(std::optional<TextLineStyle>()), text));
    textColumn->addWidget(new LineStylePicker(QStringLiteral("S Style"), constant(std::optional<TextLineStyle>()), text));
    Plain inText{textColumn, text};
    textColumn->addWidget(inText.optional("Tracking", OptionalNumericRow::Layout::panel));
    textColumn->addWidget(inText.optional("Line Height", OptionalNumericRow::Layout::panel));
    p.group("Text", text);

    auto* tail = new QWidget;
    auto* tailColumn = new QVBoxLayout(tail);
    Plain inTail{tailColumn, tail};
    r = inTail.row();
    inTail.label(r, "Tail");
    for (int i = 0; i < 3; ++i)
        r->addWidget(new TailStyleSegment(CalloutTailStyle(i), [] { return false; }, tail));
    r = inTail.row();
    inTail.label(r, "Anchor");
    r->addWidget(inTail.segments(5));
    r = inTail.row();
    inTail.label(r, "Tail color");
    r->addWidget(new QCheckBox(tail));
    r->addWidget(new QLabel(QStringLiteral("Body"), tail));
    inTail.colors(r, 0);
    tailColumn->addWidget(inTail.optional("Tail size", OptionalNumericRow::Layout::inlineRow));
    r = inTail.row();
    inTail.label(r, "Tail line");
    r->addWidget(new QCheckBox(tail));
    r->addWidget(new QLabel(QStringLiteral("Follow body"), tail));
    r->addWidget(inTail.segments(3));
    p.group("Tail", tail);

    // These three rows belong to the outer column, between two groups, so they are made with p and
    // not with inTail.
    column->addWidget(p.slider("Padding", "pt", 24));
    column->addWidget(p.slider("Opacity", "%", 100));
    column->addWidget(p.optional("Corner", OptionalNumericRow::Layout::inlineRow));

    auto* selected = new QWidget;
    auto* selectedColumn = new QVBoxLayout(selected);
    Plain inSelected{selectedColumn, selected};
    selectedColumn->addWidget(inSelected.slider("Rotate", "°", 360));
    r = inSelected.row();
    r->addWidget(new QPushButton(QStringLiteral("Add Tail"), selected));
    r->addWidget(new QPushButton(QStringLiteral("Remove Last Tail"), selected));
    r = inSelected.row();
    inSelected.label(r, "Anchor");
    r->addWidget(inSelected.segments(5));
    p.group("Selected Callout", selected);
}

void BM_PlainAdvancedBuild(benchmark::State& state) {
    // The result is not used: the call makes sure the shared window exists before timing starts,
    // so this run has the same live window beside it as BM_AdvancedOpen, even when it is run
    // alone.
    window();
    QPixmap target;
    timeSteps(state, [&] {
        QWidget root;
        buildPlainAdvanced(root);
        renderOnce(root, target);
    });
}
BENCHMARK(BM_PlainAdvancedBuild)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
