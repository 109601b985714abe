#pragma once

#include "support/CountingBeeper.h"
#include "support/RecordingMainWindowPort.h"
#include "support/ScreenGrab.h"
#include "support/XTestInput.h"
#include "support/video/VideoModelFixture.h"
#include "video/view/VideoEditorView.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vesk::test {

// A window holding the video editor over a 10 s, 320 × 180, 30 fps pattern movie whose
// frames carry their number (the webcam movie is a copy of it), the players on the test's
// clock; above the editor a line edit and a button, so that the focus can sit outside
// it. The main window's port records what reaches it; view beeps are counted.
class VideoEditorWindowTest : public VideoModelTest {
protected:
    static constexpr int kHostWidth = 1000;
    static constexpr int kHostHeight = 800;
    static constexpr int kTopRow = 30;
    static constexpr double kFps = 30;

    void TearDown() override;

    // Opens the model (with the webcam movie when asked) and shows the window.
    void open(bool withWebcam = false);
    // The window over the movie at `movie` (any file), of `duration` seconds.
    void openWith(const QString& movie, double duration);
    // Waits until a layout pass has placed the canvas.
    void waitForLayout();

    QPointF hostAt(QPointF p) const;
    QPointF hostAt(double x, double y) const { return hostAt(QPointF(x, y)); }
    // Global logical point of a point of the player's picture.
    QPointF movieAt(double x, double y) const;
    QRgb screenAtHost(double x, double y);
    // The frame number the preview shows, read from the screen.
    std::optional<int> shownFrame();
    // Types `keysym` with `modifiers` and lets the application see it.
    void key(std::uint32_t keysym, Qt::KeyboardModifiers modifiers = {});
    // Waits until the application has handled input sent so far.
    void settleInput();
    void focus(QWidget* widget);
    // Right-clicks at `global` and runs `inside` on the menu that opens (from within the
    // menu's own event loop); `inside` must close the menu or choose from it.
    void withMenu(QPointF global, const std::function<void(QMenu&)>& inside);
    static QStringList texts(const QMenu& menu);

    std::unique_ptr<VideoEditorVM> model;
    std::unique_ptr<QWidget> window;
    VideoEditorView* editor = nullptr;
    QLineEdit* field = nullptr;
    QPushButton* button = nullptr;
    RecordingMainWindowPort port;
    std::optional<ScopedMainWindowPort> portInstalled;
    ScopedAppBeeper viewBeeps;
    XTestInput input;
    ScreenGrab grab;
};

bool nearColor(QRgb a, QColor b, int tolerance = 12);

} // namespace vesk::test
