#pragma once

namespace vesk::Notifications {

// Posted by the canvas's border trimming with the trimmed image as its object; the main
// window opens that image in a new editor.
inline constexpr const char* kTrimCompleted = "veskTrimCompleted";
// Asks the main window to repaint the canvas (posted by the toolbar after an undo or
// redo of the image, and by the inspector), with no object.
inline constexpr const char* kCanvasNeedsRedraw = "vesk.canvas.needsRedraw";
// Asks the main window to show a movie (the object: its file URL) in the plain player.
inline constexpr const char* kShowVideoPlayer = "veskShowVideoPlayer";

} // namespace vesk::Notifications
