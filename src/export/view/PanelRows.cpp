#include "export/view/PanelRows.h"

#include "ui/ControlSize.h"

#include <QLabel>

namespace vesk::panelrows {

QLabel* rowLabel(const QString& text, QWidget* parent, int height) {
    auto* label = new QLabel(text, parent);
    label->setFont(captionFont(label->font()));
    label->setFixedSize(kLabelWidth, height);
    label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    return label;
}

QLabel* secondaryLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(captionFont(label->font()));
    setSecondaryOpacity(label, 1.0);
    return label;
}

void setSecondaryOpacity(QLabel* label, double opacity) {
    // Secondary text is the palette's own secondary colour, and a dimmed one its disabled
    // text: the palettes keep both at 4.5 : 1 on the backgrounds they are drawn on (a
    // share of the window text fell below that on the inspector's brown).
    const QPalette& source = label->parentWidget() ? label->parentWidget()->palette() : label->palette();
    const QColor color = opacity < 1.0 ? source.color(QPalette::Disabled, QPalette::WindowText)
                                       : source.color(QPalette::Active, QPalette::PlaceholderText);
    QPalette palette = label->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace vesk::panelrows
