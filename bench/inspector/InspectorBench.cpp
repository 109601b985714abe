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
// - EffectPanelSwitch/<tool>: switching from the arrow to the cut-out, spotlight, simplify
//   or loupe tool until the body is laid out and rendered; beside it PlainEffectPanel/<tool>,
//   a flat tree of the arrow's grid and section (built outside the measured time) torn down,
//   as the switch tears the arrow's down, and the same row and tile widgets built flat
//   without model reads or connections, laid out and rendered the same way;
// - StraightCutFromTile: a 4000 × 3000 picture with 50 layers and a selected cut-out, from
//   the horizontal Line tile's click until the canvas has repainted; beside it
//   DirectStraightCut, EditorVM::applyCutOut with the same band and the same repaint. The
//   tile takes the selected cut-out off the list before it cuts (its torn rims must not be
//   flattened into the picture), so the direct run takes it off too, inside the timing:
//   both flatten the same 50 layers. Undo between iterations is outside the measured time.
//
// - StyleSectionSwitch/<tool>: the style section of the arrow (outline rows shown), the
//   shape family (polygon, with the fill group and its gradient row) and the highlighter
//   (rounded, Corner group set) built by the section switch from the model, laid out and
//   rendered, the previous one torn down; beside it PlainStyleSection/<tool>, the same
//   widget classes in the same numbers built flat from constants, laid out and rendered
//   the same way.
//
// Each reports the mean per iteration and, as the counter p95_ms, the 95th percentile of
// the single iterations.

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "editor/canvas/CanvasScrollArea.h"
#include "editor/canvas/CanvasView.h"
#include "foundation/Beeper.h"
#include "inspector/CutOutPanelModel.h"
#include "inspector/PresetGrids.h"
#include "inspector/ToolOptionsState.h"
#include "inspector/panels/CutOutPanel.h"
#include "inspector/panels/EffectPanels.h"
#include "inspector/rows/ColorControls.h"
#include "inspector/rows/ColorSwatch.h"
#include "ui/EyedropperButton.h"
#include "inspector/panels/EffectRows.h"
#include "inspector/rows/NumericSliderRow.h"
#include "inspector/rows/OptionalNumericRow.h"
#include "layers/CutOutLayer.h"
#include "layers/RectLayer.h"
#include "ui/SegmentedPicker.h"
#include "inspector/view/PresetTileButton.h"
#include "inspector/view/StyleSections.h"
#include "inspector/view/ToolOptionsBody.h"

#include <QCheckBox>
#include <QComboBox>
#include <QProgressBar>
#include <QCoreApplication>
#include <QPushButton>
#include <QElapsedTimer>
#include <QFrame>
#include <QGridLayout>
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

// ----- The effect tools' panels -------------------------------------------------------------

// As the event loop would after a switch: every posted event delivered (a queue left to
// grow makes each later deletion scan it), then the layout and the render.
void deliverAndRender(QWidget& widget, QPixmap& target) {
    QCoreApplication::sendPostedEvents();
    layOutAndRender(widget, target);
    QCoreApplication::sendPostedEvents();
}

constexpr std::array<ToolKind, 4> kEffectTools{ToolKind::cutout, ToolKind::spotlight, ToolKind::simplify,
                                               ToolKind::magnify};

void EffectPanelSwitch(benchmark::State& state) {
    const ToolKind tool = kEffectTools[std::size_t(state.range(0))];
    state.SetLabel(ToolKinds::toRaw(tool).toStdString());
    auto vm = makeModel();
    ToolOptionsBody body(*vm);
    QPixmap target;
    deliverAndRender(body, target);
    std::vector<double> samples;
    QElapsedTimer clock;
    for (auto _ : state) {
        vm->setCurrentTool(ToolKind::arrow);
        deliverAndRender(body, target);
        clock.start();
        vm->setCurrentTool(tool);
        deliverAndRender(body, target);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        samples.push_back(ms);
        state.SetIterationTime(ms / 1e3);
    }
    reportP95(state, samples);
}
BENCHMARK(EffectPanelSwitch)->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);

// Flat rows of the effect panels: the same widget classes in the same numbers, laid out
// the same way, but built straight from constants: no model reads, no bindings, no
// connections and no show/hide logic.
QWidget* plainSlider(QWidget* parent) {
    return new NumericSliderRow({QStringLiteral("Row"), 48, 0, 10, 1, 1, 0, QStringLiteral("pt"), {}}, {}, {}, parent);
}

QWidget* plainPicker(bool symbols, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Shape"), row));
    auto* picker = new SegmentedPicker(row);
    std::vector<SegmentedPicker::Item> items;
    const char* names[] = {"rectangle", "rectangle.roundedtop", "circle"};
    for (int i = 0; i < 3; ++i)
        items.push_back({QVariant(i), symbols ? SegmentedPicker::Label::symbol(QString::fromLatin1(names[i]))
                                              : SegmentedPicker::Label::text(QStringLiteral("Solid"))});
    picker->setItems(std::move(items));
    layout->addWidget(picker, 1);
    return row;
}

QHBoxLayout* plainRow(QWidget* parent, QWidget*& row, const QString& label) {
    row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(label, row));
    return layout;
}

QWidget* plainColorRow(bool withSwatchButtons, QWidget* parent) {
    QWidget* row = nullptr;
    QHBoxLayout* layout = plainRow(parent, row, QStringLiteral("Color"));
    for (int i = 0; i < 4; ++i) {
        if (withSwatchButtons)
            layout->addWidget(new SwatchButton(CodableColor{0.2, 0.2, 0.2, 1}, SwatchButton::Face::color, row));
        else
            layout->addWidget(new ColorSwatch(CodableColor{0.2, 0.2, 0.2, 1}, ColorSwatch::Face::color, row));
    }
    layout->addWidget(new ColorWell([] { return CodableColor{0, 0, 0, 1}; }, [](const CodableColor&) {},
                                    [] { return false; }, 32, row));
    layout->addWidget(eyedropperButton({[] { return SRGBColor{0, 0, 0, 1}; }, [](const SRGBColor&) {}}, false, row));
    return row;
}

QWidget* plainCorner(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    QWidget* header = nullptr;
    QHBoxLayout* layout = plainRow(box, header, QStringLiteral("Corner"));
    layout->addStretch(1);
    layout->addWidget(new QLabel(QStringLiteral("Auto"), header));
    layout->addWidget(new QCheckBox(header));
    column->addWidget(header);
    column->addWidget(plainSlider(box));
    return box;
}

std::unique_ptr<QWidget> buildPlainEffectPanel(ToolKind tool) {
    auto root = std::make_unique<QWidget>();
    QWidget* r = root.get();
    auto* column = new QVBoxLayout(r);
    column->setSpacing(10);
    auto hint = [&] {
        auto* label = new QLabel(QStringLiteral("Drag to highlight a region. Everything else dims."), r);
        label->setWordWrap(true);
        column->addWidget(label);
    };
    switch (tool) {
    case ToolKind::cutout: {
        auto* grid = new QWidget(r);
        auto* g = new QGridLayout(grid);
        for (int i = 0; i < 8; ++i) {
            const CutOutValues v = cutOutPresets()[std::size_t(i)];
            g->addWidget(new PresetTileButton(
                             PresetCell{CutOutTileFace{v.orientation, v.edgeStyle, v.density, v.depth, false}, i == 0, {}},
                             grid),
                         i / 4, i % 4);
        }
        column->addWidget(grid);
        auto* custom = new QWidget(r);
        auto* c = new QGridLayout(custom);
        c->addWidget(new PresetTileButton(PresetCell{CutOutTileFace{}, false, {}}, custom), 0, 0);
        for (int i = 0; i < 4; ++i)
            c->addWidget(new QWidget(custom), 0, i);
        column->addWidget(custom);
        column->addWidget(new QLabel(QStringLiteral("Customize"), r));
        column->addWidget(plainSlider(r));
        column->addWidget(plainSlider(r));
        break;
    }
    case ToolKind::spotlight: {
        hint();
        column->addWidget(plainPicker(true, r));
        column->addWidget(plainSlider(r));
        QWidget* dim = nullptr;
        QHBoxLayout* d = plainRow(r, dim, QStringLiteral("Dim Color"));
        d->addWidget(new QCheckBox(dim));
        column->addWidget(dim);
        column->addWidget(plainColorRow(false, r));
        column->addWidget(plainColorRow(false, r));
        column->addWidget(plainSlider(r));
        column->addWidget(plainPicker(false, r));
        column->addWidget(plainCorner(r));
        break;
    }
    case ToolKind::simplify: {
        column->addWidget(new QPushButton(QStringLiteral("Auto Simplify"), r));
        auto* scan = new QProgressBar(r);
        scan->setRange(0, 0);
        scan->hide(); // as the panel's while no scan runs
        column->addWidget(scan);
        hint();
        column->addWidget(plainPicker(true, r));
        column->addWidget(plainColorRow(true, r));
        column->addWidget(plainColorRow(false, r));
        column->addWidget(plainSlider(r));
        column->addWidget(plainPicker(false, r));
        column->addWidget(plainCorner(r));
        break;
    }
    default: {
        hint();
        QWidget* shapes = nullptr;
        QHBoxLayout* s = plainRow(r, shapes, QStringLiteral("Shape"));
        for (const char* symbol : {"circle", "square", "rectangle.roundedtop"})
            s->addWidget(new MagnifyShapeTile(MagnifyShape::circle, QString::fromLatin1(symbol), shapes));
        column->addWidget(shapes);
        column->addWidget(plainColorRow(true, r));
        for (int i = 0; i < 3; ++i)
            column->addWidget(plainSlider(r));
        column->addWidget(plainPicker(false, r));
        column->addWidget(plainCorner(r));
        QWidget* shadow = nullptr;
        QHBoxLayout* sh = plainRow(r, shadow, QStringLiteral("Shadow"));
        auto* menu = new QComboBox(shadow);
        menu->addItems({QStringLiteral("None"), QStringLiteral("Soft"), QStringLiteral("Hard")});
        sh->addWidget(menu);
        column->addWidget(shadow);
        for (int i = 0; i < 3; ++i)
            column->addWidget(plainSlider(r));
        break;
    }
    }
    column->addStretch(1);
    return root;
}

std::unique_ptr<QWidget> buildPlainSection(ToolKind tool);

// What the switch from the arrow tool tears down, built flat: the arrow's preset grid,
// its DIY row and its style section (the body's header stays).
std::unique_ptr<QWidget> buildPlainArrow(const std::vector<PresetCell>& cells) {
    auto root = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(root.get());
    auto* grid = new PresetGridWidget(root.get());
    grid->setCells(cells);
    column->addWidget(grid);
    auto* diy = new QWidget(root.get());
    auto* diyRow = new QHBoxLayout(diy);
    diyRow->addWidget(new PresetTileButton(cells.front(), diy));
    diy->hide();
    column->addWidget(diy);
    column->addWidget(buildPlainSection(ToolKind::arrow).release());
    return root;
}

void PlainEffectPanel(benchmark::State& state) {
    const ToolKind tool = kEffectTools[std::size_t(state.range(0))];
    state.SetLabel(ToolKinds::toRaw(tool).toStdString());
    auto vm = makeModel();
    const std::vector<PresetCell> arrowCells = presetGridCells(*vm, ToolKind::arrow);
    std::vector<double> samples;
    QPixmap target;
    std::unique_ptr<QWidget> tree;
    QElapsedTimer clock;
    for (auto _ : state) {
        tree = buildPlainArrow(arrowCells);
        deliverAndRender(*tree, target);
        // The real switch tears the arrow tool's panel and section down too.
        clock.start();
        tree.reset();
        tree = buildPlainEffectPanel(tool);
        deliverAndRender(*tree, target);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        samples.push_back(ms);
        state.SetIterationTime(ms / 1e3);
    }
    reportP95(state, samples);
}
BENCHMARK(PlainEffectPanel)->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);

// ----- The style sections of the stroke, shape and highlighter tools ----------------------

constexpr std::array<ToolKind, 3> kSectionTools{ToolKind::arrow, ToolKind::polygon, ToolKind::highlighter};

void showEveryRow(EditorVM& vm) {
    ToolStyleState* s = vm.styles();
    s->setArrowHeadOutline(true);
    s->setArrowHeadOutlineWidth(4);
    s->setArrowHeadColor(CodableColor{1, 0.8, 0.1, 1});
    s->setShapeGradient(GradientFill{CodableColor{1, 0, 0, 1}, CodableColor{0, 0, 1, 1}, 0});
    s->setHighlighterShape(HighlighterShape::rounded);
    s->setHighlighterCornerRadius(12);
}

void StyleSectionSwitch(benchmark::State& state) {
    const ToolKind tool = kSectionTools[std::size_t(state.range(0))];
    state.SetLabel(ToolKinds::toRaw(tool).toStdString());
    auto vm = makeModel();
    showEveryRow(*vm);
    vm->setCurrentTool(tool);
    ToolOptionsState view;
    std::vector<double> samples;
    QPixmap target;
    std::unique_ptr<QWidget> section;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        section.reset();
        section.reset(styleSection(*vm, view, tool));
        deliverAndRender(*section, target);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        samples.push_back(ms);
        state.SetIterationTime(ms / 1e3);
    }
    reportP95(state, samples);
}
BENCHMARK(StyleSectionSwitch)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);

QWidget* plainSectionRow(QWidget* parent) {
    return new NumericSliderRow({QStringLiteral("Width"), 72, 1, 30, 0.5, 1, 1, QStringLiteral("pt"), {}}, {}, {},
                                parent);
}

QWidget* plainShadowRow(QWidget* parent) {
    QWidget* row = nullptr;
    QHBoxLayout* layout = plainRow(parent, row, QStringLiteral("Shadow"));
    auto* menu = new QComboBox(row);
    for (const char* name : {"No Shadow", "Soft", "Hard"})
        menu->addItem(QString::fromLatin1(name));
    layout->addWidget(menu, 1);
    return row;
}

QWidget* plainOverride(QWidget* parent) {
    QWidget* row = nullptr;
    QHBoxLayout* layout = plainRow(parent, row, QStringLiteral("Line Cap"));
    layout->addWidget(new QCheckBox(row));
    layout->addWidget(new QLabel(QStringLiteral("Auto"), row));
    layout->addWidget(plainPicker(false, row));
    layout->addStretch(1);
    return row;
}

QWidget* plainHeadColour(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->addWidget(new QCheckBox(QStringLiteral("Head Color"), box));
    QWidget* row = nullptr;
    QHBoxLayout* layout = plainRow(box, row, QString());
    layout->addWidget(new ColorWell([] { return CodableColor{0, 0, 0, 1}; }, [](const CodableColor&) {},
                                    [] { return true; }, 32, row));
    for (int i = 0; i < 4; ++i)
        layout->addWidget(new ColorSwatch(CodableColor{0.2, 0.2, 0.2, 1}, ColorSwatch::Face::color, row));
    column->addWidget(row);
    return box;
}

std::unique_ptr<QWidget> buildPlainSection(ToolKind tool) {
    auto root = std::make_unique<QWidget>();
    QWidget* r = root.get();
    auto* column = new QVBoxLayout(r);
    column->setSpacing(8);
    column->addWidget(new QLabel(QStringLiteral("Customize"), r));
    column->addWidget(plainColorRow(true, r));
    if (tool != ToolKind::highlighter) {
        column->addWidget(plainSectionRow(r));
        column->addWidget(plainPicker(false, r));
    }
    switch (tool) {
    case ToolKind::arrow:
        column->addWidget(plainOverride(r));
        column->addWidget(plainShadowRow(r));
        for (int i = 0; i < 3; ++i) // opacity, start size, end size
            column->addWidget(plainSectionRow(r));
        column->addWidget(new QCheckBox(QStringLiteral("Outline Head"), r));
        column->addWidget(new QCheckBox(QStringLiteral("Head Outline Width"), r));
        column->addWidget(plainSectionRow(r));
        column->addWidget(plainHeadColour(r));
        column->addWidget(plainOverride(r));
        column->addWidget(plainHeadColour(r));
        break;
    case ToolKind::polygon: {
        QWidget* fill = nullptr;
        QHBoxLayout* fillRow = plainRow(r, fill, QStringLiteral("Fill"));
        for (int i = 0; i < 6; ++i)
            fillRow->addWidget(new SwatchButton(CodableColor{0.2, 0.2, 0.2, 1}, SwatchButton::Face::color, fill));
        fillRow->addWidget(new ColorWell([] { return CodableColor{0, 0, 0, 1}; }, [](const CodableColor&) {},
                                         [] { return false; }, 32, fill));
        fillRow->addWidget(eyedropperButton({[] { return SRGBColor{0, 0, 0, 1}; }, [](const SRGBColor&) {}}, false, fill));
        column->addWidget(fill);
        QWidget* gradient = nullptr;
        QHBoxLayout* gradientRow = plainRow(r, gradient, QStringLiteral("Gradient"));
        for (int i = 0; i < 2; ++i) {
            gradientRow->addWidget(new ColorWell([] { return CodableColor{0, 0, 0, 1}; }, [](const CodableColor&) {},
                                                 [] { return false; }, 40, gradient));
            gradientRow->addWidget(
                eyedropperButton({[] { return SRGBColor{0, 0, 0, 1}; }, [](const SRGBColor&) {}}, false, gradient));
        }
        gradientRow->addWidget(plainSlider(gradient));
        column->addWidget(gradient);
        column->addWidget(plainShadowRow(r));
        for (int i = 0; i < 4; ++i) // opacity, corner (hidden), sides, star
            column->addWidget(plainSectionRow(r));
        auto* divider = new QFrame(r);
        divider->setFrameShape(QFrame::HLine);
        column->addWidget(divider);
        column->addWidget(new QLabel(QStringLiteral("Selected Shape"), r));
        column->addWidget(plainSectionRow(r));
        break;
    }
    default: // highlighter
        column->addWidget(plainPicker(false, r));
        column->addWidget(plainCorner(r));
        column->addWidget(plainCorner(r));
        column->addWidget(plainShadowRow(r));
        column->addWidget(plainSectionRow(r));
        break;
    }
    column->addStretch(1);
    return root;
}

void PlainStyleSection(benchmark::State& state) {
    const ToolKind tool = kSectionTools[std::size_t(state.range(0))];
    state.SetLabel(ToolKinds::toRaw(tool).toStdString());
    std::vector<double> samples;
    QPixmap target;
    std::unique_ptr<QWidget> tree;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        tree.reset();
        tree = buildPlainSection(tool);
        deliverAndRender(*tree, target);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        samples.push_back(ms);
        state.SetIterationTime(ms / 1e3);
    }
    reportP95(state, samples);
}
BENCHMARK(PlainStyleSection)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);

// ----- The straight cut of a selected cut-out -----------------------------------------------

struct SilentBeeper final : Beeper {
    int count = 0;
    void beep() override { ++count; }
};

struct CutWindow {
    std::unique_ptr<EditorVM> vm;
    QWidget window;
    CanvasView* view = nullptr;
    ToolOptionsState state;
    SilentBeeper beeper;
    CutOutPanel* panel = nullptr;
    LayerPtr band;
    LayerList all; // the 50 rectangles and the band

    CutWindow() {
        QImage image(4000, 3000, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(90, 140, 200));
        vm = std::make_unique<EditorVM>(image);
        for (int i = 0; i < 50; ++i) {
            RectLayer::Fields f;
            f.rect = QRectF(40 + (i % 10) * 380, 60 + (i / 10) * 560, 300, 200);
            f.color = CodableColor{1, 0.3, 0.1, 1};
            f.strokeWidth = 6;
            vm->appendLayerWithoutUndo(RectLayer::make(f));
        }
        band = CutOutLayer::make({{0, 1400, 4000, 120}, CutOutOrientation::horizontal, CutOutEdgeStyle::torn, 2.1, 1,
                                  std::nullopt});
        vm->appendLayerWithoutUndo(band);
        all = vm->layers();
        vm->setSelectedLayer(band);
        vm->setCurrentTool(ToolKind::cutout);
        auto* layout = new QHBoxLayout(&window);
        auto* area = new CanvasScrollArea(&window);
        view = new CanvasView(*vm);
        area->setCanvas(view);
        layout->addWidget(area, 1);
        panel = new CutOutPanel(*vm, state, beeper, &window);
        panel->setFixedWidth(260);
        layout->addWidget(panel);
        window.resize(1400, 900);
        window.show();
        QCoreApplication::processEvents();
        view->syncNow();
    }

    void repaint() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        view->syncNow();
        QCoreApplication::sendPostedEvents();
        window.repaint();
    }

    // The direct run's undo step starts from the list without the band; both runs start
    // their next iteration from the full list.
    void restore() {
        vm->undo();
        if (vm->layers() != all)
            vm->setLayers(all);
        vm->setSelectedLayer(band);
        repaint();
    }
};

CutWindow& cutWindow() {
    static CutWindow* w = new CutWindow;
    return *w;
}

void StraightCutFromTile(benchmark::State& state) {
    CutWindow& w = cutWindow();
    std::vector<double> samples;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        w.panel->presetTile(0)->click();
        w.repaint();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        samples.push_back(ms);
        state.SetIterationTime(ms / 1e3);
        if (w.vm->baseImage().height() != 2880) {
            state.SkipWithError("the tile did not cut");
            break;
        }
        w.restore();
    }
    reportP95(state, samples);
}
BENCHMARK(StraightCutFromTile)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

void DirectStraightCut(benchmark::State& state) {
    CutWindow& w = cutWindow();
    const auto& layer = static_cast<const CutOutLayer&>(*w.band);
    std::vector<double> samples;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        const QRectF band = straightCutBand(layer, CutOutOrientation::horizontal, w.vm->canvasRect());
        LayerList others = w.vm->layers();
        std::erase(others, w.band);
        w.vm->setLayers(std::move(others));
        w.vm->applyCutOut(CutOutOrientation::horizontal, CutOutEdgeStyle::straight, band, 2.1, 1);
        w.repaint();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        samples.push_back(ms);
        state.SetIterationTime(ms / 1e3);
        if (w.vm->baseImage().height() != 2880) {
            state.SkipWithError("the direct call did not cut");
            break;
        }
        w.restore();
    }
    reportP95(state, samples);
}
BENCHMARK(DirectStraightCut)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
