/*
 * Builds the background controls and keeps them in step with the view model. An edit goes from a
 * control's signal to a setter of the model, and the model's change signals lead to refresh(),
 * which rewrites the controls from the stored values. The two switches show one setting, so both
 * go through switchBackground() and are then set alike by refresh().
 */
#include "video/effects/BackgroundSection.h"

#include "foundation/Localization.h"
#include "ui/ControlSize.h"
#include "ui/SwitchToggle.h"
#include "ui/ValueSlider.h"
#include "video/effects/ChapterColorPicker.h"
#include "video/effects/SettingsRowWidgets.h"
#include "video/effects/VideoPanelSection.h"
#include "video/model/VideoEditorVM.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vesk {
namespace {

// The header above a slider: its title in the smallest face, and the value as a whole
// number, truncated.
QLabel* sliderColumn(const char* key, ValueSlider* slider, QWidget* parent, QHBoxLayout* into) {
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* header = detail::plainRow(4);
    auto* title = new QLabel(localized(key), parent);
    title->setFont(controlFont(title->font(), ControlSize::mini));
    title->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(title);
    header->addStretch(1);
    QLabel* value = detail::valueText(32, parent);
    header->addWidget(value);
    column->addLayout(header);
    column->addWidget(slider);
    // Each column is added with the same stretch, so the sliders share the row's width evenly.
    into->addLayout(column, 1);
    return value;
}

// Cuts towards zero: 32.9 reads 32 and -0.5 reads 0. The clamp to 1e15 either way keeps the cast
// to qint64 in range, and an infinity or NaN, which has no integer value, reads 0.
QString headerWholeNumber(double value) {
    const double truncated = std::trunc(value);
    return QString::number(std::isfinite(truncated) ? qint64(std::clamp(truncated, -1e15, 1e15)) : 0);
}

} // namespace

BackgroundSection::BackgroundSection(VideoPanelSection& section, VideoEditorVM& vm)
    : QWidget(section.content()), m_vm(vm) {
    const QString title = localized("Show Background");
    m_accessory = new SwitchToggle(title, ControlSize::mini);
    section.setAccessory(m_accessory);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_toggle = new QCheckBox(title, this);
    m_toggle->setToolTip(title);
    column->addWidget(m_toggle);

    // The colour and slider rows share one holder, so refresh() hides or shows them with a single
    // call.
    m_styleRows = new QWidget(this);
    auto* styleColumn = new QVBoxLayout(m_styleRows);
    styleColumn->setContentsMargins(0, 0, 0, 0);
    styleColumn->setSpacing(8);
    m_color = new ChapterColorPicker(localized("Color"), 58, m_styleRows);
    m_color->setToolTip(localized(
        "Adds colored canvas padding around the video when padding or a target aspect ratio leaves empty space."));
    styleColumn->addWidget(m_color);
    auto* sliders = detail::plainRow(10);
    m_padding = new ValueSlider(0, 100, std::nullopt, m_styleRows);
    m_corners = new ValueSlider(0, 40, std::nullopt, m_styleRows);
    m_paddingValue = sliderColumn("Padding", m_padding, m_styleRows, sliders);
    m_cornersValue = sliderColumn("Corners", m_corners, m_styleRows, sliders);
    styleColumn->addLayout(sliders);
    column->addWidget(m_styleRows);
    section.contentLayout()->addWidget(this);

    // QCheckBox emits clicked for a click but not for setChecked(), so refresh() can set both
    // switches without writing back to the model. The direct refresh() call brings both to the
    // stored state even if the model sends no change signal.
    connect(m_accessory, &QCheckBox::clicked, this, [this](bool on) {
        m_vm.switchBackground(on);
        refresh();
    });
    connect(m_toggle, &QCheckBox::clicked, this, [this](bool on) {
        m_vm.switchBackground(on);
        refresh();
    });
    connect(m_color, &ChapterColorPicker::picked, this,
            [this](const CodableColor& color) { m_vm.setBackgroundColor(color.toQColor()); });
    connect(m_color, &ChapterColorPicker::resetRequested, this, [this] { m_vm.setBackgroundColor(Qt::black); });
    connect(m_padding, &ValueSlider::valueEdited, this, [this](double value) { m_vm.setBackgroundPadding(value); });
    connect(m_corners, &ValueSlider::valueEdited, this,
            [this](double value) { m_vm.setBackgroundCornerRadius(value); });

    // The loop takes the four signals as one list, which compiles only while they all have the
    // same signature.
    for (auto signal : {&VideoEditorVM::showBackgroundChanged, &VideoEditorVM::backgroundColorChanged,
                        &VideoEditorVM::backgroundPaddingChanged, &VideoEditorVM::backgroundCornerRadiusChanged})
        connect(&m_vm, signal, this, &BackgroundSection::refresh);
    // The signals report later changes only, so the first state is read here.
    refresh();
}

void BackgroundSection::refresh() {
    const bool on = m_vm.showBackground();
    m_accessory->setChecked(on);
    m_toggle->setChecked(on);
    m_styleRows->setVisible(on);
    m_color->setColor(CodableColor::fromQColor(m_vm.backgroundColor()));
    // A stored value beyond a slider's range sits at its end; the header tells the truth.
    m_padding->setDoubleValue(m_vm.backgroundPadding());
    // With 150.6 stored, the slider stops at 100 and the header reads 150.
    m_paddingValue->setText(headerWholeNumber(m_vm.backgroundPadding()));
    m_corners->setDoubleValue(m_vm.backgroundCornerRadius());
    m_cornersValue->setText(headerWholeNumber(m_vm.backgroundCornerRadius()));
}

} // namespace vesk

#include "moc_BackgroundSection.cpp"
