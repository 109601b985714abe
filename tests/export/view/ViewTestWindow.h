#pragma once

#include "support/WaitUntil.h"
#include "support/XTestInput.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace vesk::test {

// Shows `window` as a top-level window on the left monitor and waits until the server
// shows it and it has been placed.
inline bool showOnScreen(QWidget& window, QPoint topLeft = QPoint(80, 80)) {
    window.move(topLeft);
    window.show();
    return waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); });
}

// The centre of a widget in global logical coordinates, where a user clicks it.
inline QPointF centreOf(const QWidget& widget) { return QPointF(widget.mapToGlobal(widget.rect().center())); }

inline void clickWidget(XTestInput& input, const QWidget& widget) { input.click(centreOf(widget)); }

} // namespace vesk::test
