#pragma once

#include "support/WaitUntil.h"
#include "support/XTestInput.h"

#include <QAbstractButton>
#include <QEvent>
#include <QCheckBox>
#include <QCoreApplication>
#include <QStyle>
#include <QStyleOptionButton>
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

// Clicks `widget` at `point` (global) and waits until the widget has seen the release.
// A click into a window that is not yet active passes through the window manager's grab
// and is replayed to us, so keys sent right after it could otherwise arrive first.
inline bool clickAt(XTestInput& input, QWidget& widget, QPointF point) {
    struct ReleaseWatch : QObject {
        int releases = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::MouseButtonRelease)
                ++releases;
            return false;
        }
    } watch;
    widget.installEventFilter(&watch);
    input.click(point);
    const bool seen = waitUntil([&] { return watch.releases > 0; });
    widget.removeEventFilter(&watch);
    return seen;
}

// Layouts changed by the last action (a row shown or hidden) are applied first: their
// request is still posted when a wait ends on the model, and the widget would move after
// we aimed at it.
inline void settleLayouts() { QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); }

inline bool clickWidget(XTestInput& input, QWidget& widget) {
    settleLayouts();
    return clickAt(input, widget, centreOf(widget));
}

// Clicks a check box on its box, where a user aims (a box laid out wide has empty space
// right of its label that does not toggle it).
inline bool clickCheckBox(XTestInput& input, QCheckBox& checkBox) {
    settleLayouts();
    QStyleOptionButton option;
    option.initFrom(&checkBox);
    const QRect box = checkBox.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &checkBox);
    return clickAt(input, checkBox, QPointF(checkBox.mapToGlobal(box.center())));
}

} // namespace vesk::test
