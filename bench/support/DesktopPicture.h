#pragma once

namespace vesk::bench {

// Shows the shared 4K desktop picture (drawScreenshot) as the root window's background of
// the display in DISPLAY, from a connection of its own that stays open for the rest of the
// program, so that the picture is in every grab of the screen and is never withdrawn as
// one of the program's windows. The first call puts it up and waits until the server has
// it; later calls do nothing.
void showDesktopPicture();

} // namespace vesk::bench
