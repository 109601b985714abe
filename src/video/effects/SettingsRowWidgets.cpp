/*
 * Makes small, uniformly styled widgets for the settings rows.
 */
#include "video/effects/SettingsRowWidgets.h"

#include "foundation/Localization.h"
#include "ui/ControlSize.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>

namespace vesk::detail {

QLabel* valueText(int width, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(captionFont(label->font()));
    label->setForegroundRole(QPalette::PlaceholderText);
    // The fixed width keeps the slider beside it from changing length between texts such as 9% and
    // 100%.
    label->setFixedWidth(width);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QCheckBox* miniCheckBox(const char* key, QWidget* parent) {
    auto* box = new QCheckBox(localized(key), parent);
    box->setFont(controlFont(box->font(), ControlSize::mini));
    return box;
}

// The row has no parent yet, so the caller must add it to a layout.
QHBoxLayout* plainRow(int spacing) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    // A negative spacing, the default, leaves the style's own.
    if (spacing >= 0)
        row->setSpacing(spacing);
    return row;
}

} // namespace vesk::detail
