// The options body switched to each image tool, panel and style section together,
// offscreen, 240 wide:
//
// - EveryToolSwitch/<tool>: EditorVM::setCurrentTool from the arrow tool to <tool>, until
//   every posted event is delivered and the body is laid out and rendered. The mosaic
//   tool's panel shows its two DIY tiles; the callout tool's section is the largest.
// - PlainRebuild/<tool>: the same widget tree built again from a blueprint taken of the
//   body once (the same Qt widget classes, tiles with the same faces, the same layouts,
//   spacings, texts, faces of labels and buttons, word wrapping, menu items and
//   visibility), with no model reads, bindings or
//   connections; our other custom-painted controls (swatches, wells, eyedroppers, stamp
//   and eraser tiles…) are stood in for by plain labels of their size showing a picture
//   of them taken once, so the same pixels are drawn without their painting code. As the
//   switch tears down the arrow tool's panel and section (the pen tool's before the
//   arrow), each iteration first builds the plain tree of that tool, outside the measured
//   time, and the measured time tears it down, builds the tool's tree, lays it out and
//   renders it the same way.
//
// Each reports the mean per iteration and, as the counter p95_ms, the 95th percentile.

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "inspector/ToolOptionsState.h"
#include "inspector/view/PresetTileButton.h"
#include "inspector/view/ToolOptionsBody.h"
#include "ui/SegmentedPicker.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace vesk;

constexpr int kBodyWidth = 240;

void deliverLayOutRender(QWidget& widget, QPixmap& target) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    widget.adjustSize();
    widget.resize(kBodyWidth, widget.sizeHint().height());
    if (target.size() != widget.size())
        target = QPixmap(widget.size());
    widget.render(&target);
    QCoreApplication::sendPostedEvents();
}

void p95(benchmark::State& state, std::vector<double>& samples) {
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    state.counters["p95_ms"] = samples[std::min(samples.size() - 1, std::size_t(double(samples.size()) * 0.95))];
}

const std::vector<ToolKind>& imageTools() {
    static const std::vector<ToolKind> tools = [] {
        std::vector<ToolKind> all;
        for (ToolKind tool : ToolKinds::allCases())
            if (tool != ToolKind::chapter) // a video tool; the image body shows nothing for it
                all.push_back(tool);
        return all;
    }();
    return tools;
}

std::unique_ptr<EditorVM> model() {
    QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return std::make_unique<EditorVM>(image);
}

// The user's own mosaic amounts, so that the mosaic panel shows both DIY tiles.
void holdDIY(ToolOptionsBody& body) {
    body.state().setMosaicDIYBlockSize(10);
    body.state().setMosaicDIYBlurRadius(30);
}

// ----- Blueprint of a widget tree ------------------------------------------------------

struct Node {
    enum class Kind { widget, label, slider, field, combo, push, tool, check, progress, frame, tile, picker };
    Kind kind = Kind::widget;
    QString text;
    QSize size;
    bool hidden = false;
    std::optional<PresetCell> cell;
    std::vector<SegmentedPicker::Item> items;
    QStringList entries; // a combo box's items
    QPixmap pixmap;      // a label's picture
    bool wordWrap = false; // a label's
    std::optional<QFont> font; // a label's or button's own face
    enum class Layout { none, vbox, hbox, grid } layout = Layout::none;
    int spacing = 0;
    std::vector<Node> children;
};

Node::Kind kindOf(QWidget* w) {
    if (qobject_cast<PresetTileButton*>(w)) return Node::Kind::tile;
    if (qobject_cast<SegmentedPicker*>(w)) return Node::Kind::picker;
    if (qobject_cast<QLabel*>(w)) return Node::Kind::label;
    if (qobject_cast<QSlider*>(w)) return Node::Kind::slider;
    if (qobject_cast<QLineEdit*>(w)) return Node::Kind::field;
    if (qobject_cast<QComboBox*>(w)) return Node::Kind::combo;
    if (qobject_cast<QPushButton*>(w)) return Node::Kind::push;
    if (qobject_cast<QCheckBox*>(w)) return Node::Kind::check;
    if (qobject_cast<QToolButton*>(w)) return Node::Kind::tool;
    if (qobject_cast<QProgressBar*>(w)) return Node::Kind::progress;
    if (qobject_cast<QFrame*>(w) && !qobject_cast<QAbstractButton*>(w)) return Node::Kind::frame;
    return Node::Kind::widget;
}

Node blueprint(QWidget* w) {
    Node node;
    node.kind = kindOf(w);
    node.size = w->sizeHint();
    node.hidden = w->isHidden();
    if (auto* label = qobject_cast<QLabel*>(w)) {
        node.text = label->text();
        node.pixmap = label->pixmap();
        node.wordWrap = label->wordWrap();
    }
    if ((qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)) && w->testAttribute(Qt::WA_SetFont))
        node.font = w->font();
    // One of our own painted controls: its picture, drawn by the stand-in.
    if (node.kind == Node::Kind::widget && !w->layout() && !w->isHidden() &&
        QByteArray(w->metaObject()->className()).startsWith("vesk::"))
        node.pixmap = w->grab();
    if (auto* combo = qobject_cast<QComboBox*>(w))
        for (int i = 0; i < combo->count(); ++i)
            node.entries << combo->itemText(i);
    if (auto* button = qobject_cast<QAbstractButton*>(w)) node.text = button->text();
    if (auto* tile = qobject_cast<PresetTileButton*>(w)) node.cell = tile->cell();
    if (auto* picker = qobject_cast<SegmentedPicker*>(w)) node.items = picker->items();
    if (node.kind == Node::Kind::tile || node.kind == Node::Kind::picker)
        return node; // their insides are their own
    if (QLayout* layout = w->layout()) {
        node.spacing = layout->spacing();
        node.layout = qobject_cast<QGridLayout*>(layout)                   ? Node::Layout::grid
                      : qobject_cast<QBoxLayout*>(layout) &&
                                static_cast<QBoxLayout*>(layout)->direction() == QBoxLayout::LeftToRight
                          ? Node::Layout::hbox
                          : Node::Layout::vbox;
    }
    for (QObject* child : w->children())
        if (auto* cw = qobject_cast<QWidget*>(child); cw && !cw->isWindow())
            node.children.push_back(blueprint(cw));
    return node;
}

QWidget* build(const Node& node, QWidget* parent) {
    QWidget* w = nullptr;
    switch (node.kind) {
    case Node::Kind::label: {
        auto* label = new QLabel(node.text, parent);
        if (!node.pixmap.isNull())
            label->setPixmap(node.pixmap);
        label->setWordWrap(node.wordWrap);
        w = label;
        break;
    }
    case Node::Kind::slider: w = new QSlider(Qt::Horizontal, parent); break;
    case Node::Kind::field: w = new QLineEdit(node.text, parent); break;
    case Node::Kind::combo: {
        auto* combo = new QComboBox(parent);
        combo->addItems(node.entries);
        w = combo;
        break;
    }
    case Node::Kind::push: w = new QPushButton(node.text, parent); break;
    case Node::Kind::tool: w = new QToolButton(parent); break;
    case Node::Kind::check: w = new QCheckBox(parent); break;
    case Node::Kind::progress: w = new QProgressBar(parent); break;
    case Node::Kind::frame: {
        auto* frame = new QFrame(parent);
        frame->setFrameShape(QFrame::HLine);
        w = frame;
        break;
    }
    case Node::Kind::tile: w = new PresetTileButton(*node.cell, parent); break;
    case Node::Kind::picker: {
        auto* picker = new SegmentedPicker(parent);
        picker->setItems(node.items);
        w = picker;
        break;
    }
    case Node::Kind::widget:
        if (!node.pixmap.isNull()) {
            auto* picture = new QLabel(parent);
            picture->setPixmap(node.pixmap);
            w = picture;
        } else {
            w = new QWidget(parent);
        }
        if (node.layout == Node::Layout::none)
            w->setMinimumSize(node.size.expandedTo(QSize(0, 0)));
        break;
    }
    QLayout* layout = nullptr;
    if (node.layout == Node::Layout::hbox)
        layout = new QHBoxLayout(w);
    else if (node.layout == Node::Layout::vbox)
        layout = new QVBoxLayout(w);
    else if (node.layout == Node::Layout::grid)
        layout = new QGridLayout(w);
    if (layout) {
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(node.spacing);
    }
    int index = 0;
    for (const Node& child : node.children) {
        QWidget* built = build(child, w);
        if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
            grid->addWidget(built, index / 4, index % 4);
            ++index;
        } else if (layout) {
            layout->addWidget(built);
        }
    }
    if (node.font)
        w->setFont(*node.font);
    if (node.hidden)
        w->hide();
    return w;
}

// ----- Benchmarks ------------------------------------------------------------------------

void EveryToolSwitch(benchmark::State& state) {
    const ToolKind tool = imageTools()[std::size_t(state.range(0))];
    state.SetLabel(ToolKinds::toRaw(tool).toStdString());
    auto vm = model();
    ToolOptionsBody body(*vm);
    holdDIY(body);
    QPixmap target;
    deliverLayOutRender(body, target);
    std::vector<double> samples;
    QElapsedTimer clock;
    for (auto _ : state) {
        vm->setCurrentTool(tool == ToolKind::arrow ? ToolKind::pen : ToolKind::arrow);
        deliverLayOutRender(body, target);
        clock.start();
        vm->setCurrentTool(tool);
        deliverLayOutRender(body, target);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        samples.push_back(ms);
        state.SetIterationTime(ms / 1e3);
    }
    p95(state, samples);
}

// The blueprint of the body as it shows `tool`.
Node planOf(ToolKind tool) {
    auto vm = model();
    vm->setCurrentTool(tool);
    ToolOptionsBody body(*vm);
    holdDIY(body);
    QPixmap scratch;
    deliverLayOutRender(body, scratch);
    return blueprint(&body);
}

void PlainRebuild(benchmark::State& state) {
    const ToolKind tool = imageTools()[std::size_t(state.range(0))];
    state.SetLabel(ToolKinds::toRaw(tool).toStdString());
    const Node plan = planOf(tool);
    const Node previous = planOf(tool == ToolKind::arrow ? ToolKind::pen : ToolKind::arrow);
    QPixmap target;
    std::unique_ptr<QWidget> tree(build(plan, nullptr));
    deliverLayOutRender(*tree, target);
    std::vector<double> samples;
    QElapsedTimer clock;
    for (auto _ : state) {
        tree.reset(build(previous, nullptr));
        deliverLayOutRender(*tree, target);
        clock.start();
        tree.reset(build(plan, nullptr));
        deliverLayOutRender(*tree, target);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        samples.push_back(ms);
        state.SetIterationTime(ms / 1e3);
    }
    p95(state, samples);
}

void toolRange(benchmark::internal::Benchmark* b) {
    for (std::size_t i = 0; i < imageTools().size(); ++i)
        b->Arg(int(i));
}

BENCHMARK(EveryToolSwitch)->Apply(toolRange)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(PlainRebuild)->Apply(toolRange)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);

} // namespace
