#include "settings/view/ShortcutField.h"

#include "foundation/Cfg.h"
#include "foundation/Localization.h"
#include "settings/ShortcutRules.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

namespace vesk {
namespace {

// Both key fields look alike: 42 px wide, one centred key in the fixed-pitch font.
void styleShortcutKeyField(QLineEdit* field) {
    field->setFixedWidth(42);
    field->setAlignment(Qt::AlignCenter);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(12);
    field->setFont(mono);
    // A key is typed here: the settings window's digit keys must not switch tabs.
    field->setProperty("vesk.takesTypedKeys", true);
}

} // namespace

void openShortcutConflictAlert(QWidget* over, const QString& key, const QString& holder, QObject* context,
                               std::function<void()> closed) {
    // Opened, never run in a nested loop: a page rebuild queued before the answer (a
    // setting changed elsewhere, the update state) may delete the field that asked, and a
    // loop returning into that field's handler would then touch a deleted widget.
    auto* alert = new QMessageBox(over ? over->window() : nullptr);
    alert->setObjectName(QStringLiteral("shortcutConflictAlert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->setIcon(QMessageBox::Warning);
    alert->setTextFormat(Qt::PlainText);
    alert->setWindowTitle(ShortcutRules::conflictTitle());
    alert->setText(ShortcutRules::conflictTitle());
    alert->setInformativeText(ShortcutRules::conflictMessage(key, holder));
    QPushButton* ok = alert->addButton(localized("OK"), QMessageBox::AcceptRole);
    alert->setDefaultButton(ok);
    alert->setEscapeButton(ok);
    if (closed)
        QObject::connect(alert, &QMessageBox::finished, context ? context : alert, [closed = std::move(closed)] { closed(); });
    alert->open();
}

ShortcutField::ShortcutField(ToolKind tool, Cfg& cfg, QWidget* parent) : QLineEdit(parent), m_tool(tool), m_cfg(&cfg) {
    styleShortcutKeyField(this);
    setObjectName(QStringLiteral("shortcutField.") + ToolKinds::toRaw(tool));
    setText(cfg.shortcut(tool).value_or(QString()));
    connect(this, &QLineEdit::textEdited, this, &ShortcutField::onEdited);
}

void ShortcutField::onEdited(const QString& text) {
    if (!m_cfg)
        return;
    const QString key = ShortcutRules::cleanShortcutKey(text);
    if (key != text)
        setText(key);
    const ShortcutRules::ToolKeyResult result = ShortcutRules::storeToolKey(*m_cfg, m_tool, key);
    if (result.stored || !result.conflict)
        return;
    // The alert lives on when the page is rebuilt under it; the field is asked again only
    // while it still exists.
    openShortcutConflictAlert(this, key, ToolKinds::displayName(*result.conflict), this, [this] {
        setText(m_cfg ? m_cfg->shortcut(m_tool).value_or(QString()) : QString());
    });
}

CommandShortcutField::CommandShortcutField(EditorCommandKind command, Cfg& cfg, QWidget* parent)
    : QLineEdit(parent), m_command(command), m_cfg(&cfg) {
    styleShortcutKeyField(this);
    setObjectName(QStringLiteral("commandShortcutField.") + EditorCommandKinds::toRaw(command));
    setText(cfg.commandShortcut(command).value_or(QString()));
    connect(this, &QLineEdit::textEdited, this, &CommandShortcutField::onEdited);
}

void CommandShortcutField::onEdited(const QString& text) {
    if (!m_cfg)
        return;
    const QString key = ShortcutRules::cleanShortcutKey(text);
    if (key != text)
        setText(key);
    ShortcutRules::storeCommandKey(*m_cfg, m_command, key);
}

HotkeyRecorder::HotkeyRecorder(QWidget* parent) : QKeySequenceEdit(parent) {
    setProperty("vesk.takesTypedKeys", true);
    setClearButtonEnabled(false);
    // The text field inside sees some keys first: Backspace would delete its text, which
    // empties the recorder without a word to us.
    for (QLineEdit* inner : findChildren<QLineEdit*>())
        inner->installEventFilter(this);
}

void HotkeyRecorder::showKeys(std::optional<QKeyCombination> keys) {
    m_shown = keys ? QKeySequence(*keys) : QKeySequence();
    setKeySequence(m_shown);
}

bool HotkeyRecorder::handleEditingKey(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
    if (modifiers)
        return false;
    if (event->key() == Qt::Key_Escape) {
        setKeySequence(m_shown);
        event->accept();
        return true;
    }
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        event->accept();
        emit clearRequested();
        return true;
    }
    return false;
}

bool HotkeyRecorder::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && handleEditingKey(static_cast<QKeyEvent*>(event)))
        return true;
    return QKeySequenceEdit::eventFilter(watched, event);
}

void HotkeyRecorder::keyPressEvent(QKeyEvent* event) {
    if (handleEditingKey(event))
        return;
    const QKeySequence before = keySequence();
    QKeySequenceEdit::keyPressEvent(event);
    const QKeySequence now = keySequence();
    if (now.isEmpty() || now == before)
        return; // a modifier alone, still being held
    const QKeyCombination first = now[0];
    // Start over with the next press: a second chord must not be added to this one.
    setKeySequence(QKeySequence(first));
    emit recorded(first);
}

void HotkeyRecorder::keyReleaseEvent(QKeyEvent* event) {
    QKeySequenceEdit::keyReleaseEvent(event);
    // A modifier pressed and let go with no key: the recorder shows the stored keys again
    // rather than the empty field the press left.
    Qt::KeyboardModifiers held =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
    // X reports the state from before the event: the released modifier still counts in it.
    switch (event->key()) {
    case Qt::Key_Control: held &= ~Qt::ControlModifier; break;
    case Qt::Key_Alt: held &= ~Qt::AltModifier; break;
    case Qt::Key_Shift: held &= ~Qt::ShiftModifier; break;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R: held &= ~Qt::MetaModifier; break;
    default: break;
    }
    if (keySequence().isEmpty() && !held)
        setKeySequence(m_shown);
}

void HotkeyRecorder::focusOutEvent(QFocusEvent* event) {
    QKeySequenceEdit::focusOutEvent(event);
    // Whatever was being typed is dropped; the row shows what is stored.
    setKeySequence(m_shown);
}

} // namespace vesk
