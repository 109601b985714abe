#pragma once

#include <QSlider>

#include <optional>

namespace vesk {

// A horizontal slider over a closed range of doubles, with an optional step (without one
// it moves in a thousand parts of the range). It shows a value and reports only what the
// user does: a drag, the arrow and page keys and the wheel send valueEdited; setValue
// never does. A value outside the range is drawn at the nearest end and kept as it is,
// so showing a stored value never writes it back. While the user holds the knob, a value
// shown from outside does not move it.
class ValueSlider final : public QSlider {
    Q_OBJECT

public:
    ValueSlider(double minimum, double maximum, std::optional<double> step = std::nullopt, QWidget* parent = nullptr);

    double minimumValue() const { return m_minimum; }
    double maximumValue() const { return m_maximum; }
    // The value last shown or edited (as given, possibly outside the range).
    double doubleValue() const { return m_value; }
    void setDoubleValue(double value);

signals:
    void valueEdited(double value);

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    int positionOf(double value) const;
    double valueAt(int position) const;
    void userMoved(int position);

    double m_minimum;
    double m_maximum;
    std::optional<double> m_step;
    double m_value;
    int m_wheelRemainder = 0;
};

} // namespace vesk
