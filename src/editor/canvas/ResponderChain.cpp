/*
 * Finds the receiver of a command by climbing the widget parents. validate() and perform() each
 * resolve it anew through target(), so a change of focus between them can change the receiver.
 */
#include "editor/canvas/ResponderChain.h"

#include <QApplication>
#include <QWidget>

namespace vesk {

CommandResponder* ResponderChain::target(EditorCommand command, QWidget* start) {
    QWidget* widget = start ? start : QApplication::focusWidget();
    if (!widget)
        widget = QApplication::activeWindow();
    // A responder that does not handle the command does not end the walk: its parents are still
    // asked.
    for (; widget; widget = widget->parentWidget())
        if (auto* responder = dynamic_cast<CommandResponder*>(widget); responder && responder->handles(command))
            return responder;
    return nullptr;
}

bool ResponderChain::validate(EditorCommand command, QWidget* start) {
    CommandResponder* responder = target(command, start);
    return responder && responder->validate(command);
}

bool ResponderChain::perform(EditorCommand command, QWidget* start) {
    CommandResponder* responder = target(command, start);
    if (!responder)
        return false;
    responder->perform(command);
    return true;
}

} // namespace vesk
