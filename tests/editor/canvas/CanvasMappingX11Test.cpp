#include "CanvasWindow.h"
#include "EditorFixtures.h"

#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"

#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

// Catches the presses that reach the canvas.
struct PressProbe : QObject {
    std::optional<QPointF> imagePoint;
    CanvasView* view = nullptr;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress)
            imagePoint = view->imagePoint(*static_cast<QMouseEvent*>(event));
        return false;
    }
};

} // namespace

TEST(CanvasMapping, ShowsTheBaseImagePixelForPixel) {
    EditorVM vm(splitImage(120, 90, 60, QColor(200, 40, 40), QColor(30, 90, 220)));
    CanvasWindow window(vm);
    window.show();
    const QImage shown = window.grab();
    ScreenGrab grab;
    const QRgb left = grab.pixelAt(window.globalOf(QPointF(20.5, 40.5)));
    const QRgb right = grab.pixelAt(window.globalOf(QPointF(100.5, 40.5)));
    EXPECT_EQ(QColor(left).rgb(), QColor(200, 40, 40).rgb());
    EXPECT_EQ(QColor(right).rgb(), QColor(30, 90, 220).rgb());
    EXPECT_FALSE(shown.isNull());
}
