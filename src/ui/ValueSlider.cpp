/*
 * Maps a range of doubles onto the integer positions of a QSlider and back. A user's move runs
 * through valueChanged to userMoved, which converts the position and emits valueEdited; a value
 * set by the program goes through positionOf with signals blocked, so it stays silent.
 */
#include "ui/ValueSlider.h"

#include <QSignalBlocker>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vesk {
namespace {

constexpr int kContinuousPositions = 1000;

} // namespace

ValueSlider::ValueSlider(double minimum, double maximum, std::optional<double> step, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), m_minimum(std::min(minimum, maximum)), m_maximum(std::max(minimum, maximum)),
      m_step(step && *step > 0 ? step : std::nullopt), m_value(m_minimum) {
    // The step count is rounded: 0 to 10 with step 3 gives a top position of 3, with stops at 0,
    // 3, 6 and 10.
    const int positions = m_step ? std::max(1, static_cast<int>(std::lround((m_maximum - m_minimum) / *m_step)))
                                 : kContinuousPositions;
    const QSignalBlocker blocker(this);
    setRange(0, positions);
    setSingleStep(1);
    setPageStep(std::max(1, positions / 10));
    setValue(0);
    // Every change of position that is not ours comes from the user: setDoubleValue moves
    // the knob with the signals blocked.
    connect(this, &QSlider::valueChanged, this, &ValueSlider::userMoved);
}

void ValueSlider::setDoubleValue(double value) {
    // Stored unclamped, and even while the knob is held; only the drawing is skipped then.
    m_value = value;
    if (isSliderDown())
        return;
    const QSignalBlocker blocker(this);
    setValue(positionOf(value));
}

int ValueSlider::positionOf(double value) const {
    if (std::isnan(value) || m_maximum <= m_minimum)
        return minimum();
    const double fraction = std::clamp((value - m_minimum) / (m_maximum - m_minimum), 0.0, 1.0);
    return static_cast<int>(std::lround(fraction * maximum()));
}

double ValueSlider::valueAt(int position) const {
    // The top returns m_maximum itself, so neither rounding nor an uneven step misses the end.
    if (position >= maximum())
        return m_maximum;
    if (m_step)
        return std::min(m_maximum, m_minimum + position * *m_step);
    return m_minimum + (m_maximum - m_minimum) * position / maximum();
}

void ValueSlider::userMoved(int position) {
    m_value = valueAt(position);
    emit valueEdited(m_value);
}

void ValueSlider::wheelEvent(QWheelEvent* event) {
    // One notch, one step: the default moves three steps a notch and scales with the
    // desktop's scroll setting.
    const QPoint angle = event->angleDelta();
    m_wheelRemainder += std::abs(angle.y()) >= std::abs(angle.x()) ? angle.y() : -angle.x();
    // Small deltas add up: three of 40 make one notch. Division truncates toward zero, so -150
    // gives one notch back and leaves -30.
    const int notches = m_wheelRemainder / 120;
    m_wheelRemainder -= notches * 120;
    if (notches != 0)
        setValue(value() + (invertedControls() ? -notches : notches));
    event->accept();
}

} // namespace vesk

#include "moc_ValueSlider.cpp"
