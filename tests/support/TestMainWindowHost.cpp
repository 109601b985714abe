#include "support/TestMainWindowHost.h"

#include <QApplication>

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
    m_window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    m_window->show();
    m_window->lower();
}

void TestMainWindowHost::show(const std::optional<QRect>& frame) {
    make();
    ++showCount;
    m_window->setAttribute(Qt::WA_ShowWithoutActivating, false);
    m_window->show();
    if (frame)
        m_window->setGeometry(*frame);
    m_window->raise();
    m_window->activateWindow();
}

void TestMainWindowHost::showAndFocusCanvas() {
    make();
    ++focusCanvasCount;
    m_window->setAttribute(Qt::WA_ShowWithoutActivating, false);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

} // namespace vesk::test
