/*
 * Shows the shadow switch, its intensity slider and a percent text in one row, and keeps them in
 * step with VideoEditorVM. User edits are written to the editor, whose change signals run refresh
 * to read the state back. The section keeps no copy of the values.
 */
#include "video/effects/EffectsSection.h"

#include "foundation/Localization.h"
#include "ui/ValueSlider.h"
#include "video/effects/SettingsRowWidgets.h"
#include "video/effects/model/ExportChoiceEdits.h"
#include "video/model/VideoEditorVM.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>

namespace vesk {

EffectsSection::EffectsSection(VideoEditorVM& vm, QWidget* parent) : QWidget(parent), m_vm(vm) {
    // One tooltip for the whole row: the check box, the slider and the percent.
    setToolTip(localized("Adds a drop shadow around the video frame or canvas edge."));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_shadow = detail::miniCheckBox("Shadow", this);
    m_shadow->setFixedWidth(72);
    row->addWidget(m_shadow);
    m_intensity = new ValueSlider(0, 1, std::nullopt, this);
    m_intensity->setAccessibleName(localized("Shadow"));
    row->addWidget(m_intensity, 1);
    m_percent = detail::valueText(48, this);
    row->addWidget(m_percent);
    // Slider and percent each get an effect of their own: a QGraphicsEffect serves one widget at a
    // time, and the two are dimmed by different amounts. The widget takes ownership of its effect.
    m_sliderOpacity = new QGraphicsOpacityEffect(m_intensity);
    m_intensity->setGraphicsEffect(m_sliderOpacity);
    m_percentOpacity = new QGraphicsOpacityEffect(m_percent);
    m_percent->setGraphicsEffect(m_percentOpacity);

    // clicked comes from the user only, so setChecked in refresh does not call setShowShadow
    // again.
    connect(m_shadow, &QCheckBox::clicked, this, [this](bool on) { m_vm.setShowShadow(on); });
    connect(m_intensity, &ValueSlider::valueEdited, this, [this](double value) { m_vm.setShadowIntensity(value); });
    connect(&m_vm, &VideoEditorVM::showShadowChanged, this, &EffectsSection::refresh);
    connect(&m_vm, &VideoEditorVM::shadowIntensityChanged, this, &EffectsSection::refresh);
    refresh();
}

double EffectsSection::sliderOpacity() const { return m_sliderOpacity->opacity(); }
double EffectsSection::percentOpacity() const { return m_percentOpacity->opacity(); }

void EffectsSection::refresh() {
    const bool on = m_vm.showShadow();
    m_shadow->setChecked(on);
    m_intensity->setEnabled(on);
    // The intensity is shown even while the shadow is off, so the user sees what turning it on
    // will bring back.
    m_intensity->setDoubleValue(m_vm.shadowIntensity());
    m_percent->setText(ExportChoiceEdits::percentText(m_vm.shadowIntensity()));
    // With the shadow off the slider drops to 0.45 and the percent to 0.55; both return to 1.0
    // when it is on.
    m_sliderOpacity->setOpacity(on ? 1.0 : 0.45);
    m_percentOpacity->setOpacity(on ? 1.0 : 0.55);
}

} // namespace vesk

#include "moc_EffectsSection.cpp"
