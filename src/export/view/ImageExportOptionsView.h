#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;

namespace vesk {

class ChoiceGrid;
class ImageExportPanelModel;
class QualitySlider;
class SegmentedPicker;

// The options pane of the image save panel, 320 wide: the format grid, the rows the
// chosen format uses (quality, alpha, TIFF compression) in a block that keeps its 48
// pixels whatever it holds, the output size and the live file-size estimate. It holds no
// state: every value is read from the model, and every change goes to it.
class ImageExportOptionsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;
    static constexpr int kOptionsBlockHeight = 48;

    explicit ImageExportOptionsView(ImageExportPanelModel& model, QWidget* parent = nullptr);

    ChoiceGrid* formatGrid() const { return m_formatGrid; }
    QWidget* qualityRow() const { return m_qualityRow; }
    QWidget* alphaRow() const { return m_alphaRow; }
    QWidget* compressionRow() const { return m_compressionRow; }
    QWidget* optionsBlock() const { return m_optionsBlock; }
    QualitySlider* qualitySlider() const { return m_qualitySlider; }
    QCheckBox* alphaCheckBox() const { return m_alpha; }
    SegmentedPicker* compressionPicker() const { return m_compression; }
    QLabel* qualityValueLabel() const { return m_qualityValue; }
    QLabel* outputSizeLabel() const { return m_outputSize; }
    QLabel* fileSizeLabel() const { return m_fileSize; }
    QLabel* calculatingLabel() const { return m_calculating; }

private:
    void showFormat();
    void showQuality();
    void showEstimate();

    ImageExportPanelModel& m_model;
    ChoiceGrid* m_formatGrid = nullptr;
    QWidget* m_optionsBlock = nullptr;
    QWidget* m_qualityRow = nullptr;
    QWidget* m_alphaRow = nullptr;
    QWidget* m_compressionRow = nullptr;
    QualitySlider* m_qualitySlider = nullptr;
    QLabel* m_qualityValue = nullptr;
    QCheckBox* m_alpha = nullptr;
    SegmentedPicker* m_compression = nullptr;
    QLabel* m_outputSize = nullptr;
    QLabel* m_fileSize = nullptr;
    QLabel* m_calculating = nullptr;
};

} // namespace vesk
