// The image inspector's options body, offscreen, 240 wide:
//
// - InspectorToolSwitch: EditorVM::setCurrentTool round the tools whose panel the body
//   builds (arrow, rect, ellipse, polygon, line, pen, text, highlighter, crop), from the
//   call until the body is laid out and rendered into a pixmap; beside it
//   PlainToolSwitch, the same widget classes and counts built by a flat function without
//   model reads or connections, laid out and rendered the same way;
// - InspectorValueChange: one published strokeWidth change until the body is rendered
//   again; beside it PlainValueChange, QSlider::setValue and QLineEdit::setText on the
//   plain tree, rendered the same way.
//
// Each reports the mean per iteration and, as the counter p95_ms, the 95th percentile of
// the single iterations.

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "inspector/PresetGrids.h"
#include "inspector/view/PresetTileButton.h"
#include "inspector/view/ToolOptionsBody.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSlider>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace {

using namespace vesk;

constexpr int kWidth = 240;
constexpr std::array<ToolKind, 9> kTools{ToolKind::arrow, ToolKind::rect,   ToolKind::ellipse,
                                         ToolKind::polygon, ToolKind::line, ToolKind::pen,
                                         ToolKind::text,  ToolKind::highlighter, ToolKind::crop};

void layOutAndRender(QWidget& widget, QPixmap& target) {
    // A replaced panel goes when the event loop is back; that belongs to the switch.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    widget.adjustSize();
    widget.resize(kWidth, widget.sizeHint().height());
    if (target.size() != widget.size())
        target = QPixmap(widget.size());
    widget.render(&target);
}

void reportP95(benchmark::State& state, std::vector<double>& samples) {
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    state.counters["p95_ms"] = samples[std::min(samples.size() - 1, std::size_t(double(samples.size()) * 0.95))];
}

// The widget tree of one tool's body, built flat: header, divider, switcher, a grid of
// sixteen tiles with fixed faces (and the arrow's DIY row), no model and no connections.
struct PlainTree {
    std::unique_ptr<QWidget> root;
    QSlider* slider = nullptr;
    QLineEdit* field = nullptr;
};

PlainTree buildPlain(ToolKind tool, const std::vector<PresetCell>& cells) {
    PlainTree tree;
    tree.root = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(tree.root.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->addWidget(new QLabel);
    headerRow->addWidget(new QLabel(QStringLiteral("Tool")));
    headerRow->addStretch(1);
    column->addWidget(header);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    auto* switcher = new QWidget;
    auto* switcherRow = new QHBoxLayout(switcher);
    for (ToolKind kind : ToolOptionsBody::kShapeFamilyTools)
        switcherRow->addWidget(new detail::ShapeFamilyButton(kind), 1);
    switcher->setVisible(tool == ToolKind::rect || tool == ToolKind::ellipse || tool == ToolKind::polygon ||
                         tool == ToolKind::line);
    column->addWidget(switcher);
    auto* panel = new QWidget;
    auto* panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(0, 0, 0, 0);
    if (tool == ToolKind::crop) {
        auto* hint = new QLabel(QStringLiteral("Drag handles on image edges to crop."));
        hint->setWordWrap(true);
        panelColumn->addWidget(hint);
    } else {
        auto* grid = new PresetGridWidget;
        grid->setCells(cells);
        panelColumn->addWidget(grid);
        if (tool == ToolKind::arrow) {
            auto* diy = new QWidget;
            auto* diyGrid = new QHBoxLayout(diy);
            diyGrid->addWidget(new PresetTileButton(cells.front()));
            diy->hide();
            panelColumn->addWidget(diy);
        }
    }
    column->addWidget(panel);
    column->addWidget(new QWidget);
    column->addWidget(new QWidget);
    column->addStretch(1);
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    tree.slider = new QSlider(Qt::Horizontal);
    tree.slider->setRange(0, 58);
    tree.field = new QLineEdit;
    tree.field->setFixedWidth(54);
    rowLayout->addWidget(tree.slider, 1);
    rowLayout->addWidget(tree.field);
    column->addWidget(row);
    return tree;
}

std::unique_ptr<EditorVM> makeModel() {
    QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return std::make_unique<EditorVM>(image);
}

void InspectorToolSwitch(benchmark::State& state) {
    auto vm = makeModel();
    ToolOptionsBody body(*vm);
    QPixmap target;
    layOutAndRender(body, target);
    std::size_t next = 0;
    std::vector<double> samples;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        vm->setCurrentTool(kTools[next++ % kTools.size()]);
        layOutAndRender(body, target);
        samples.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    reportP95(state, samples);
}
BENCHMARK(InspectorToolSwitch)->Unit(benchmark::kMillisecond)->MinTime(2);

void PlainToolSwitch(benchmark::State& state) {
    auto vm = makeModel();
    std::array<std::vector<PresetCell>, kTools.size()> cells;
    for (std::size_t i = 0; i < kTools.size(); ++i)
        cells[i] = presetGridCells(*vm, kTools[i]);
    std::size_t next = 0;
    std::vector<double> samples;
    QPixmap target;
    PlainTree tree;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        const std::size_t i = next++ % kTools.size();
        tree = buildPlain(kTools[i], cells[i]);
        layOutAndRender(*tree.root, target);
        samples.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    reportP95(state, samples);
}
BENCHMARK(PlainToolSwitch)->Unit(benchmark::kMillisecond)->MinTime(2);

void InspectorValueChange(benchmark::State& state) {
    auto vm = makeModel();
    vm->setCurrentTool(ToolKind::pen);
    ToolOptionsBody body(*vm);
    QPixmap target;
    layOutAndRender(body, target);
    bool flip = false;
    std::vector<double> samples;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        vm->styles()->setStrokeWidth((flip = !flip) ? 6 : 3);
        body.render(&target);
        samples.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    reportP95(state, samples);
}
BENCHMARK(InspectorValueChange)->Unit(benchmark::kMillisecond)->MinTime(2);

void PlainValueChange(benchmark::State& state) {
    auto vm = makeModel();
    PlainTree tree = buildPlain(ToolKind::pen, presetGridCells(*vm, ToolKind::pen));
    QPixmap target;
    layOutAndRender(*tree.root, target);
    bool flip = false;
    std::vector<double> samples;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        flip = !flip;
        tree.slider->setValue(flip ? 10 : 4);
        tree.field->setText(flip ? QStringLiteral("6.0") : QStringLiteral("3.0"));
        tree.root->render(&target);
        samples.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    reportP95(state, samples);
}
BENCHMARK(PlainValueChange)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
