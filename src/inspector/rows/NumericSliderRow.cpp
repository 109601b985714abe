#include "inspector/rows/NumericSliderRow.h"

#include "foundation/Localization.h"
#include "ui/ControlSize.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>

namespace vesk {

NumericSliderRow::NumericSliderRow(NumericRowSpec spec, std::function<double()> get, std::function<void(double)> set,
                                   QWidget* parent)
    : QWidget(parent), m_spec(std::move(spec)), m_get(std::move(get)), m_set(std::move(set)),
      m_slider(new QSlider(Qt::Horizontal, this)), m_field(new QLineEdit(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    const QFont caption = captionFont(font());
    if (m_spec.labelWidth > 0) {
        auto* label = new QLabel(m_spec.label, this);
        label->setFont(caption);
        label->setFixedWidth(m_spec.labelWidth);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        layout->addWidget(label);
    }

    m_slider->setFont(controlFont(font(), ControlSize::small));
    m_slider->setRange(0, sliderStepCount(m_spec));
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    m_slider->setMinimumWidth(20);
    m_slider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(m_slider, 1);

    // DejaVu Sans has digits of one width, which keeps the field's numbers from jiggling.
    m_field->setFont(caption);
    m_field->setFixedWidth(54);
    m_field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_field->setPlaceholderText({});
    layout->addWidget(m_field);

    if (!m_spec.unit.isEmpty()) {
        m_unit = new QLabel(m_spec.unit, this);
        m_unit->setFont(caption);
        m_unit->setForegroundRole(QPalette::PlaceholderText);
        m_unit->setFixedWidth(m_spec.unitColumnWidth());
        layout->addWidget(m_unit);
    }

    connect(m_slider, &QSlider::valueChanged, this, [this](int index) {
        if (m_set)
            m_set(valueForSliderIndex(m_spec, index));
        refresh();
    });
    connect(m_slider, &QSlider::sliderPressed, this, [this] {
        if (m_spec.editingChanged)
            m_spec.editingChanged(true);
    });
    connect(m_slider, &QSlider::sliderReleased, this, [this] {
        if (m_spec.editingChanged)
            m_spec.editingChanged(false);
    });
    connect(m_field, &QLineEdit::editingFinished, this, &NumericSliderRow::commitField);
    if (m_spec.commitWhileTyping) {
        // Every text that reads as a number is written at once; the field keeps the text
        // as typed (refresh leaves a modified, focused field alone) until Return or
        // leaving it shows the stored value.
        connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
            const std::optional<double> value = commitNumericFieldText(text, m_spec);
            if (value && m_set)
                m_set(*value);
        });
        // A click on the slider must not take the keyboard focus from a text being typed
        // on the canvas.
        m_slider->setFocusPolicy(Qt::TabFocus);
    }
    refresh();
}

void NumericSliderRow::setUnitColumnFixed(bool fixed) {
    if (!m_unit)
        return;
    if (fixed)
        m_unit->setFixedWidth(m_spec.unitColumnWidth());
    else {
        m_unit->setMinimumWidth(0);
        m_unit->setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

void NumericSliderRow::refresh() {
    if (!m_get)
        return;
    const double value = m_get();
    if (!m_slider->isSliderDown()) {
        const QSignalBlocker block(m_slider);
        m_slider->setValue(sliderIndexForValue(m_spec, value));
    }
    // Text being typed stays until it is committed.
    if (!(m_field->hasFocus() && m_field->isModified())) {
        const QSignalBlocker block(m_field);
        m_field->setText(formatNumericFieldText(value, m_spec.displayScale, m_spec.decimals, m_spec.lower));
    }
}

void NumericSliderRow::commitField() {
    if (m_spec.commitOnlyTypedText && !m_field->isModified()) {
        refresh();
        return;
    }
    const std::optional<double> value = commitNumericFieldText(m_field->text(), m_spec);
    m_field->setModified(false);
    if (value && m_set)
        m_set(*value);
    // Whatever was typed, the field shows what is stored now.
    refresh();
}

} // namespace vesk
