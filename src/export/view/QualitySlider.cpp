/*
 * Runs a horizontal slider on hundredths of a percent and presents it to assistive technology in
 * whole percent. The constructor registers a factory, which Qt calls when an accessibility client
 * asks for a widget's interface. A changed value is emitted as a fractional quality, while
 * showQuality sets the value silently, so a caller can mirror its own state without a feedback
 * loop.
 */
#include "export/view/QualitySlider.h"

#include "foundation/Localization.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QSignalBlocker>

#include <cmath>

namespace vesk {
namespace {

class QualitySliderAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit QualitySliderAccessible(QualitySlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return QualitySlider::percentText(slider()->quality());
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return int(std::round(slider()->quality())); }
    void setCurrentValue(const QVariant& value) override {
        // Uses the ordinary setValue, so a change from assistive technology emits qualityChanged
        // as a drag does; 85 becomes 8500 steps.
        slider()->setValue(int(std::round(value.toDouble() * QualitySlider::kStepsPerPercent)));
    }
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    QualitySlider* slider() const { return static_cast<QualitySlider*>(widget()); }
};

QAccessibleInterface* qualitySliderAccessible(const QString& className, QObject* object) {
    if (className == QLatin1StringView("vesk::QualitySlider") && object)
        return new QualitySliderAccessible(static_cast<QualitySlider*>(object));
    // Null tells Qt to go on to other factories, so other widgets keep their own interfaces.
    return nullptr;
}

} // namespace

QualitySlider::QualitySlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    static const bool installed = [] {
        QAccessible::installFactory(qualitySliderAccessible);
        return true;
    }();
    (void)installed;
    setRange(0, 100 * kStepsPerPercent);
    setSingleStep(kStepsPerPercent);
    setPageStep(10 * kStepsPerPercent);
    setAccessibleName(localized("Quality"));
    connect(this, &QSlider::valueChanged, this, [this](int) { emit qualityChanged(quality()); });
}

void QualitySlider::showQuality(double quality) {
    // Holds back valueChanged, from which qualityChanged is emitted; the knob still repaints, as
    // that needs no signal.
    const QSignalBlocker blocker(this);
    setValue(int(std::round(quality * kStepsPerPercent)));
}

QString QualitySlider::percentText(double quality) {
    return QString::number(qint64(std::round(quality))) + QLatin1Char('%');
}

} // namespace vesk

#include "moc_QualitySlider.cpp"
