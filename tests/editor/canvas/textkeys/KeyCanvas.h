/*
 * Counts key releases through an application-wide event filter and uses the count to keep typed
 * input in step with the canvas. Typing notes the count, sends the keys, waits for the count to
 * grow and then calls deliver(). Releases count only at the focused widget, or at the active
 * window if none has focus, so construction first gives the view the focus.
 */
#pragma once

#include "GestureCanvas.h"

#include "editor/canvas/CanvasView.h"
#include "editor/canvas/InlineTextEditor.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"

#include <QApplication>
#include <QKeyEvent>

#include <cstdint>

// The canvas in a real window, with keys typed through XTEST: each key waits until the
// application has taken its release, so what the press did is done.
namespace vesk::test {

struct KeyReleaseProbe : QObject {
    int releases = 0;
    KeyReleaseProbe() { qApp->installEventFilter(this); }
    ~KeyReleaseProbe() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The filter can see one key event at several receivers as it propagates; matching a
        // single receiver avoids counting it twice.
        if (event->type() == QEvent::KeyRelease && watched->isWidgetType() &&
            watched == (QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow()))
            ++releases;
        return false;
    }
};

struct KeyCanvas : GestureCanvas {
    explicit KeyCanvas(LayerList layers = {}, QImage base = filledImage(400, 300, Qt::white),
                       QSize viewport = QSize(640, 480))
        : GestureCanvas(std::move(layers), std::move(base), viewport) {
        view().setFocus();
        waitUntil([&] { return view().hasFocus(); });
    }

    XTestInput input;
    KeyReleaseProbe probe;

    void key(std::uint32_t keysym, Qt::KeyboardModifiers modifiers = {}) {
        const int before = probe.releases;
        input.key(keysym, modifiers);
        waitUntil([&] { return probe.releases > before; });
        deliver();
    }
    void type(const QString& text) {
        const int before = probe.releases;
        input.type(text);
        // At least one release per character: from a count of 3, "ab" waits for 5.
        waitUntil([&] { return probe.releases >= before + int(text.size()); });
        deliver();
    }
    InlineTextEditor* field() { return view().textField(); }
};

} // namespace vesk::test
