#pragma once

#include "ui/ControlSize.h"

#include <QCheckBox>

namespace vesk {

// An on/off switch: a rounded track with a sliding knob, the accent colour when on. It is
// a check box underneath, so assistive technology meets it as one; its label is not drawn
// (the row around it names it) but given as its tooltip and accessible name.
class SwitchToggle final : public QCheckBox {
    Q_OBJECT

public:
    explicit SwitchToggle(const QString& label, ControlSize size = ControlSize::small, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    ControlSize m_size;
};

} // namespace vesk
