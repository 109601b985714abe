#pragma once

#include "inspector/rows/NumericField.h"

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QSlider;

namespace vesk {

// A numeric option row: label column, slider, a 54 wide field and the unit, bound to one
// number through `get` and `set`. The row never rebuilds itself: refresh() shows the bound
// value again (under signal blockers, writing nothing back), so a drag in progress and a
// field being typed into survive every published change. The slider works in whole step
// indices and rests at its end for a value outside the range, while the field shows the
// value itself.
class NumericSliderRow final : public QWidget {
    Q_OBJECT

public:
    NumericSliderRow(NumericRowSpec spec, std::function<double()> get, std::function<void(double)> set,
                     QWidget* parent = nullptr);

    void refresh();
    // The gradient angle's "°" follows the field without a fixed column.
    void setUnitColumnFixed(bool fixed);

    const NumericRowSpec& spec() const { return m_spec; }
    QSlider* slider() const { return m_slider; }
    QLineEdit* field() const { return m_field; }
    QLabel* unitLabel() const { return m_unit; }

private:
    void commitField();

    NumericRowSpec m_spec;
    std::function<double()> m_get;
    std::function<void(double)> m_set;
    QSlider* m_slider;
    QLineEdit* m_field;
    QLabel* m_unit = nullptr;
};

} // namespace vesk
