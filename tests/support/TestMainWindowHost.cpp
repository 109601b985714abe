#include "support/TestMainWindowHost.h"

#include <QApplication>
#include <QWindow>

namespace vesk::test {

TestMainWindowHost::~TestMainWindowHost() = default;

bool TestMainWindowHost::isVisible() const { return m_window && m_window->isVisible(); }

QRect TestMainWindowHost::frame() const { return m_window ? m_window->geometry() : QRect(); }

void TestMainWindowHost::make() {
    if (m_window)
        return;
    m_window = std::make_unique<QWidget>();
    m_window->setWindowTitle(QStringLiteral("Vesk main window (test)"));
    m_window->setAutoFillBackground(true);
    QPalette palette = m_window->palette();
    palette.setColor(QPalette::Window, QColor(0x20, 0x60, 0xc0));
    m_window->setPalette(palette);
    m_window->resize(640, 400);
}

void TestMainWindowHost::setShowWithoutActivating(bool without) {
    m_window->setAttribute(Qt::WA_ShowWithoutActivating, without);
    // The widget hands the attribute to its native window only when it makes it; a window
    // shown before needs it on the window itself (xcb then maps it with a user time of 0,
    // which tells the window manager not to activate it).
    if (QWindow* handle = m_window->windowHandle())
        handle->setProperty("_q_showWithoutActivating", without);
}

void TestMainWindowHost::hide() {
    if (m_window)
        m_window->hide();
}

void TestMainWindowHost::showBehind(const std::optional<QRect>& frame) {
    if (!m_window)
        return;
    ++showBehindCount;
    if (frame)
        m_window->setGeometry(*frame);
    setShowWithoutActivating(true);
    m_window->show();
    m_window->lower();
}

void TestMainWindowHost::show(const std::optional<QRect>& frame) {
    make();
    ++showCount;
    setShowWithoutActivating(false);
    m_window->show();
    if (frame)
        m_window->setGeometry(*frame);
    m_window->raise();
    m_window->activateWindow();
}

void TestMainWindowHost::showAndFocusCanvas() {
    make();
    ++focusCanvasCount;
    setShowWithoutActivating(false);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

} // namespace vesk::test
