// The typography rows, offscreen, with a 200-character text being edited on a canvas
// (1600 x 1000 image, 1200 x 800 window, text at 40 px):
//
// - TrackingFieldKeystroke: one key into the "Tracking" field of the text style (the
//   field's text selected first, so each key replaces it; the value alternates between
//   3 and 4 pt), from the key event until the window has repainted what changed (the
//   restyled edit, the canvas under it and the row);
// - DirectTrackingSet, beside it: ToolStyleState::setTextTrackingPt with the same
//   values, then the same repaint.
//
// Each reports the mean per step, the counters median_ms and p95_ms, and
// canvas_paints_per_step (a step that painted no canvas frame timed nothing).

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "editor/canvas/CanvasScrollArea.h"
#include "editor/canvas/CanvasView.h"
#include "editor/canvas/InlineTextEditor.h"
#include "inspector/rows/AutoToggleHeader.h"
#include "inspector/rows/NumericSliderRow.h"
#include "inspector/rows/OptionalNumericRow.h"
#include "support/StepTimes.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>

#include <benchmark/benchmark.h>

namespace {

using namespace vesk;
using bench::timeSteps;

QImage blankImage() {
    QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

struct Window {
    EditorVM vm{blankImage()};
    QWidget window;
    CanvasScrollArea* area = nullptr;
    CanvasView* view = nullptr;
    OptionalNumericRow* tracking = nullptr;

    Window() {
        ToolStyleState* styles = vm.styles();
        styles->setFontSize(40);
        styles->setStrokeColor({0, 0, 0, 1});
        styles->setTextTrackingPt(0.0);
        vm.setCurrentTool(ToolKind::text);
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        area = new CanvasScrollArea(&window);
        view = new CanvasView(vm);
        area->setCanvas(view);
        layout->addWidget(area, 1);
        tracking = textTrackingRow(styles, &window);
        tracking->setFixedWidth(260);
        layout->addWidget(tracking);
        window.resize(1200, 800);
        window.show();
        QCoreApplication::processEvents();
        view->syncNow();
    }

    // What the event loop does after a change: the queued notices, then the paints of
    // the regions that changed.
    void repaint() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); // the canvas's queued notices
        view->syncNow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
};

// Made once and never destroyed: the window must not outlive the application object.
Window& window() {
    static Window* w = new Window;
    return *w;
}

// Opens the edit with 200 characters in it; false when the canvas did not take it.
bool openEdit(Window& w) {
    w.view->beginTextEditing(nullptr, false, QPointF(60, 200));
    QCoreApplication::sendPostedEvents();
    InlineTextEditor* field = w.view->textField();
    if (!field)
        return false;
    QString text;
    while (text.size() < 200)
        text += QStringLiteral("The quick brown fox jumps over the lazy dog. ");
    text.truncate(200);
    field->setText(text);
    w.repaint();
    return w.view->isEditingText();
}

void BM_TrackingFieldKeystroke(benchmark::State& state) {
    Window& w = window();
    if (!openEdit(w)) {
        state.SkipWithError("the canvas opened no edit");
        return;
    }
    QLineEdit* field = w.tracking->numericRow()->field();
    const std::uint64_t frames = w.view->frameCount();
    int i = 0;
    bool reached = true;
    timeSteps(
        state,
        [&] {
            const bool three = i++ % 2 == 0;
            const QString text = three ? QStringLiteral("3") : QStringLiteral("4");
            // Sent to the field without moving the keyboard focus, which would end the edit.
            QKeyEvent press(QEvent::KeyPress, three ? Qt::Key_3 : Qt::Key_4, Qt::NoModifier, text);
            QApplication::sendEvent(field, &press);
            QKeyEvent release(QEvent::KeyRelease, three ? Qt::Key_3 : Qt::Key_4, Qt::NoModifier, text);
            QApplication::sendEvent(field, &release);
            w.repaint();
            reached = reached && w.vm.styles()->textTrackingPt() == (three ? 3.0 : 4.0);
        },
        [&] { field->selectAll(); });
    state.counters["canvas_paints_per_step"] = double(w.view->frameCount() - frames) / double(state.iterations());
    if (!reached)
        state.SkipWithError("a key did not reach the tracking style");
    if (!w.view->isEditingText())
        state.SkipWithError("the edit ended");
    w.view->endTextEditing(false);
    w.repaint();
}
BENCHMARK(BM_TrackingFieldKeystroke)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DirectTrackingSet(benchmark::State& state) {
    Window& w = window();
    if (!openEdit(w)) {
        state.SkipWithError("the canvas opened no edit");
        return;
    }
    const std::uint64_t frames = w.view->frameCount();
    int i = 0;
    timeSteps(state, [&] {
        w.vm.styles()->setTextTrackingPt(i++ % 2 == 0 ? 3.0 : 4.0);
        w.repaint();
    });
    state.counters["canvas_paints_per_step"] = double(w.view->frameCount() - frames) / double(state.iterations());
    w.view->endTextEditing(false);
    w.repaint();
}
BENCHMARK(BM_DirectTrackingSet)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
