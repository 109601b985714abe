#include "recording/controls/OrbButtons.h"

#include "foundation/Localization.h"

#include <QEnterEvent>
#include <QPainter>
#include <QWindow>

namespace vesk {

GlossyRoundButton::GlossyRoundButton(OrbLook look, QWidget* parent) : QAbstractButton(parent), m_look(look) {
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover, false);
    setAttribute(Qt::WA_TranslucentBackground);
}

void GlossyRoundButton::setLook(const OrbLook& look) {
    // The style is part of the orb cache's key: pause and resume flip back without drawing.
    m_look = look;
    update();
}

QImage GlossyRoundButton::currentImage() const {
    // One cache for every button of the process: a panel opens for each recording, and its
    // orbs look the same every time.
    static QHash<quint64, QImage> cache;
    const qreal dpr = devicePixelRatioF();
    const OrbState state{isEnabled(), m_hovering, isDown()};
    const quint64 key = quint64(state.enabled) | quint64(state.hovering) << 1 | quint64(state.pressed) << 2 |
                        quint64(width() & 0xffff) << 3 | quint64(height() & 0xffff) << 19 |
                        quint64(qRound(dpr * 100) & 0x3ff) << 35 | quint64(m_look.style) << 45 |
                        quint64(m_look.hasGlyph) << 47;
    auto it = cache.constFind(key);
    if (it == cache.constEnd()) {
        // Sizes and scales are few; a cache grown past them is cleared rather than kept.
        if (cache.size() > 256)
            cache.clear();
        it = cache.insert(key, renderOrb(m_look, state, size(), dpr));
    }
    return *it;
}

void GlossyRoundButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(QPointF(0, 0), currentImage());
}

void GlossyRoundButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    const bool active = window()->isActiveWindow();
    if (m_hovering != active) {
        m_hovering = active;
        update();
    }
}

void GlossyRoundButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    if (m_hovering) {
        m_hovering = false;
        update();
    }
}

void GlossyRoundButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    // A window that stops being active loses the hover look, as the pointer's aim is no
    // longer there; the enabled state redraws the faded orb.
    if (event->type() == QEvent::ActivationChange && !window()->isActiveWindow() && m_hovering) {
        m_hovering = false;
        update();
    } else if (event->type() == QEvent::EnabledChange) {
        update();
    }
}

StartRecordButton::StartRecordButton(QWidget* parent) : GlossyRoundButton(OrbLook::startButton(), parent) {
    setToolTip(localized("Start Recording"));
    setAccessibleName(localized("Start Recording"));
}

OrbButton::OrbButton(OrbStyle style, QWidget* parent) : GlossyRoundButton(OrbLook::orb(style), parent), m_style(style) {}

void OrbButton::setOrbStyle(OrbStyle style) {
    if (style == m_style)
        return;
    m_style = style;
    setLook(OrbLook::orb(style));
}

} // namespace vesk
