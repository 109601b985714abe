/*
 * Builds a numeric row whose value may be unset by wrapping a NumericSliderRow and adding a
 * checkbox over the same binding. The checkbox and the inner row both write through the binding's
 * set, and what they show is read back through its get, so the widgets hold no state of their own.
 * Nothing here listens to the model, so a change made elsewhere shows only after refresh() is
 * called. The two functions at the end fill in the spec and the binding for particular rows.
 */
#include "inspector/rows/OptionalNumericRow.h"

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "foundation/Localization.h"
#include "inspector/rows/NumericSliderRow.h"
#include "ui/ControlSize.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vesk {

OptionalNumericRow::OptionalNumericRow(NumericRowSpec spec, Binding binding, Layout layout, const QString& help,
                                       QWidget* parent)
    : QWidget(parent), m_binding(std::move(binding)), m_toggle(new QCheckBox(this)),
      m_auto(new QLabel(localized("Auto"), this)) {
    const QFont caption = captionFont(font());
    // A click on the switch leaves the keyboard focus where it is (a text being typed on
    // the canvas stays open); Tab still reaches it.
    m_toggle->setFocusPolicy(Qt::TabFocus);
    auto* label = new QLabel(spec.label, this);
    m_title = label;
    label->setFont(caption);
    m_auto->setFont(caption);
    m_auto->setForegroundRole(QPalette::PlaceholderText);

    // This row draws the title itself, so the inner label is blank. In the panel layout its width
    // stays above 0, so NumericSliderRow still adds the empty label and the slider starts past the
    // title's column; inline, the 0 leaves the label out.
    NumericRowSpec inner = spec;
    inner.label.clear();
    inner.labelWidth = layout == Layout::inlineRow ? 0 : spec.labelWidth;
    m_row = new NumericSliderRow(
        inner,
        [this] {
            // The inner row needs a plain number and is refreshed even while hidden, so an unset
            // value or an empty get reads as unsetStandIn.
            const std::optional<double> value = m_binding.get ? m_binding.get() : std::nullopt;
            return value.value_or(m_binding.unsetStandIn);
        },
        [this](double value) {
            // The double becomes a filled optional, so the slider and field can never unset the
            // value; only the toggle passes nullopt.
            if (m_binding.set)
                m_binding.set(value);
        },
        this);

    if (layout == Layout::inlineRow) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        label->setFixedWidth(72);
        row->addWidget(label);
        m_toggle->setToolTip(help);
        m_toggle->setFont(controlFont(font(), ControlSize::small));
        row->addWidget(m_toggle);
        row->addWidget(m_auto);
        // The spacer and the inner row share the same stretch and refresh() shows one at a time,
        // so "Auto" stays at the left while the value is unset.
        m_autoSpacer = new QWidget(this);
        m_autoSpacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        row->addWidget(m_autoSpacer, 1);
        row->addWidget(m_row, 1);
    } else {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        auto* first = new QHBoxLayout;
        first->setContentsMargins(0, 0, 0, 0);
        label->setFixedWidth(spec.labelWidth);
        first->addWidget(label);
        first->addStretch(1);
        first->addWidget(m_auto);
        m_toggle->setFont(controlFont(font(), ControlSize::mini));
        first->addWidget(m_toggle);
        column->addLayout(first);
        column->addWidget(m_row);
    }

    // firstValue is called at the moment of switching on, so it can depend on the current state.
    // Its result is stored without the clamping and snapping that typed values get.
    connect(m_toggle, &QAbstractButton::toggled, this, [this](bool on) {
        if (m_binding.set)
            m_binding.set(on ? std::optional<double>(m_binding.firstValue ? m_binding.firstValue() : 0)
                             : std::nullopt);
        refresh();
    });
    refresh();
}

void OptionalNumericRow::refresh() {
    const bool set = m_binding.get && m_binding.get().has_value();
    {
        // Without the blocker, showing a value set elsewhere would emit toggled and store
        // firstValue over it: a panel value of 20 would turn into 12.
        const QSignalBlocker block(m_toggle);
        m_toggle->setChecked(set);
    }
    m_auto->setVisible(!set);
    if (m_autoSpacer)
        m_autoSpacer->setVisible(!set);
    m_row->setVisible(set);
    m_row->refresh();
}

OptionalNumericRow* stepCornerRow(EditorVM& vm, QWidget* parent) {
    ToolStyleState* styles = vm.styles();
    // The lambdas keep the bare styles pointer, which must outlive the row. Switching on at a step
    // radius of 20 stores 6; at 5, the product 1.5 is raised to 2.
    OptionalNumericRow::Binding binding{
        [styles] { return styles->stepCornerRadius(); },
        [styles](std::optional<double> value) { styles->setStepCornerRadius(value); },
        [styles] { return stepCornerFirstValue(styles->stepRadius()); },
        0,
    };
    return new OptionalNumericRow({localized("Corner"), 72, 0, 40, 1, 1, 0, "pt", {}}, std::move(binding),
                                  OptionalNumericRow::Layout::inlineRow, localized("Override corner radius"), parent);
}

OptionalNumericRow* panelOptionalRow(const QString& label, double lower, double upper,
                                     OptionalNumericRow::Binding binding, QWidget* parent) {
    // A firstValue given by the caller wins over the default.
    if (!binding.firstValue)
        binding.firstValue = [] { return kPanelOptionalFirstValue; };
    return new OptionalNumericRow({label, 48, lower, upper, 1, 1, 0, "pt", {}}, std::move(binding),
                                  OptionalNumericRow::Layout::panel, {}, parent);
}

} // namespace vesk
