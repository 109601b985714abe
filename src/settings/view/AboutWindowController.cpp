#include "settings/view/AboutWindowController.h"

#include "app/shell/RecordingCommandPort.h"
#include "foundation/Cfg.h"
#include "foundation/Localization.h"
#include "foundation/SteadyClock.h"
#include "settings/SettingsVM.h"
#include "settings/view/SettingsRootView.h"
#include "ui/ScreenFit.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>

namespace vesk {
namespace {

// The window itself: a fixed 960 × 620 frame that lets go of its controller the moment it
// closes, so a show that comes before the deferred deletion builds a new window.
class SettingsWindow : public QWidget {
public:
    explicit SettingsWindow(std::function<void()> onClose) : m_onClose(std::move(onClose)) {
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(localized("Settings"));
        setFixedSize(960, 620);
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        if (m_onClose)
            m_onClose();
    }

private:
    std::function<void()> m_onClose;
};

// Widgets where a digit is text being typed: fields, text views (also read-only, whose
// selection keys a user may be using), spin boxes, editable combo boxes and any widget that
// says it takes keys as text (the shortcut recorders).
bool takesTypedKeys(const QWidget* widget) {
    if (!widget)
        return false;
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
        qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    if (const auto* combo = qobject_cast<const QComboBox*>(widget); combo && combo->isEditable())
        return true;
    return widget->property("vesk.takesTypedKeys").toBool();
}

} // namespace

AboutWindowController& AboutWindowController::shared() {
    static AboutWindowController* controller = new AboutWindowController;
    return *controller;
}

AboutWindowController::AboutWindowController() : m_timers(&SystemClock::shared()) {
    // The key filter sits on the settings window and its focused widget only: key presses
    // go to the focused widget first, and a field there must not see a consumed key.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { watchFocus(now); });
}

void AboutWindowController::watchFocus(QWidget* now) {
    if (m_watchedFocus && m_watchedFocus != m_window)
        m_watchedFocus->removeEventFilter(this);
    m_watchedFocus = nullptr;
    if (now && m_window && now->window() == m_window && now != m_window) {
        now->installEventFilter(this);
        m_watchedFocus = now;
    }
}

void AboutWindowController::show(SettingsTab tab) {
    if (m_window && m_rootView) {
        m_window->setWindowTitle(localized("Settings"));
        m_rootView->selectTab(tab);
    } else {
        if (m_window)
            m_window->deleteLater();
        auto* window = new SettingsWindow([this] {
            m_window = nullptr;
            m_rootView = nullptr;
            watchFocus(nullptr);
        });
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_rootView = new SettingsRootView(Cfg::shared(), m_services, tab, *m_timers, window);
        if (m_recording) {
            SettingsVM& vm = m_rootView->vm();
            vm.setRecordingState(m_recording->state());
            connect(m_recording.data(), &shell_model::RecordingCommandPort::stateChanged, &vm, &SettingsVM::setRecordingState);
        }
        layout->addWidget(m_rootView);
        m_window = window;
        window->installEventFilter(this);
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen) {
            const QRect area = screen->availableGeometry();
            window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
        }
        // At a large scale the fixed frame may not fit: it gives way to the screen (the
        // pages scroll).
        ScreenFit::fitToScreen(*window);
    }
    m_window->showNormal();
    m_window->raise();
    m_window->activateWindow();
    watchFocus(QApplication::focusWidget());
    if (m_rootView)
        m_rootView->evaluateAutomaticUpdateCheck(QStringLiteral("opened"));
}

AboutWindowController::KeyAction AboutWindowController::keyAction(const QKeyEvent& event, int* tabIndex) const {
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (event.key() == Qt::Key_W && modifiers == Qt::ControlModifier)
        return KeyAction::close;
    if (takesTypedKeys(m_window ? m_window->focusWidget() : nullptr))
        return KeyAction::pass;
    if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return KeyAction::pass;
    const QString text = event.text();
    if (text.size() == 1 && text[0] >= u'1' && text[0] <= u'5') {
        *tabIndex = text[0].unicode() - u'1';
        return KeyAction::selectTab;
    }
    return KeyAction::pass;
}

bool AboutWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !m_window || widget->window() != m_window)
        return false;
    int index = -1;
    const KeyAction action = keyAction(*static_cast<QKeyEvent*>(event), &index);
    if (action == KeyAction::pass)
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // Ours: no shortcut of the application may take it, the key press comes to us.
        event->accept();
        return true;
    }
    if (action == KeyAction::close)
        m_window->close();
    else if (m_rootView)
        m_rootView->vm().selectTabIndex(index);
    return true;
}

} // namespace vesk
