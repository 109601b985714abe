// The callout editor of the inspector, offscreen, beside a canvas in a 1200 x 800 window:
//
// - RotateSliderStep: one value of a Rotate slider drag on the selected callout of an
//   image of 200 layers (1600 x 1000), from QSlider::valueChanged until the canvas has
//   repainted; beside it DirectReplace, EditorVM::replaceLayer and setSelectedLayer with
//   the same copy and the same repaint;
// - AdvancedOpen: the Advanced group built with its Text, Tail and Selected Callout
//   groups open, laid out and rendered into a pixmap; beside it PlainAdvancedBuild, the
//   same widget classes and counts built flat without model reads or connections.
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
#include "inspector/rows/SelectedCalloutRows.h"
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
#include <QToolButton>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {

using namespace vesk;
using bench::timeSteps;

constexpr double kPi = 3.141592653589793;

QImage blankImage() {
    QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

std::shared_ptr<const CalloutLayer> makeCallout(QRectF rect) {
    CalloutLayer::Fields f;
    f.rect = rect;
    f.text = QStringLiteral("Look here");
    f.color = {0.22, 0.56, 0.96, 1};
    f.textColor = {1, 1, 1, 1};
    f.fontSize = 24;
    return CalloutLayer::make(f, {ShadowStyle::soft, 1});
}

struct Window {
    EditorVM vm{blankImage()};
    ToolOptionsState state;
    QWidget window;
    CanvasView* view = nullptr;
    SelectedCalloutRows* rows = nullptr;

    Window() {
        // 199 layers under the callout: rectangles and callouts spread over the image.
        LayerList layers;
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
        const auto selected = makeCallout({600, 400, 300, 140});
        layers.push_back(selected);
        vm.setLayers(layers);
        vm.setSelectedLayer(selected);
        vm.setCurrentTool(ToolKind::callout);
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
        window.show();
        QCoreApplication::processEvents();
        view->syncNow();
    }

    void repaint() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        view->syncNow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        bench::roundTrip();
    }
};

Window& window() {
    static Window* w = new Window;
    return *w;
}

void BM_RotateSliderStep(benchmark::State& state) {
    Window& w = window();
    QSlider* slider = w.rows->rotateRow()->slider();
    slider->setSliderDown(true);
    const int zero = slider->value();
    int i = 0;
    timeSteps(state, [&] {
        slider->setValue(zero + 1 + i++ % 40);
        w.repaint();
    });
    slider->setSliderDown(false);
    w.repaint();
    if (w.vm.undoStack().size() != 1)
        state.SkipWithError("the drag did not make one undo step");
    w.vm.setUndoStack({});
}
BENCHMARK(BM_RotateSliderStep)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DirectReplace(benchmark::State& state) {
    Window& w = window();
    int i = 0;
    timeSteps(state, [&] {
        const auto old = std::dynamic_pointer_cast<const CalloutLayer>(w.vm.selectedLayer());
        const auto copy = withRotation(*old, (1 + i++ % 40) * kPi / 180);
        w.vm.replaceLayer(old, copy);
        w.vm.setSelectedLayer(copy);
        w.repaint();
    });
}
BENCHMARK(BM_DirectReplace)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);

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
    w.vm.styles()->setCalloutGradient(GradientFill::defaultGradient());
    QPixmap target;
    timeSteps(state, [&] {
        CalloutAdvancedBody body(w.vm, open);
        renderOnce(body, target);
    });
}
BENCHMARK(BM_AdvancedOpen)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);

// ----- The plain tree: the same classes and counts, no model and no connections ---------

struct Plain {
    QVBoxLayout* column;
    QWidget* parent;

    QHBoxLayout* row() {
        auto* r = new QHBoxLayout;
        r->setContentsMargins(0, 0, 0, 0);
        r->setSpacing(6);
        column->addLayout(r);
        return r;
    }
    QLabel* label(QHBoxLayout* r, const char* text) {
        auto* l = new QLabel(QString::fromLatin1(text), parent);
        l->setFixedWidth(72);
        r->addWidget(l);
        return l;
    }
    void buttons(QHBoxLayout* r, int count) {
        for (int i = 0; i < count; ++i)
            r->addWidget(new QToolButton(parent));
    }
    void sliderRow(QHBoxLayout* r, const char* unit) {
        r->addWidget(new QSlider(Qt::Horizontal, parent), 1);
        auto* field = new QLineEdit(QStringLiteral("12"), parent);
        field->setFixedWidth(54);
        r->addWidget(field);
        r->addWidget(new QLabel(QString::fromUtf8(unit), parent));
    }
    void optional(const char* name, bool numeric) {
        QHBoxLayout* r = row();
        label(r, name);
        r->addWidget(new QCheckBox(parent));
        r->addWidget(new QLabel(QStringLiteral("Auto"), parent));
        if (numeric)
            sliderRow(r, "pt");
        else
            buttons(r, 3);
    }
};

void buildPlainAdvanced(QWidget& root) {
    auto* column = new QVBoxLayout(&root);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(8);
    Plain p{column, &root};
    QHBoxLayout* r = p.row();
    p.label(r, "Fill");
    p.buttons(r, 6);
    r = p.row();
    p.label(r, "Outline");
    p.buttons(r, 6);
    r = p.row();
    p.label(r, "Gradient");
    p.buttons(r, 4);
    p.sliderRow(r, "°");
    column->addWidget(new QToolButton(&root)); // Text
    r = p.row();
    p.label(r, "Style");
    p.buttons(r, 6);
    for (const char* name : {"U Style", "S Style"}) {
        r = p.row();
        p.label(r, name);
        p.buttons(r, 3);
    }
    p.optional("Tracking", true);
    p.optional("Line Height", true);
    column->addWidget(new QToolButton(&root)); // Tail
    r = p.row();
    p.label(r, "Tail");
    p.buttons(r, 3);
    r = p.row();
    p.label(r, "Anchor");
    p.buttons(r, 5);
    p.optional("Tail color", false);
    p.optional("Tail size", true);
    p.optional("Tail line", false);
    for (const char* name : {"Padding", "Opacity"}) {
        r = p.row();
        p.label(r, name);
        p.sliderRow(r, "pt");
    }
    p.optional("Corner", true);
    column->addWidget(new QToolButton(&root)); // Selected Callout
    r = p.row();
    p.label(r, "Rotate");
    p.sliderRow(r, "°");
    r = p.row();
    r->addWidget(new QPushButton(QStringLiteral("Add Tail"), &root));
    r->addWidget(new QPushButton(QStringLiteral("Remove Last Tail"), &root));
    r = p.row();
    p.label(r, "Anchor");
    p.buttons(r, 5);
}

void BM_PlainAdvancedBuild(benchmark::State& state) {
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
