#pragma once

#include "editor/canvas/CommandResponder.h"

class QWidget;

namespace vesk {

// Delivers editor commands the way menus without a target do: to the first
// CommandResponder that handles the command, walking from a start widget up through its
// parents. The start is the given widget, else QApplication::focusWidget(), else the
// active window. The main menu validates its items with validate() when it opens and
// before a shortcut runs; the context menu passes the canvas as its start, since the
// popup holds the focus while it is open. GUI thread only.
class ResponderChain {
public:
    // The responder that would receive `command`; null when none handles it.
    static CommandResponder* target(EditorCommand command, QWidget* start = nullptr);
    // Whether `command` is enabled now: false when no responder handles it.
    static bool validate(EditorCommand command, QWidget* start = nullptr);
    // Hands `command` to its target; false when none handles it. The target's own
    // conditions decide whether it does anything.
    static bool perform(EditorCommand command, QWidget* start = nullptr);
};

} // namespace vesk
