#pragma once

#include "ui/ControlSize.h"

#include <QComboBox>

namespace vesk {

// A combo box in the face of a control size, given that face as it is built. A plain
// QComboBox answers every font change by building its popup list there and then; the
// inspector makes a handful of small menus each time a tool is chosen, and their popups
// are needed only when one is opened (it is then built in the box's font).
class SizedComboBox final : public QComboBox {
    Q_OBJECT

public:
    explicit SizedComboBox(ControlSize size, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    bool m_settingFace = false;
};

} // namespace vesk
