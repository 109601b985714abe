/*
 * Looks for the screen at the origin by position first, because the primary screen may sit
 * elsewhere in a multi-monitor layout.
 */
#include "ui/MainScreen.h"

#include <QGuiApplication>
#include <QScreen>

namespace vesk {

double mainScreenHeight() {
    const auto screens = QGuiApplication::screens();
    for (const QScreen* screen : screens)
        if (screen->geometry().topLeft() == QPoint(0, 0))
            return screen->geometry().height();
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        return primary->geometry().height();
    return 0;
}

} // namespace vesk
