/*
 * Builds the "Customize" blocks by stacking a colour row and a numeric row under a caption. Each
 * factory creates the block first, so that it can be the parent of the rows, then adds the rows in
 * the order they appear. A numeric row reads through a getter and writes through a setter; a
 * separate change notification makes it read again, so a value changed elsewhere shows up without
 * rebuilding the block.
 */
#include "inspector/rows/CustomizeBlocks.h"

#include "editor/EditorVM.h"
#include "foundation/Localization.h"
#include "inspector/rows/NumericSliderRow.h"
#include "inspector/rows/StrokeColorRow.h"
#include "ui/ControlSize.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vesk {

CustomizeBlock::CustomizeBlock(int spacing, QWidget* parent)
    : QWidget(parent), m_caption(new QLabel(localized("Customize"), this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(spacing);
    column->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_caption->setFont(captionFont(font()));
    m_caption->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_caption);
}

void CustomizeBlock::addColorRow(EditorVM& vm) {
    m_colorRow = new StrokeColorRow(vm, this);
    layout()->addWidget(m_colorRow);
}

// Appends below whatever the column already holds, so the order of the add calls is the order on
// screen. The block becomes the row's parent and thereby deletes it.
void CustomizeBlock::addNumericRow(NumericSliderRow* row) {
    m_numericRow = row;
    row->setParent(this);
    layout()->addWidget(row);
}

namespace {

// The binding ends with this call, so it is not captured whole: the row gets its getter, the write
// closure holds its own copy of the setter, and the change callback needs just the row.
NumericSliderRow* customizeNumericRow(NumericRowSpec spec, StyleBinding<double> binding, QWidget* parent) {
    auto* row = new NumericSliderRow(std::move(spec), binding.get,
                                     [set = binding.set](double value) { set(value); }, parent);
    binding.onChange(row, [row] { row->refresh(); });
    return row;
}

// Shared by both mosaic blocks, which differ in label, range, getter and change signal. Reading
// and writing are separate functions here because the write may do more than set the value that is
// read.
CustomizeBlock* mosaicStrengthBlock(EditorVM& vm, const QString& label, double lower, double upper,
                                    std::function<double()> read,
                                    void (ToolStyleState::*signal)(const double&), std::function<void(double)> write,
                                    QWidget* parent) {
    auto* block = new CustomizeBlock(4, parent);
    auto* row = new NumericSliderRow({label, 72, lower, upper, 1, 1, 0, {}, {}}, std::move(read), std::move(write), block);
    // The row is the context object, so the connection ends when the row is destroyed. The value
    // in the signal is ignored because refresh() asks the getter again.
    QObject::connect(vm.styles(), signal, row, [row](const double&) { row->refresh(); });
    block->addNumericRow(row);
    return block;
}

} // namespace

CustomizeBlock* customizeBlock(EditorVM& vm, const QString& label, StyleBinding<double> value, double lower,
                               double upper, double step, QWidget* parent) {
    auto* block = new CustomizeBlock(6, parent);
    block->addColorRow(vm);
    // A step of 0.5 gives one decimal, enough to show 2.5; a step of 1 gives none.
    const int decimals = step < 1 ? 1 : 0;
    block->addNumericRow(
        customizeNumericRow({label, 72, lower, upper, step, 1, decimals, QStringLiteral("pt"), {}, true}, std::move(value), block));
    return block;
}

CustomizeBlock* customizeColorBlock(EditorVM& vm, QWidget* parent) {
    auto* block = new CustomizeBlock(4, parent);
    block->addColorRow(vm);
    return block;
}

CustomizeBlock* mosaicBlockSizeRow(EditorVM& vm, std::function<void(double)> write, QWidget* parent) {
    // The getter keeps this pointer, not the view model, so the style state must outlive the
    // block.
    ToolStyleState* styles = vm.styles();
    return mosaicStrengthBlock(vm, localized("Block Size"), 2, 60, [styles] { return styles->mosaicBlockSize(); },
                               &ToolStyleState::mosaicBlockSizeChanged, std::move(write), parent);
}

CustomizeBlock* mosaicBlurRadiusRow(EditorVM& vm, std::function<void(double)> write, QWidget* parent) {
    ToolStyleState* styles = vm.styles();
    return mosaicStrengthBlock(vm, localized("Radius"), 1, 40, [styles] { return styles->blurRadius(); },
                               &ToolStyleState::blurRadiusChanged, std::move(write), parent);
}

} // namespace vesk
