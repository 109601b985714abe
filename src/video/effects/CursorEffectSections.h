#pragma once

#include "layers/CodableColor.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace vesk {

class ChapterColorPicker;
class SwitchToggle;
class ValueSlider;
class VideoEditorVM;
class VideoPanelSection;

namespace detail {

// A section whose header switch turns an export effect on, with two slider rows and a
// colour row shown only while it is on. Turning it off keeps every stored value.
class CursorEffectSection : public QWidget {
    Q_OBJECT

public:
    SwitchToggle* toggle() const { return m_toggle; }
    QWidget* rows() const { return m_rows; }
    ValueSlider* firstSlider() const { return m_first; }
    ValueSlider* secondSlider() const { return m_second; }
    QLabel* firstValue() const { return m_firstValue; }
    QLabel* secondValue() const { return m_secondValue; }
    ChapterColorPicker* colorPicker() const { return m_color; }

protected:
    struct Binding {
        const char* toggleTitle;
        std::function<bool()> isOn;
        std::function<void(bool)> setOn;
        std::function<double()> first;
        std::function<void(double)> setFirst;
        std::function<QString(double)> firstText;
        std::function<double()> second;
        std::function<void(double)> setSecond;
        std::function<QString(double)> secondText;
        std::function<CodableColor()> color;
        std::function<void(const CodableColor&)> pick;
        std::function<void()> reset;
    };

    CursorEffectSection(VideoPanelSection& section, const char* firstTitle, double firstMin, double firstMax,
                        const char* secondTitle, double secondMin, double secondMax, Binding binding);
    void refresh();

private:
    Binding m_binding;
    SwitchToggle* m_toggle;
    QWidget* m_rows;
    ValueSlider* m_first;
    ValueSlider* m_second;
    QLabel* m_firstValue;
    QLabel* m_secondValue;
    ChapterColorPicker* m_color;
};

} // namespace detail

// "Cursor Trail": "Show Cursor Trail" in the header; Fade, Width and Color while on.
class CursorTrailSection final : public detail::CursorEffectSection {
    Q_OBJECT

public:
    CursorTrailSection(VideoPanelSection& section, VideoEditorVM& vm);
    ValueSlider* fadeSlider() const { return firstSlider(); }
    ValueSlider* widthSlider() const { return secondSlider(); }
};

// "Click Ripple": "Show Click Ripple" in the header; Duration, Radius and Color while on.
class ClickRippleSection final : public detail::CursorEffectSection {
    Q_OBJECT

public:
    ClickRippleSection(VideoPanelSection& section, VideoEditorVM& vm);
    ValueSlider* durationSlider() const { return firstSlider(); }
    ValueSlider* radiusSlider() const { return secondSlider(); }
};

} // namespace vesk
