#include "app/view/HistoryNavigationKeys.h"

#include "editor/canvas/TextInputFocus.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace vesk {
namespace {

constexpr Qt::KeyboardModifiers kFour = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// The X key codes of the top row's 1 to 9 on a PC keyboard (evdev), whatever they type.
constexpr quint32 kFirstDigitKeyCode = 10;
constexpr quint32 kLastDigitKeyCode = 18;

} // namespace

std::optional<int> historyIndexFor(const QKeyEvent& event) {
    if ((event.modifiers() & kFour) != Qt::ControlModifier)
        return std::nullopt;
    const int key = event.key();
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        if (key == Qt::Key_0)
            return std::nullopt;
        return key - Qt::Key_1;
    }
    const quint32 code = event.nativeScanCode();
    if (code >= kFirstDigitKeyCode && code <= kLastDigitKeyCode)
        return static_cast<int>(code - kFirstDigitKeyCode);
    return std::nullopt;
}

std::optional<HistoryNavigation> historyNavigationFor(const QKeyEvent& event) {
    if ((event.key() == Qt::Key_Left || event.key() == Qt::Key_Right) &&
        (event.modifiers() & kFour) == (Qt::ControlModifier | Qt::AltModifier))
        return HistoryNavigation{HistoryNavigation::Kind::step, event.key() == Qt::Key_Left ? -1 : 1};
    if (const std::optional<int> index = historyIndexFor(event))
        return HistoryNavigation{HistoryNavigation::Kind::index, *index};
    return std::nullopt;
}

HistoryNavigationMonitor::HistoryNavigationMonitor(QWidget& window, Handler handler)
    : m_window(&window), m_handler(std::move(handler)) {
    qApp->installEventFilter(this);
}

HistoryNavigationMonitor::~HistoryNavigationMonitor() {
    if (qApp)
        qApp->removeEventFilter(this);
}

std::optional<HistoryNavigation> HistoryNavigationMonitor::navigationFor(QObject* watched, const QKeyEvent& event) const {
    // A key event travels from the window to the focus widget and on to its parents; it
    // is looked at once, where it is first delivered to a widget.
    if (!m_window || !watched->isWidgetType())
        return std::nullopt;
    QWidget* focus = QApplication::focusWidget();
    if (watched != (focus ? focus : QApplication::activeWindow()))
        return std::nullopt;
    if (QApplication::activeWindow() != m_window || static_cast<QWidget*>(watched)->window() != m_window)
        return std::nullopt;
    if (isTextInput(focus))
        return std::nullopt;
    return historyNavigationFor(event);
}

bool HistoryNavigationMonitor::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    const auto& key = *static_cast<QKeyEvent*>(event);
    const std::optional<HistoryNavigation> navigation = navigationFor(watched, key);
    if (!navigation)
        return false;
    if (type == QEvent::ShortcutOverride) {
        // Claimed in the shortcut phase, so that no shortcut of the window takes it first.
        event->accept();
        return false;
    }
    if (m_handler)
        m_handler(*navigation);
    return true;
}

} // namespace vesk

#include "moc_HistoryNavigationKeys.cpp"
