// The canvas container in a real window: what the screen shows, where the keyboard goes,
// and presses on the text mini bar.
#include "CanvasWindow.h"
#include "EditorFixtures.h"

#include "editor/ToolStyleState.h"
#include "editor/canvas/CanvasScrollArea.h"
#include "editor/canvas/ResponderChain.h"
#include "editor/canvas/hosts/CanvasContainerView.h"
#include "editor/canvas/hosts/TextMiniBarView.h"
#include "support/LogLines.h"
#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWindow>

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace vesk;
using namespace vesk::test;

namespace {

const QString kFocusFailure = QStringLiteral("[CanvasContainer] makeFirstResponder failed (rebuildCanvas)");

// A top-level window whose whole content is the container, as in the main window.
struct ContainerWindow {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    CanvasContainerView* container = nullptr;

    explicit ContainerWindow(QSize size = QSize(1000, 800)) {
        window->setWindowTitle(QStringLiteral("container test"));
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        container = new CanvasContainerView;
        layout->addWidget(container);
        window->move(60, 60);
        window->resize(size);
    }

    void show() {
        window->show();
        if (!waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); },
                       std::chrono::seconds(30)))
            throw std::runtime_error("the container window was never shown");
        window->activateWindow();
        if (!waitUntil([&] { return window->isActiveWindow(); }, std::chrono::seconds(3))) {
            const QRect frame = window->frameGeometry();
            XTestInput().click(QPointF(frame.center().x(), frame.top() + 4));
            waitUntil([&] { return window->isActiveWindow(); });
        }
        settle();
    }

    void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        }
        CanvasWindow::roundTrip();
    }

    // What the screen shows at a point of the container.
    QRgb pixelAt(QPointF inContainer) {
        settle();
        return ScreenGrab().pixelAt(container->mapToGlobal(inContainer));
    }
};

bool nearColour(QRgb a, QColor b, int tolerance = 6) {
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

} // namespace

TEST(CanvasContainerWindow, AFreshCaptureShowsFittedCentredAndTakesTheKeyboard) {
    const QColor colour(200, 60, 40);
    EditorVM vm(filledImage(400, 300, colour));
    ContainerWindow w;
    w.show();
    const qsizetype before = loggedLines().size();
    w.container->rebuildCanvas(&vm);
    ASSERT_TRUE(waitUntil([&] { return w.container->canvas()->frameCount() > 0; }));

    // At 100 %, centred: the document (the image with its 24-pixel margin, 448 x 336) lies
    // floor((448 - 1000) / 2) and floor((336 - 800) / 2) in from the viewport's corner.
    EXPECT_EQ(w.container->magnification(), 1.0);
    const QPointF image(276 + 24, 232 + 24);
    for (QPointF inside : {QPointF(3, 3), QPointF(200, 150), QPointF(396, 296)})
        EXPECT_TRUE(nearColour(w.pixelAt(image + inside), colour)) << inside.x() << "," << inside.y();
    for (QPointF outside : {QPointF(-4, 150), QPointF(200, -4), QPointF(404, 150), QPointF(200, 304)})
        EXPECT_FALSE(nearColour(w.pixelAt(image + outside), colour)) << outside.x() << "," << outside.y();

    // The canvas has the keyboard, so the menu's zoom commands find the container.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() != nullptr; }));
    QWidget* focus = QApplication::focusWidget();
    EXPECT_TRUE(focus == w.container->canvas() || focus == w.container->scrollArea());
    EXPECT_EQ(ResponderChain::target(EditorCommand::zoomIn), w.container);
    EXPECT_TRUE(ResponderChain::validate(EditorCommand::zoomIn));
    EXPECT_TRUE(ResponderChain::perform(EditorCommand::zoomIn));
    EXPECT_NEAR(w.container->magnification(), 1.2, 1e-12);
    EXPECT_FALSE(loggedLines().mid(before).contains(kFocusFailure));

    // A second capture replaces the first and takes the keyboard in its turn.
    EditorVM next(filledImage(300, 200, Qt::darkGreen));
    w.container->rebuildCanvas(&next);
    w.settle();
    focus = QApplication::focusWidget();
    EXPECT_TRUE(focus == w.container->canvas() || focus == w.container->scrollArea());
    EXPECT_FALSE(loggedLines().mid(before).contains(kFocusFailure));
}

TEST(CanvasContainerWindow, ACanvasThatCannotTakeTheFocusIsLoggedAndTriedAgain) {
    EditorVM vm(filledImage(200, 100));
    ContainerWindow w;
    w.show();
    // A disabled editing area (behind a modal sheet, say) refuses the focus.
    w.container->setEnabled(false);
    const qsizetype before = loggedLines().size();
    w.container->rebuildCanvas(&vm);
    EXPECT_EQ(loggedLines().mid(before).count(kFocusFailure), 1);
    w.settle(); // the retry on the next turn of the event loop
    EXPECT_EQ(loggedLines().mid(before).count(kFocusFailure), 2);
}

TEST(CanvasContainerWindow, PressesOnTheMiniBarLeaveTheEditorWithTheKeyboard) {
    EditorVM vm(filledImage(400, 300, Qt::white));
    vm.styles()->setFontSize(24);
    ContainerWindow w;
    w.show();
    w.container->rebuildCanvas(&vm);
    w.settle();

    // The inline editor is a text field over the canvas that has the keyboard while the
    // edit is open; a plain line edit stands in for it.
    auto* editor = new QLineEdit(w.container->canvas());
    editor->setGeometry(100, 100, 200, 30);
    editor->show();
    editor->setFocus();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == editor; }));
    w.container->canvas()->onBeginTextEditing();
    w.settle();
    TextMiniBarView* bar = w.container->textMiniBar();
    ASSERT_TRUE(bar && bar->isVisible());
    EXPECT_EQ(bar->geometry().top(), 8);

    XTestInput input;
    auto pressOn = [&](QWidget* target) {
        input.click(target->mapToGlobal(QRectF(target->rect()).center()));
        w.settle();
    };
    pressOn(bar->swatch(1));
    ASSERT_TRUE(waitUntil([&] { return vm.styles()->strokeColor() == TextMiniBarView::swatchColors()[1]; }));
    pressOn(bar->increaseButton());
    ASSERT_TRUE(waitUntil([&] { return vm.styles()->fontSize() == 26; }));
    ASSERT_TRUE(waitUntil([&] { return bar->fontSizeReadOut() == QStringLiteral("26 pt"); }));

    // The editor kept the keyboard and the edit is still open: typing goes on in it.
    EXPECT_EQ(QApplication::focusWidget(), editor);
    EXPECT_EQ(w.container->textMiniBar(), bar);
    input.type(QStringLiteral("ok"));
    EXPECT_TRUE(waitUntil([&] { return editor->text() == QStringLiteral("ok"); }));
}


TEST(CanvasContainerWindow, ARetiredCanvasLeavesItsGoneModelAloneUntilItIsDeleted) {
    ContainerWindow w;
    w.show();
    auto first = std::make_unique<EditorVM>(filledImage(400, 300, QColor(200, 60, 40)));
    first->setLayers({box(QRectF(20, 20, 80, 60))});
    first->setCurrentTool(ToolKind::selection);
    w.container->rebuildCanvas(first.get());
    ASSERT_TRUE(waitUntil([&] { return w.container->canvas()->frameCount() > 0; }));
    first->setSelectedLayer(first->layers().front());
    w.settle();

    // The placeholder replaces the canvas, and the main window frees the model before the
    // old canvas's deferred deletion has run.
    QPointer<CanvasView> old = w.container->canvas();
    QPointer<CanvasScrollArea> oldArea = w.container->scrollArea();
    w.container->showLoadingVideo();
    first.reset();
    ASSERT_TRUE(old);
    EXPECT_TRUE(old->isRetired());

    // What may still reach it meanwhile (under the address sanitizer: no use of the freed
    // model): the Delete key, which the canvases' key monitors watch in the whole window,
    // a paint, the pointer, a screen change, and its scroll area following a resize.
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : w.window.get();
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(focus, &del);
    QPaintEvent paint(old->rect());
    QApplication::sendEvent(old, &paint);
    const QPointF inside(60, 60);
    QMouseEvent press(QEvent::MouseButtonPress, inside, old->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(old, &press);
    QMouseEvent move(QEvent::MouseMove, inside + QPointF(30, 10), old->mapToGlobal(inside), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(old, &move);
    QEvent screen(QEvent::ScreenChangeInternal);
    QApplication::sendEvent(old, &screen);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(old, &leave);
    oldArea->resize(oldArea->size() + QSize(20, 20));
    old->syncNow();

    w.settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(w.container->content(), CanvasContainerView::Content::loadingVideo);
}
