#pragma once

#include <QLineEdit>

namespace vesk {

// A field that shows a number in the user's locale with a fixed number of fraction digits
// and commits the user's number on Return or when it loses the focus. Text that does not
// read as a finite number in the field's locale ("abc", "nan", "1e999", nothing) puts the
// shown number back and commits nothing.
class NumberField final : public QLineEdit {
    Q_OBJECT

public:
    explicit NumberField(int fractionDigits = 0, QWidget* parent = nullptr);

    double value() const { return m_value; }
    // Shows `value`; text that already reads as it is left alone, caret and selection with it.
    void setValue(double value);
    QString format(double value) const;

signals:
    void committed(double value);

private:
    void commitText();

    int m_fractionDigits;
    double m_value = 0;
};

} // namespace vesk
