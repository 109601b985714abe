#pragma once

#include <QWidget>

class QComboBox;
class QLabel;

namespace vesk {

class SwitchToggle;
class ValueSlider;
class VideoEditorVM;
class VideoPanelSection;

// The "Webcam" section: the header's "Visible" switch and, while the webcam shows, its
// Position, Size and Mask menus, the Scale row for a custom size and the X and Y rows for
// a custom position. Every change stores a whole layout and re-arms the autosave; none
// records an undo step. A stored value a slider cannot show (a scale of 1.5) sits at the
// slider's end with its true number beside it, and is never written back.
class WebcamSection final : public QWidget {
    Q_OBJECT

public:
    // Places its content in `section` and its switch in the section's header.
    WebcamSection(VideoPanelSection& section, VideoEditorVM& vm);

    SwitchToggle* visibleSwitch() const { return m_visible; }
    QComboBox* positionMenu() const { return m_position; }
    QComboBox* sizeMenu() const { return m_size; }
    QComboBox* maskMenu() const { return m_mask; }
    QWidget* scaleRow() const { return m_scaleRow; }
    ValueSlider* scaleSlider() const { return m_scale; }
    QLabel* scaleValue() const { return m_scaleValue; }
    QWidget* xRow() const { return m_xRow; }
    QWidget* yRow() const { return m_yRow; }
    ValueSlider* xSlider() const { return m_x; }
    ValueSlider* ySlider() const { return m_y; }
    QLabel* xValue() const { return m_xValue; }
    QLabel* yValue() const { return m_yValue; }

private:
    void refresh();

    VideoEditorVM& m_vm;
    SwitchToggle* m_visible;
    QComboBox* m_position;
    QComboBox* m_size;
    QComboBox* m_mask;
    QWidget* m_scaleRow;
    ValueSlider* m_scale;
    QLabel* m_scaleValue;
    QWidget* m_xRow;
    QWidget* m_yRow;
    ValueSlider* m_x;
    ValueSlider* m_y;
    QLabel* m_xValue;
    QLabel* m_yValue;
};

} // namespace vesk
