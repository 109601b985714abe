#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;

namespace vesk {

class ChapterColorPicker;
class SwitchToggle;
class ValueSlider;
class VideoEditorVM;
class VideoPanelSection;

// The "Background" section: the header's "Show Background" switch and the same toggle in
// the content, both through the model's background switch (a bare background gets a
// padding of 32); while it is on, the canvas colour and the Padding and Corners sliders.
class BackgroundSection final : public QWidget {
    Q_OBJECT

public:
    // Places its content in `section` and its switch in the section's header.
    BackgroundSection(VideoPanelSection& section, VideoEditorVM& vm);

    SwitchToggle* accessorySwitch() const { return m_accessory; }
    QCheckBox* showToggle() const { return m_toggle; }
    QWidget* styleRows() const { return m_styleRows; }
    ChapterColorPicker* colorPicker() const { return m_color; }
    ValueSlider* paddingSlider() const { return m_padding; }
    ValueSlider* cornersSlider() const { return m_corners; }
    QLabel* paddingValue() const { return m_paddingValue; }
    QLabel* cornersValue() const { return m_cornersValue; }

private:
    void refresh();

    VideoEditorVM& m_vm;
    SwitchToggle* m_accessory;
    QCheckBox* m_toggle;
    QWidget* m_styleRows;
    ChapterColorPicker* m_color;
    ValueSlider* m_padding;
    ValueSlider* m_corners;
    QLabel* m_paddingValue;
    QLabel* m_cornersValue;
};

} // namespace vesk
