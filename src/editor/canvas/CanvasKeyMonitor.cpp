#include "editor/canvas/CanvasKeyMonitor.h"

#include "editor/canvas/CanvasView.h"

#include <QApplication>
#include <QKeyEvent>

namespace vesk {

CanvasKeyMonitor::CanvasKeyMonitor(CanvasView& canvas) : m_canvas(&canvas) { qApp->installEventFilter(this); }

CanvasKeyMonitor::~CanvasKeyMonitor() {
    if (qApp)
        qApp->removeEventFilter(this);
}

bool CanvasKeyMonitor::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride) || !m_canvas)
        return false;
    // A key event travels from the window to the focus widget and on to its parents;
    // it is looked at once, where it is first delivered to a widget.
    if (!watched->isWidgetType())
        return false;
    QWidget* focus = QApplication::focusWidget();
    if (watched != (focus ? focus : QApplication::activeWindow()))
        return false;
    const auto& key = *static_cast<QKeyEvent*>(event);
    if (type == QEvent::ShortcutOverride) {
        if (m_canvas->monitorWouldConsume(watched, key))
            event->accept();
        return false;
    }
    return m_canvas->handleMonitoredKeyDown(watched, key);
}

} // namespace vesk

#include "moc_CanvasKeyMonitor.cpp"
