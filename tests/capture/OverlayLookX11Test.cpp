/*
 * Brings the overlay into two states, a pointer resting over a window and a drag in progress, and
 * saves a picture of each for someone to look at; the pixels are not compared with anything.
 */
#include "OverlayX11Fixture.h"

namespace vesk::test {

TEST_F(OverlayX11, LookAtIt) {
    showWindow(QRectF(200, 200, 900, 600), 0xFFFFFFFF, QStringLiteral("White"));
    showWindow(QRectF(2100, 300, 1200, 800), 0xFF3070C0, QStringLiteral("Blue"), "firefox");
    m_input.moveTo(QPointF(500, 500));
    presentScreenshot();
    m_input.moveTo(QPointF(520, 520));
    settle();
    m_grab.grabNative(QRect(0, 0, 3840, 2160)).save(QStringLiteral("/tmp/ov/look1.png"));
    m_input.drag(QPointF(2000, 1200), QPointF(2500, 1500), {}, 4);
    waitCompleted();
    presentScreenshot();
    m_input.moveTo(QPointF(2000, 1200));
    // The button stays down until the second picture is saved, because releasing it would end the
    // drag.
    m_input.press();
    m_input.moveTo(QPointF(2300, 1400));
    m_input.moveTo(QPointF(2400, 1500));
    settle();
    m_grab.grabNative(QRect(0, 0, 3840, 2160)).save(QStringLiteral("/tmp/ov/look2.png"));
    m_input.release();
}

} // namespace vesk::test
