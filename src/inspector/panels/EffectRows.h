#pragma once

#include "inspector/SectionBindings.h"
#include "layers/MosaicShape.h"
#include "layers/StrokeStyle.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;

namespace vesk {

class ColorWell;
class ColorSwatch;
class EditorVM;
class OptionalNumericRow;
class SegmentedPicker;

// The rows the effect-tool panels share (spotlight, simplify, loupe, and the mosaic
// section's corner). Each is built once and shows its binding again in place on refresh().

// "Shape": rectangle, rounded rectangle, ellipse (no polygon: an effect area is dragged out).
class EffectShapeRow final : public QWidget {
    Q_OBJECT

public:
    EffectShapeRow(StyleBinding<MosaicShape> binding, QWidget* parent = nullptr);
    SegmentedPicker* picker() const { return m_picker; }
public slots:
    void refresh();

private:
    StyleBinding<MosaicShape> m_binding;
    SegmentedPicker* m_picker;
};

// The outline "Style": Solid, Dashed, Dotted. `labelWidth` 0 leaves the label its own width.
class BorderStyleRow final : public QWidget {
    Q_OBJECT

public:
    BorderStyleRow(StyleBinding<ArrowLineStyle> binding, int labelWidth = 48, QWidget* parent = nullptr);
    SegmentedPicker* picker() const { return m_picker; }
public slots:
    void refresh();

private:
    StyleBinding<ArrowLineStyle> m_binding;
    SegmentedPicker* m_picker;
};

// "Corner" with "Auto" and a switch, and while a radius is set the 0…40 pt row under an
// empty 48 wide column, reading an unset radius as 0. The switch and the row go through
// their own setters, so the mosaic section can restyle its selected layer from each.
class CornerRadiusRows final : public QWidget {
    Q_OBJECT

public:
    struct Binding {
        std::function<std::optional<double>()> get;
        std::function<void(bool)> setOverride; // the switch
        std::function<void(double)> setRadius; // the slider and the field
    };
    // The plain binding of an optional style value: on stores `firstValue`, off unsets.
    static Binding plain(std::function<std::optional<double>()> get, std::function<void(std::optional<double>)> set,
                         double firstValue);

    // `fixedLabel` keeps "Corner" in the 48 wide column of the panels' rows; the loupe's
    // corner group lets it take its own width.
    CornerRadiusRows(Binding binding, bool fixedLabel = true, QWidget* parent = nullptr);
    OptionalNumericRow* rows() const { return m_rows; }
public slots:
    void refresh();

private:
    Binding m_binding;
    OptionalNumericRow* m_rows;
};

// The spotlight's "Dim Color": a switch, and while a colour is set the well (opaque) and
// four preset swatches under an empty 48 wide column.
class DimColorRows final : public QWidget {
    Q_OBJECT

public:
    explicit DimColorRows(EditorVM& vm, QWidget* parent = nullptr);
    QAbstractButton* toggle() const { return m_toggle; }
    QWidget* colorRow() const { return m_colorRow; }
    ColorWell* well() const { return m_well; }
    ColorSwatch* preset(int index) const { return m_presets.at(std::size_t(index)); }
public slots:
    void refresh();

private:
    EditorVM& m_vm;
    QAbstractButton* m_toggle;
    QWidget* m_colorRow;
    ColorWell* m_well;
    std::vector<ColorSwatch*> m_presets;
};

// A panel hint: caption, secondary colour, wrapping over as many lines as it needs.
QLabel* panelHint(const QString& text, QWidget* parent);

} // namespace vesk
