/*
 * Gives each label the same fixed width whatever its text, so that controls placed after it in
 * stacked rows start at one x.
 */
#include "ui/RowLabel.h"

#include "foundation/Localization.h"
#include "ui/ControlSize.h"

namespace vesk {

QLabel* rowLabel(const char* key, QWidget* parent) {
    auto* label = new QLabel(localized(key), parent);
    label->setFont(captionFont(label->font()));
    label->setFixedWidth(58);
    label->setWordWrap(false);
    label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace vesk
