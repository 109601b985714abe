#pragma once

#include "editor/canvas/EditorCommand.h"

namespace vesk {

// A widget that carries out editor commands. A QWidget that also derives from this
// class takes part in the ResponderChain: the chain hands a command to the first widget,
// from the focus widget up through its parents, whose handles() accepts it.
class CommandResponder {
public:
    virtual ~CommandResponder() = default;

    // Whether this responder implements `command` at all; the chain passes over it
    // otherwise.
    virtual bool handles(EditorCommand command) const = 0;
    // Whether `command` can run now (a menu item's enabled state). Asked only for
    // commands this responder handles.
    virtual bool validate(EditorCommand command) const = 0;
    // Runs `command`; a command whose conditions do not hold does nothing.
    virtual void perform(EditorCommand command) = 0;
};

} // namespace vesk
