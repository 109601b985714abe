#pragma once

#include "recording/controls/OrbDrawing.h"

#include <QAbstractButton>
#include <QHash>
#include <QImage>

namespace vesk {

// A round drawn button: hover lightens it (only while its window is active, as a user
// aims at a window they work in), a press sinks it, and a press dragged out of it draws
// released and sends nothing, as any Qt button. The orb is rendered once per look, state,
// size and scale and blitted afterwards, so hover and press repaint with one copy.
class GlossyRoundButton : public QAbstractButton {
    Q_OBJECT
public:
    bool isHovering() const { return m_hovering; }
    bool isPressing() const { return isDown(); }
    // The picture this button shows now.
    QImage currentImage() const;

protected:
    GlossyRoundButton(OrbLook look, QWidget* parent);
    void setLook(const OrbLook& look);

    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void changeEvent(QEvent*) override;
    QSize sizeHint() const override { return QSize(36, 36); }

private:
    OrbLook m_look;
    bool m_hovering = false;
};

// The large red button that starts the recording.
class StartRecordButton final : public GlossyRoundButton {
    Q_OBJECT
public:
    explicit StartRecordButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(56, 56); }
};

// The pause/resume and stop orbs of the mini bar.
class OrbButton final : public GlossyRoundButton {
    Q_OBJECT
public:
    explicit OrbButton(OrbStyle style, QWidget* parent = nullptr);
    OrbStyle orbStyle() const { return m_style; }
    void setOrbStyle(OrbStyle style);

private:
    OrbStyle m_style;
};

} // namespace vesk
