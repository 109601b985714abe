#pragma once

#include "editor/canvas/EditorCommand.h"

#include <QKeySequence>

namespace vesk {

// The keys of the video editor's commands on the playhead, the frame and the edited movie:
// the Edit menu's "Video" items carry them, and the timeline's menus and the editor's
// toolbar show them beside the same commands. Ctrl with Shift throughout: Ctrl and a
// letter is the split-chapter key's, which the settings let the user move to any letter,
// and the plain letters are the tools'. An empty sequence for any other command.
QKeySequence videoCommandKeys(EditorCommand command);

} // namespace vesk
