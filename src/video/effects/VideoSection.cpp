/*
 * Shows the export settings and keeps no copy of them. A choice in a grid goes through
 * ExportChoiceEdits to the editor, and refresh() reads the editor again and writes the grids and
 * both labels. The grids are therefore input and display at once, and the editor's signals are
 * what carry a new choice on to the labels.
 */
#include "video/effects/VideoSection.h"

#include "ui/ChoiceGrid.h"
#include "ui/ControlSize.h"
#include "ui/RowLabel.h"
#include "video/effects/SettingsRowWidgets.h"
#include "video/effects/model/ExportChoiceEdits.h"
#include "video/model/VideoEditorVM.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vesk {
namespace {

std::vector<ChoiceGrid::Choice> gridChoices(const std::vector<ExportChoiceEdits::ExportChoice>& choices) {
    std::vector<ChoiceGrid::Choice> result;
    for (const auto& choice : choices)
        result.push_back({choice.value, choice.title});
    return result;
}

// The name is set as it stands, without translation, so it has to be Latin-1 text.
ChoiceGrid* exportGrid(const std::vector<ExportChoiceEdits::ExportChoice>& choices, const char* name, QWidget* parent) {
    auto* grid = new ChoiceGrid(parent);
    grid->setColumnCount(3);
    grid->setChoices(gridChoices(choices));
    grid->setAccessibleName(QString::fromLatin1(name));
    return grid;
}

} // namespace

VideoSection::VideoSection(VideoEditorVM& vm, QWidget* parent) : QWidget(parent), m_vm(vm) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* fpsColumn = new QVBoxLayout;
    fpsColumn->setSpacing(4);
    fpsColumn->addWidget(rowLabel("FPS", this));
    m_fps = exportGrid(ExportChoiceEdits::frameRateChoices(), "FPS", this);
    fpsColumn->addWidget(m_fps);
    column->addLayout(fpsColumn);

    auto* heightColumn = new QVBoxLayout;
    heightColumn->setSpacing(4);
    heightColumn->addWidget(rowLabel("Dimension", this));
    m_height = exportGrid(ExportChoiceEdits::heightChoices(), "Dimension", this);
    heightColumn->addWidget(m_height);
    column->addLayout(heightColumn);

    auto* resolutionRow = detail::plainRow();
    resolutionRow->addWidget(rowLabel("Resolution", this));
    m_resolution = new QLabel(this);
    m_resolution->setFont(captionFont(m_resolution->font()));
    // Stretch 1 gives the text all the width that the row label leaves.
    resolutionRow->addWidget(m_resolution, 1);
    column->addLayout(resolutionRow);

    auto* sizeRow = detail::plainRow();
    sizeRow->addWidget(rowLabel("Size", this));
    m_size = new QLabel(this);
    m_size->setFont(captionFont(m_size->font()));
    m_size->setForegroundRole(QPalette::PlaceholderText);
    sizeRow->addWidget(m_size, 1);
    column->addLayout(sizeRow);

    // The handlers only write to the editor; the labels change in refresh(), once one of the
    // signals below arrives.
    connect(m_fps, &ChoiceGrid::selected, this, [this](int value) { ExportChoiceEdits::chooseFrameRate(m_vm, value); });
    connect(m_height, &ChoiceGrid::selected, this, [this](int value) { ExportChoiceEdits::chooseHeight(m_vm, value); });
    connect(&m_vm, &VideoEditorVM::changed, this, &VideoSection::refresh);
    // The size is measured a moment after the settings change.
    connect(&m_vm, &VideoEditorVM::exportEstimateChanged, this, &VideoSection::refresh);
    // The signals report later changes only, so the first values are filled in here.
    refresh();
}

// Reads all the values on either signal, so it does not matter which setting changed or in which
// order the signals come.
void VideoSection::refresh() {
    m_fps->setSelection(ExportChoiceEdits::selection(m_vm.exportFps()));
    m_height->setSelection(ExportChoiceEdits::selection(m_vm.exportResolutionHeight()));
    // The dimensions are asked for with the chosen height, so this text follows the height grid.
    m_resolution->setText(ExportChoiceEdits::resolutionText(m_vm.exportDimensions(m_vm.exportResolutionHeight())));
    m_size->setText(ExportChoiceEdits::sizeEstimateText(m_vm.estimatedExportFileSize()));
}

} // namespace vesk

#include "moc_VideoSection.cpp"
