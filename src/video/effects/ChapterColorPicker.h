#pragma once

#include "layers/CodableColor.h"

#include <QAbstractButton>
#include <QWidget>

#include <array>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace vesk {

class ChapterColorPickerModel;

namespace detail {

// The swatch button: a circle of the colour and its hex code on a rounded plate.
class ColorSwatchButton final : public QAbstractButton {
    Q_OBJECT

public:
    ColorSwatchButton(const ChapterColorPickerModel& model, QWidget* parent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const ChapterColorPickerModel& m_model;
};

// One palette cell: an 18-point circle, ringed 2 points in the text colour when it is the
// picker's colour.
class PaletteCell final : public QAbstractButton {
    Q_OBJECT

public:
    PaletteCell(const ChapterColorPickerModel& model, std::size_t index, QWidget* parent);
    QSize sizeHint() const override { return {18, 18}; }
    bool isSelectedEntry() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const ChapterColorPickerModel& m_model;
    std::size_t m_index;
};

} // namespace detail

// The colour control of the effects panel: an optional label, the swatch button showing
// the colour and its code, and a reset button. The swatch opens a popover with twelve
// palette colours and a hex field. The owner gives the colour (setColor, as often as it
// redraws) and takes `picked` and `resetRequested`; the picker writes nothing itself.
//
// The popover is a child window of the picker: a picker destroyed by its owner's rebuild
// takes its popover along.
class ChapterColorPicker final : public QWidget {
    Q_OBJECT

public:
    explicit ChapterColorPicker(const QString& label = {}, std::optional<int> labelWidth = std::nullopt,
                                QWidget* parent = nullptr);
    ~ChapterColorPicker() override;

    ChapterColorPickerModel& model() const { return *m_model; }
    void setColor(const CodableColor& color);

    QLabel* label() const { return m_label; }
    QAbstractButton* swatchButton() const { return m_swatch; }
    QToolButton* resetButton() const { return m_reset; }
    QWidget* popover() const { return m_popover; }
    QLineEdit* hexField() const { return m_hexField; }
    QToolButton* applyButton() const { return m_apply; }
    detail::PaletteCell* paletteCell(std::size_t index) const { return m_cells.at(index); }

signals:
    void picked(const vesk::CodableColor& color);
    void resetRequested();

private:
    void buildPopover();
    void presentedChanged();
    void placePopover();

    ChapterColorPickerModel* m_model;
    QLabel* m_label = nullptr;
    detail::ColorSwatchButton* m_swatch;
    QToolButton* m_reset;
    QWidget* m_popover = nullptr;
    QLineEdit* m_hexField = nullptr;
    QToolButton* m_apply = nullptr;
    std::array<detail::PaletteCell*, 12> m_cells{};
};

} // namespace vesk
