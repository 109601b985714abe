/*
 * Keeps the last accepted number in m_value beside the text being edited. setValue changes both
 * without emitting committed, while commitText parses the text and either adopts it or restores
 * the old number.
 */
#include "ui/NumberField.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace vesk {

NumberField::NumberField(int fractionDigits, QWidget* parent)
    : QLineEdit(parent), m_fractionDigits(std::max(0, fractionDigits)) {
    setText(format(m_value));
    // editingFinished comes on Return and on focus loss, once each.
    connect(this, &QLineEdit::editingFinished, this, &NumberField::commitText);
}

QString NumberField::format(double value) const { return locale().toString(value, 'f', m_fractionDigits); }

void NumberField::setValue(double value) {
    m_value = value;
    const QString shown = format(value);
    if (text() != shown)
        setText(shown);
}

void NumberField::commitText() {
    bool ok = false;
    const double typed = locale().toDouble(text().trimmed(), &ok);
    if (!ok || !std::isfinite(typed)) {
        setText(format(m_value));
        return;
    }
    m_value = typed;
    // Only the display is rounded: with 0 fraction digits a typed 2.6 shows as 3, while m_value
    // and the signal carry 2.6.
    setText(format(typed));
    emit committed(typed);
}

} // namespace vesk

#include "moc_NumberField.cpp"
