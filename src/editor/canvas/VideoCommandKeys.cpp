/*
 * Maps six video commands to Ctrl+Shift and a letter, with the modifiers set in one helper.
 */
#include "editor/canvas/VideoCommandKeys.h"

namespace vesk {

QKeySequence videoCommandKeys(EditorCommand command) {
    const auto ctrlShift = [](Qt::Key key) { return QKeySequence(Qt::CTRL | Qt::SHIFT | key); };
    switch (command) {
    case EditorCommand::addTrimRegion: return ctrlShift(Qt::Key_T);
    case EditorCommand::addSpeedRegion: return ctrlShift(Qt::Key_F);
    case EditorCommand::clearAllEdits: return ctrlShift(Qt::Key_K);
    case EditorCommand::extractFrameForOCR: return ctrlShift(Qt::Key_R);
    case EditorCommand::exportVideo: return ctrlShift(Qt::Key_E);
    case EditorCommand::showInFolder: return ctrlShift(Qt::Key_G);
    // An empty sequence matches no key press, so a command without a case here gets no shortcut
    // from this function.
    default: return {};
    }
}

} // namespace vesk
