/*
 * Climbs from the widget through its parents until one is a text control or the window is reached.
 */
#include "editor/canvas/TextInputFocus.h"

#include "editor/canvas/InlineTextEditor.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace vesk {

bool isTextInput(const QWidget* widget) {
    for (; widget; widget = widget->parentWidget()) {
        if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
            qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
            qobject_cast<const InlineTextEditor*>(widget))
            return true;
        if (const auto* combo = qobject_cast<const QComboBox*>(widget); combo && combo->isEditable())
            return true;
        // Tested after the types, so the window itself can still match, but a dialog's parent
        // widget in another window is not reached.
        if (widget->isWindow())
            break;
    }
    return false;
}

} // namespace vesk
