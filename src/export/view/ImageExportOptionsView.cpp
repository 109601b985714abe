/*
 * Builds the options pane of the image save panel and keeps it in step with the panel model. User
 * changes go from a control into the model, and the model's change signals come back to the slots
 * that update the display. The constructor creates the widgets, connects both directions and then
 * runs the three show methods once for the first display. The file-size row follows the model's
 * estimator, which has a signal of its own.
 */
#include "export/view/ImageExportOptionsView.h"

#include "export/ImageExportPanelModel.h"
#include "export/view/PanelRows.h"
#include "export/view/QualitySlider.h"
#include "foundation/Localization.h"
#include "ui/ChoiceGrid.h"
#include "ui/ControlSize.h"
#include "ui/SegmentedPicker.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace vesk {
namespace {

// One row: the caption label, then the control, tops aligned; a control that does not
// stretch keeps its own width at the leading edge.
QWidget* makeRow(const QString& title, QWidget* control, QWidget* parent, bool stretch = true) {
    // Callers create the control without a parent or under another one; setParent() below hands it
    // to the row, which then owns and deletes it.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panelrows::rowLabel(title, row), 0, Qt::AlignTop);
    control->setParent(row);
    control->setMinimumHeight(20);
    layout->addWidget(control, stretch ? 1 : 0, Qt::AlignTop);
    if (!stretch)
        layout->addStretch(1);
    return row;
}

} // namespace

// The model is kept by reference and must outlive the pane. The show methods use widgets from all
// the rows, so they are called only at the end, when every pointer is set.
ImageExportOptionsView::ImageExportOptionsView(ImageExportPanelModel& model, QWidget* parent)
    : QWidget(parent), m_model(model) {
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    layout->setAlignment(Qt::AlignTop | Qt::AlignLeading);

    // Format: one choice per offered format; the choice's value is its index.
    m_formatGrid = new ChoiceGrid;
    m_formatGrid->setColumnCount(4);
    m_formatGrid->setAccessibleName(localized("Format"));
    std::vector<ChoiceGrid::Choice> choices;
    for (std::size_t i = 0; i < model.formats().size(); ++i)
        choices.push_back({int(i), ImageExportFormats::label(model.formats()[i])});
    m_formatGrid->setChoices(std::move(choices));
    // The grid reports the index given as the choice's value above; it is checked against the
    // model's list before it is used to look up the format.
    connect(m_formatGrid, &ChoiceGrid::selected, this, [this](int index) {
        if (index >= 0 && std::size_t(index) < m_model.formats().size())
            m_model.setFormat(m_model.formats()[std::size_t(index)]);
    });
    layout->addWidget(makeRow(localized("Format"), m_formatGrid, this));

    // The rows of the chosen format, in a block of fixed height so the pane keeps its
    // size while the format changes.
    m_optionsBlock = new QWidget(this);
    // Room for exactly two rows at their minimum height: 20 + 8 spacing + 20 = 48. A higher row,
    // or a third one shown together with two others, needs a larger constant.
    m_optionsBlock->setFixedHeight(kOptionsBlockHeight);
    auto* block = new QVBoxLayout(m_optionsBlock);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(8);
    block->setAlignment(Qt::AlignTop | Qt::AlignLeading);

    auto* quality = new QWidget;
    auto* qualityLayout = new QHBoxLayout(quality);
    qualityLayout->setContentsMargins(0, 0, 0, 0);
    qualityLayout->setSpacing(4);
    qualityLayout->addWidget(panelrows::secondaryLabel(localized("Least"), quality));
    m_qualitySlider = new QualitySlider(quality);
    qualityLayout->addWidget(m_qualitySlider, 1);
    qualityLayout->addWidget(panelrows::secondaryLabel(localized("Best"), quality));
    m_qualityValue = new QLabel(quality);
    m_qualityValue->setFont(captionFont(m_qualityValue->font()));
    // A fixed width keeps the slider from changing its length as the text gets longer or shorter.
    m_qualityValue->setFixedWidth(36);
    m_qualityValue->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    qualityLayout->addWidget(m_qualityValue);
    // Only the model is told here; the value label follows when qualityChanged leads to
    // showQuality().
    connect(m_qualitySlider, &QualitySlider::qualityChanged, this, [this](double q) { m_model.setQuality(q); });
    m_qualityRow = makeRow(localized("Quality"), quality, m_optionsBlock);
    block->addWidget(m_qualityRow);

    m_alpha = new QCheckBox;
    m_alpha->setAccessibleName(localized("Alpha"));
    // Set before toggled is connected, so the first value is not written back to the model.
    m_alpha->setChecked(model.includeAlpha());
    connect(m_alpha, &QCheckBox::toggled, this, [this](bool on) { m_model.setIncludeAlpha(on); });
    m_alphaRow = makeRow(localized("Alpha"), m_alpha, m_optionsBlock, false);
    block->addWidget(m_alphaRow);

    m_compression = new SegmentedPicker;
    m_compression->setControlSize(ControlSize::small);
    m_compression->setAccessibleName(localized("Compression"));
    // Each segment carries the enumerator's integer as its value; the handler below turns it back
    // with fromRaw() and ignores a number that matches no compression.
    std::vector<SegmentedPicker::Item> items;
    for (ImageExportTIFFCompression c : ImageExportTIFFCompressions::allCases())
        items.push_back(SegmentedPicker::item(int(c), SegmentedPicker::Label::text(ImageExportTIFFCompressions::label(c))));
    m_compression->setItems(std::move(items));
    m_compression->setSelection(int(model.tiffCompression()));
    connect(m_compression, &SegmentedPicker::selectionChanged, this, [this](const QVariant& value) {
        if (const auto compression = ImageExportTIFFCompressions::fromRaw(value.toInt()))
            m_model.setTiffCompression(*compression);
    });
    m_compressionRow = makeRow(localized("Compression"), m_compression, m_optionsBlock);
    block->addWidget(m_compressionRow);
    layout->addWidget(m_optionsBlock);

    // The text is read once, when the pane is built; none of the connections below updates it.
    m_outputSize = panelrows::secondaryLabel(model.outputSizeText(), nullptr);
    layout->addWidget(makeRow(localized("Output size"), m_outputSize, this));

    auto* fileSize = new QWidget;
    auto* fileSizeLayout = new QHBoxLayout(fileSize);
    fileSizeLayout->setContentsMargins(0, 0, 0, 0);
    fileSizeLayout->setSpacing(4);
    // The size and the "Calculating…" label share one row, and showEstimate() sets the visibility
    // of each separately, so both can be seen at once.
    m_fileSize = panelrows::secondaryLabel(QString(), fileSize);
    m_calculating = panelrows::secondaryLabel(localized("Calculating…"), fileSize);
    fileSizeLayout->addWidget(m_fileSize);
    fileSizeLayout->addWidget(m_calculating);
    fileSizeLayout->addStretch(1);
    layout->addWidget(makeRow(localized("File Size"), fileSize, this));

    connect(&model, &ImageExportPanelModel::formatChanged, this, &ImageExportOptionsView::showFormat);
    connect(&model, &ImageExportPanelModel::qualityChanged, this, &ImageExportOptionsView::showQuality);
    connect(&model, &ImageExportPanelModel::includeAlphaChanged, this, [this] {
        // Without the blocker, setChecked() would emit toggled and send the value the model has
        // just announced back into it.
        const QSignalBlocker blocker(m_alpha);
        m_alpha->setChecked(m_model.includeAlpha());
    });
    connect(&model, &ImageExportPanelModel::tiffCompressionChanged, this,
            [this] { m_compression->setSelection(int(m_model.tiffCompression())); });
    connect(&model.estimator(), &ImageExportSizeEstimator::stateChanged, this, &ImageExportOptionsView::showEstimate);
    showFormat();
    showQuality();
    showEstimate();
}

// Turns the model's format into its position in the offered list, which is the grid's choice
// value: the third format gives 2. A format that is not in the list selects choice 0, while the
// rows below still follow the model's format.
void ImageExportOptionsView::showFormat() {
    const auto& formats = m_model.formats();
    const auto at = std::find(formats.begin(), formats.end(), m_model.format());
    m_formatGrid->setSelection(at == formats.end() ? 0 : int(at - formats.begin()));
    const ImageExportFormat format = m_model.format();
    // Each row has its own condition, so a format can show several rows or none. Hidden rows take
    // no space in the layout, and those left move up inside the fixed block.
    m_qualityRow->setVisible(ImageExportFormats::isLossy(format));
    m_alphaRow->setVisible(ImageExportFormats::hasAlphaChoice(format));
    m_compressionRow->setVisible(format == ImageExportFormat::tiff);
}

// Slider and label are both filled from the model, which also formats the text, so they cannot
// show different values after a change from elsewhere.
void ImageExportOptionsView::showQuality() {
    m_qualitySlider->showQuality(m_model.quality());
    m_qualityValue->setText(m_model.qualityText());
}

// The estimator's state is reduced to an optional text and two flags. Without a text the label is
// emptied and hidden; a dimmed text is drawn at half opacity.
void ImageExportOptionsView::showEstimate() {
    const auto display = ImageExportPanelModel::fileSizeDisplay(m_model.estimator().state());
    m_fileSize->setText(display.text.value_or(QString()));
    m_fileSize->setVisible(display.text.has_value());
    panelrows::setSecondaryOpacity(m_fileSize, display.dimmed ? 0.5 : 1.0);
    m_calculating->setVisible(display.calculating);
}

} // namespace vesk

#include "moc_ImageExportOptionsView.cpp"
