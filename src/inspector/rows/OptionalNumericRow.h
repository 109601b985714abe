#pragma once

#include "inspector/rows/NumericField.h"

#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;

namespace vesk {

class EditorVM;
class NumericSliderRow;

// A numeric row for a style value that may be unset: a toggle that is on while the value
// is set; switching it on stores the first value, off stores nothing; while unset the row
// shows "Auto". The inline layout keeps everything on one line under a 72 wide label; the
// panel layout puts label, "Auto" and a switch on a first line (the "Auto" switch header)
// and the slider row, under a blank column as wide as the label's (48 in the tool panels,
// 72 in the style sections), on a second line shown only while the value is set.
class OptionalNumericRow final : public QWidget {
    Q_OBJECT

public:
    enum class Layout { inlineRow, panel };

    struct Binding {
        std::function<std::optional<double>()> get;
        std::function<void(std::optional<double>)> set;
        std::function<double()> firstValue;
        double unsetStandIn = 0; // what the slider and field read while unset
    };

    OptionalNumericRow(NumericRowSpec spec, Binding binding, Layout layout, const QString& help,
                       QWidget* parent = nullptr);

    void refresh();
    QAbstractButton* toggle() const { return m_toggle; }
    NumericSliderRow* numericRow() const { return m_row; }
    QLabel* autoLabel() const { return m_auto; }
    QLabel* titleLabel() const { return m_title; }

private:
    Binding m_binding;
    QAbstractButton* m_toggle;
    QLabel* m_auto;
    QLabel* m_title = nullptr;
    QWidget* m_autoSpacer = nullptr;
    NumericSliderRow* m_row;
};

// The step badge's "Corner" row: inline, 0…40 pt, switching on stores 0.3 × the step
// radius (at least 2), with the help "Override corner radius".
OptionalNumericRow* stepCornerRow(EditorVM& vm, QWidget* parent = nullptr);
// A panel "Corner" or "Thick" row bound to an optional style value; on stores 12.
OptionalNumericRow* panelOptionalRow(const QString& label, double lower, double upper,
                                     OptionalNumericRow::Binding binding, QWidget* parent = nullptr);

} // namespace vesk
