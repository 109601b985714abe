/*
 * Chooses and builds the style rows for a tool, and builds the strip of recently used styles.
 * styleSection() picks a builder by tool; a builder fills a StyleSection with rows and registers
 * callbacks through onRefresh(), and refresh() replays them so that the rows follow the model
 * without being rebuilt. sameStyleSection() tells a caller when a tool change can keep the section
 * it has. The recent row is different: it reads the list once at construction, so a changed list
 * needs a new row.
 */
#include "inspector/view/StyleSections.h"

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "foundation/Localization.h"
#include "inspector/panels/FillPanel.h"
#include "inspector/panels/RecentTile.h"
#include "inspector/view/StepStampMosaicSections.h"
#include "inspector/view/StrokeSections.h"
#include "inspector/view/TextCalloutSections.h"
#include "ui/ControlSize.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vesk {

StyleSection::StyleSection(ToolKind tool, int spacing, QWidget* parent)
    : QWidget(parent), m_tool(tool), m_column(new QVBoxLayout(this)) {
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(spacing);
    m_column->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void StyleSection::addWidget(QWidget* widget) {
    widget->setParent(this);
    m_column->addWidget(widget);
}

// Runs the callback once right away, so a row has its state before the first refresh(). Whatever
// the callback captures must already exist at this point and must live as long as the section,
// because callbacks are not removed again.
void StyleSection::onRefresh(std::function<void()> update) {
    update();
    m_updates.push_back(std::move(update));
}

void StyleSection::refresh() {
    for (const std::function<void()>& update : m_updates)
        update();
}

namespace {

bool isShapeFamilyTool(ToolKind tool) {
    return tool == ToolKind::rect || tool == ToolKind::ellipse || tool == ToolKind::polygon;
}

QWidget* fillStyleSection(EditorVM& vm, QWidget* parent) {
    auto* section = new StyleSection(ToolKind::fill, 10, parent);
    // No callback is registered for this panel: the options body finds it with findChild() and
    // refreshes it itself.
    section->add(new FillPanel(vm, {}, section));
    return section;
}

} // namespace

// Two different shape tools match as well as equal tools: rect and polygon give true, rect and
// line give false.
bool sameStyleSection(ToolKind a, ToolKind b) { return a == b || (isShapeFamilyTool(a) && isShapeFamilyTool(b)); }

QWidget* styleSection(EditorVM& vm, ToolOptionsState& state, ToolKind tool, QWidget* parent) {
    switch (tool) {
    case ToolKind::arrow:
        return arrowSection(vm, parent);
    case ToolKind::rect:
    case ToolKind::ellipse:
    case ToolKind::polygon:
        return shapeSection(vm, state, parent);
    case ToolKind::line:
        return lineSection(vm, parent);
    case ToolKind::pen:
        return penSection(vm, parent);
    case ToolKind::highlighter:
        return highlighterSection(vm, parent);
    case ToolKind::fill:
        return fillStyleSection(vm, parent);
    // The text, callout, step, stamp and mosaic sections come with their own rows.
    case ToolKind::text:
        return textStyleSection(vm, parent);
    case ToolKind::callout:
        return calloutStyleSection(vm, state, parent);
    case ToolKind::step:
        return stepSection(vm, parent);
    case ToolKind::stamp:
        return stampSection(vm, state, parent);
    case ToolKind::mosaic:
        return mosaicSection(vm, state, parent);
    case ToolKind::blur:
    case ToolKind::crop:
    case ToolKind::selection:
    case ToolKind::eraser:
    case ToolKind::cutout:
    case ToolKind::magnify:
    case ToolKind::simplify:
    case ToolKind::spotlight:
    case ToolKind::chapter:
        return nullptr;
    }
    return nullptr;
}

RecentStylesRow::RecentStylesRow(EditorVM& vm, QWidget* parent)
    : QWidget(parent), m_heading(new QLabel(localized("Recent"), this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_heading->setFont(captionFont(font()));
    m_heading->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_heading);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->setAlignment(Qt::AlignVCenter);
    const ToolKind tool = vm.currentTool();
    EditorVM* model = &vm;
    // Each click handler holds its own copy of the snapshot, since the loop variable is gone by
    // the time of a click.
    for (const ToolStyleSnapshot& snapshot : vm.styles()->recentStyles(tool)) {
        // The tool is read again at the click: the tile applies to whatever is current.
        auto* tile = new RecentTile(
            snapshot, tool, [model, snapshot] { model->applyToolStyle(snapshot, model->currentTool()); }, this);
        row->addWidget(tile);
        m_tiles.push_back(tile);
    }
    row->addStretch(1);
    column->addLayout(row);
}

RecentStylesRow* recentStylesRow(EditorVM& vm, QWidget* parent) {
    // Looking at the list first keeps a heading without tiles from being built; the caller takes
    // null as nothing to show.
    if (vm.styles()->recentStyles(vm.currentTool()).empty())
        return nullptr;
    return new RecentStylesRow(vm, parent);
}

} // namespace vesk
