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
    // Secondary text is the window text at about half strength, as in the desktop's own
    // dimmed labels; dimming halves it again.
    QPalette palette = label->palette();
    QColor color = label->parentWidget() ? label->parentWidget()->palette().color(QPalette::WindowText)
                                         : palette.color(QPalette::WindowText);
    color.setAlphaF(float(0.6 * opacity));
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace vesk::panelrows
