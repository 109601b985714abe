#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>

class QApplication;
class QWidget;

namespace vesk {

// Keeps windows inside the screen: a window opens with its title bar, borders and body in
// the available area of its screen (the desktop's panels left out), at every scale. A
// window asking for more than there is gets what there is, its minimum (and fixed) size
// lowered to that; one that fits is left where it is. Sizes are in Qt's logical pixels.
namespace ScreenFit {

// What the window manager draws around a window's client area: the window's own frame
// once the window manager has framed it, else an allowance that covers common title bars.
QMargins frameMargins(const QWidget& window);

// `client` moved, and shrunk where it is larger, so that with `frame` around it it lies
// inside `available`; a client area that already fits comes back unchanged.
QRect fitted(const QRect& client, const QMargins& frame, const QRect& available);

// Fits `window` (a top-level widget) into the available area of the screen that holds its
// centre, else of the screen it is on. Lowers the minimum and fixed size where they are
// larger than the room. Call it once the window has its size and place, before it shows.
void fitToScreen(QWidget& window);

// Only brings the size of `window` (and its minimum and fixed size) down to the room of its
// screen, leaving where it goes to the window manager or to a dialog's centring.
void fitSizeToScreen(QWidget& window);

// Whether the window manager frames `window` and the user places it: a top-level window
// or dialog that is not a popup, a tool tip, a splash or a frameless or unmanaged window.
bool isFramedWindow(const QWidget& window);

// Fits every framed window of the application as it is shown (message boxes and file
// dialogs included): fitToScreen() for a window the program placed, fitSizeToScreen() for
// the others. The filter lives as long as the application.
void install(QApplication& application);

} // namespace ScreenFit

} // namespace vesk
