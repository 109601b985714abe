#include "ui/SizedComboBox.h"

#include <QEvent>

namespace vesk {

SizedComboBox::SizedComboBox(ControlSize size, QWidget* parent) : QComboBox(parent) {
    m_settingFace = true;
    setFont(controlFont(font(), size));
    m_settingFace = false;
}

void SizedComboBox::changeEvent(QEvent* event) {
    // Nothing has been measured or built yet that the new face would change.
    if (m_settingFace && event->type() == QEvent::FontChange) {
        QWidget::changeEvent(event);
        return;
    }
    QComboBox::changeEvent(event);
}

} // namespace vesk

#include "moc_SizedComboBox.cpp"
