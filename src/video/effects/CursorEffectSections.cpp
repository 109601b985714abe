/*
 * Builds the two cursor effect sections, trail and click ripple, from one shared base. The base
 * lays out a header switch, two slider rows and a colour row, and reaches the editor only through
 * the functions of a Binding. An edit goes from a control through the Binding into VideoEditorVM;
 * the editor's change signal then runs refresh, which reads the values back into the controls. The
 * derived constructors supply the Binding, connect the signals and make the first refresh, so a
 * new effect needs those three steps too.
 */
#include "video/effects/CursorEffectSections.h"

#include "foundation/Localization.h"
#include "ui/ControlSize.h"
#include "ui/RowLabel.h"
#include "ui/SwitchToggle.h"
#include "ui/ValueSlider.h"
#include "video/effects/ChapterColorPicker.h"
#include "video/effects/SettingsRowWidgets.h"
#include "video/effects/VideoPanelSection.h"
#include "video/effects/model/EffectRows.h"
#include "video/model/VideoEditorVM.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vesk {
namespace detail {

// The widget is a child of the section's content and adds itself to the content layout, so a
// caller only has to construct it with new. The constructor leaves the controls unfilled, because
// the derived class still has to connect its signals and call refresh.
CursorEffectSection::CursorEffectSection(VideoPanelSection& section, const char* firstTitle, double firstMin,
                                         double firstMax, const char* secondTitle, double secondMin, double secondMax,
                                         Binding binding)
    : QWidget(section.content()), m_binding(std::move(binding)) {
    m_toggle = new SwitchToggle(localized(m_binding.toggleTitle), ControlSize::mini);
    section.setAccessory(m_toggle);
    section.contentLayout()->addWidget(this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_rows = new QWidget(this);
    outer->addWidget(m_rows);
    auto* column = new QVBoxLayout(m_rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Builds one slider row and hands its two widgets back through the reference parameters, so
    // m_first, m_firstValue and their second counterparts are set here. The slider has the
    // stretch, and the value text keeps 42 pixels, so a longer or shorter text does not resize the
    // slider.
    auto sliderRow = [this, column](const char* title, double minimum, double maximum, ValueSlider*& slider,
                                    QLabel*& value) {
        auto* row = new QWidget(m_rows);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(rowLabel(title, row));
        slider = new ValueSlider(minimum, maximum, std::nullopt, row);
        slider->setAccessibleName(localized(title));
        layout->addWidget(slider, 1);
        value = valueText(42, row);
        layout->addWidget(value);
        column->addWidget(row);
    };
    sliderRow(firstTitle, firstMin, firstMax, m_first, m_firstValue);
    sliderRow(secondTitle, secondMin, secondMax, m_second, m_secondValue);
    m_color = new ChapterColorPicker(localized("Color"), 58, m_rows);
    column->addWidget(m_color);

    // Qt emits clicked for a user's click but not for setChecked, so the setChecked in refresh
    // does not write the state back to the editor.
    connect(m_toggle, &QCheckBox::clicked, this, [this](bool on) { m_binding.setOn(on); });
    connect(m_first, &ValueSlider::valueEdited, this, [this](double value) { m_binding.setFirst(value); });
    connect(m_second, &ValueSlider::valueEdited, this, [this](double value) { m_binding.setSecond(value); });
    connect(m_color, &ChapterColorPicker::picked, this, [this](const CodableColor& color) { m_binding.pick(color); });
    connect(m_color, &ChapterColorPicker::resetRequested, this, [this] { m_binding.reset(); });
}

// Reads the whole state again whichever signal arrived, so one slot serves each of them. A drag of
// the first slider, for instance, runs setFirst, the editor reports the change, and the text
// beside the slider is then formatted from the stored value rather than from the slider's.
void CursorEffectSection::refresh() {
    const bool on = m_binding.isOn();
    m_toggle->setChecked(on);
    // Hides the container with its three rows at once. The lines below still fill the hidden
    // controls, so they are up to date when the switch turns on again.
    m_rows->setVisible(on);
    m_first->setDoubleValue(m_binding.first());
    m_firstValue->setText(m_binding.firstText(m_binding.first()));
    m_second->setDoubleValue(m_binding.second());
    m_secondValue->setText(m_binding.secondText(m_binding.second()));
    m_color->setColor(m_binding.color());
}

} // namespace detail

// The Binding is filled by position: switch, then getter, setter and text for the first slider,
// the same for the second, then the colour functions. Fade is first and width is second, in step
// with the titles and ranges above them. Swapping the two getters would still compile, as both
// return double. The lambdas hold the editor by reference, so it must outlive the section.
CursorTrailSection::CursorTrailSection(VideoPanelSection& section, VideoEditorVM& vm)
    : CursorEffectSection(section, EffectRows::kTrailFade.title, EffectRows::kTrailFade.minimum,
                          EffectRows::kTrailFade.maximum, EffectRows::kTrailWidth.title,
                          EffectRows::kTrailWidth.minimum, EffectRows::kTrailWidth.maximum,
                          Binding{"Show Cursor Trail",
                                  [&vm] { return vm.showCursorTrail(); },
                                  [&vm](bool on) { vm.setShowCursorTrail(on); },
                                  [&vm] { return vm.cursorTrailWindowSec(); },
                                  [&vm](double v) { vm.setCursorTrailWindowSec(v); },
                                  EffectRows::fadeText,
                                  [&vm] { return vm.cursorTrailWidth(); },
                                  [&vm](double v) { vm.setCursorTrailWidth(v); },
                                  EffectRows::widthText,
                                  [&vm] { return EffectRows::trailColor(vm); },
                                  [&vm](const CodableColor& c) { EffectRows::pickTrailColor(vm, c); },
                                  [&vm] { EffectRows::resetTrailColor(vm); }}) {
    // The braced list needs signals of one type, so a signal with another signature has to be
    // connected on its own. The slot is named through the derived class because refresh is
    // protected in the base.
    for (auto signal : {&VideoEditorVM::showCursorTrailChanged, &VideoEditorVM::cursorTrailWindowSecChanged,
                        &VideoEditorVM::cursorTrailWidthChanged, &VideoEditorVM::cursorTrailColorRGBAChanged})
        connect(&vm, signal, this, &CursorTrailSection::refresh);
    // Shows the editor's present values, since no signal has to arrive before the section is first
    // seen.
    refresh();
}

// Same positions as the trail section: duration is the first slider and radius the second, which
// durationSlider and radiusSlider rely on.
ClickRippleSection::ClickRippleSection(VideoPanelSection& section, VideoEditorVM& vm)
    : CursorEffectSection(section, EffectRows::kRippleDuration.title, EffectRows::kRippleDuration.minimum,
                          EffectRows::kRippleDuration.maximum, EffectRows::kRippleRadius.title,
                          EffectRows::kRippleRadius.minimum, EffectRows::kRippleRadius.maximum,
                          Binding{"Show Click Ripple",
                                  [&vm] { return vm.showClickRipple(); },
                                  [&vm](bool on) { vm.setShowClickRipple(on); },
                                  [&vm] { return vm.clickRippleDurationSec(); },
                                  [&vm](double v) { vm.setClickRippleDurationSec(v); },
                                  EffectRows::durationText,
                                  [&vm] { return vm.clickRippleRadiusPx(); },
                                  [&vm](double v) { vm.setClickRippleRadiusPx(v); },
                                  EffectRows::radiusText,
                                  [&vm] { return EffectRows::rippleColor(vm); },
                                  [&vm](const CodableColor& c) { EffectRows::pickRippleColor(vm, c); },
                                  [&vm] { EffectRows::resetRippleColor(vm); }}) {
    // One signal for each value the Binding reads; a value without its signal here would go stale
    // when something else changes it, such as another view of the same editor.
    for (auto signal : {&VideoEditorVM::showClickRippleChanged, &VideoEditorVM::clickRippleDurationSecChanged,
                        &VideoEditorVM::clickRippleRadiusPxChanged, &VideoEditorVM::clickRippleColorRGBAChanged})
        connect(&vm, signal, this, &ClickRippleSection::refresh);
    refresh();
}

} // namespace vesk

#include "moc_CursorEffectSections.cpp"
