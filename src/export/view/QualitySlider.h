#pragma once

#include <QSlider>

namespace vesk {

// The quality slider of the export options: 0 to 100 percent without steps (the slider
// runs on hundredths, so a drag moves the quality continuously). Assistive technology
// reads its value as the rounded percent ("85%").
class QualitySlider : public QSlider {
    Q_OBJECT
public:
    static constexpr int kStepsPerPercent = 100;

    explicit QualitySlider(QWidget* parent = nullptr);

    double quality() const { return double(value()) / kStepsPerPercent; }
    // Moves the knob without reporting a change.
    void showQuality(double quality);
    // The rounded percent with a percent sign.
    static QString percentText(double quality);

signals:
    // The user moved the knob.
    void qualityChanged(double quality);
};

} // namespace vesk
