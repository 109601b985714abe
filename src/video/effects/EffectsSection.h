#pragma once

#include <QWidget>

class QCheckBox;
class QGraphicsOpacityEffect;
class QLabel;

namespace vesk {

class ValueSlider;
class VideoEditorVM;

// The "Effects" section's content: one row with the "Shadow" check box, the intensity
// slider and its percent. While the shadow is off the slider cannot move and both it and
// the percent are dimmed; the stored intensity stays.
class EffectsSection final : public QWidget {
    Q_OBJECT

public:
    explicit EffectsSection(VideoEditorVM& vm, QWidget* parent = nullptr);

    QCheckBox* shadowBox() const { return m_shadow; }
    ValueSlider* intensitySlider() const { return m_intensity; }
    QLabel* percentLabel() const { return m_percent; }
    double sliderOpacity() const;
    double percentOpacity() const;

private:
    void refresh();

    VideoEditorVM& m_vm;
    QCheckBox* m_shadow;
    ValueSlider* m_intensity;
    QLabel* m_percent;
    QGraphicsOpacityEffect* m_sliderOpacity;
    QGraphicsOpacityEffect* m_percentOpacity;
};

} // namespace vesk
