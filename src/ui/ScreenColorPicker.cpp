/*
 * Lets the user pick a pixel from frozen images of the screens. pick() stores the completion, then
 * opens one PickerWindow per successful grab; input in any of them reaches finish() through the
 * window's callback, which takes all the windows down and hands the result to answerLater. A
 * non-empty m_done marks a pick in progress, and m_windows holds the windows belonging to it.
 */
#include "ui/ScreenColorPicker.h"

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// One screen's frozen image under a crosshair; every way out ends the pick through `end`.
class PickerWindow : public QWidget {
public:
    using End = std::function<void(std::optional<SRGBColor>)>;

    PickerWindow(QScreen* screen, const QPixmap& grab, End end)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
          m_grab(grab), m_image(grab.toImage().convertToFormat(QImage::Format_RGB32)), m_end(std::move(end)) {
        setObjectName(QString::fromLatin1(ScreenColorPicker::kWindowName));
        // The grab is painted over the whole window, so Qt need not clear the background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setCursor(Qt::CrossCursor);
        setScreen(screen);
        setGeometry(screen->geometry());
    }

    // Called once the pick has ended: later input must not end it again.
    void detach() { m_end = {}; }

    // The window under the pointer takes the keyboard so that Escape works at once.
    void takeKeyboardWhenShown() { m_wantsKeyboard = true; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawPixmap(rect(), m_grab);
        if (m_wantsKeyboard) {
            // Only a window that is on screen can hold the grab, hence here and not at show().
            m_wantsKeyboard = false;
            grabKeyboard();
        }
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            end(colorAt(event->position()));
        else if (event->button() == Qt::RightButton)
            end(std::nullopt);
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape)
            end(std::nullopt);
    }

    void closeEvent(QCloseEvent* event) override {
        end(std::nullopt);
        QWidget::closeEvent(event);
    }

private:
    void end(std::optional<SRGBColor> color) {
        if (m_end)
            m_end(color);
    }

    SRGBColor colorAt(QPointF position) const {
        const qreal ratio = m_grab.devicePixelRatio();
        // Scales the logical position to the grab's device pixels: at ratio 2, x 100.4 becomes
        // 200. The clamp keeps a position on the far edge inside the image, so 1920 on a 3840
        // pixel wide grab reads column 3839.
        const int x = std::clamp(static_cast<int>(std::floor(position.x() * ratio)), 0, m_image.width() - 1);
        const int y = std::clamp(static_cast<int>(std::floor(position.y() * ratio)), 0, m_image.height() - 1);
        const QRgb pixel = m_image.pixel(x, y);
        return {qRed(pixel) / 255.0, qGreen(pixel) / 255.0, qBlue(pixel) / 255.0, 1.0};
    }

    QPixmap m_grab;
    QImage m_image;
    End m_end;
    bool m_wantsKeyboard = false;
};

} // namespace

ScreenColorPicker::ScreenColorPicker() = default;

ScreenColorPicker::~ScreenColorPicker() {
    // The windows have no parent to delete them, so those of an unfinished pick are deleted here.
    for (QWidget* window : m_windows)
        delete window;
}

void ScreenColorPicker::pick(Completion done) {
    // A second request during a pick is answered with no colour and leaves the first one running.
    if (m_done) {
        answerLater(std::move(done), std::nullopt);
        return;
    }
    m_done = std::move(done);

    const QPoint pointer = QCursor::pos();
    PickerWindow* focused = nullptr;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QPixmap grab = screen->grabWindow(0);
        // A screen that cannot be grabbed gets no window; if that holds for all of them, the pick
        // ends below without a colour.
        if (grab.isNull())
            continue;
        auto* window = new PickerWindow(screen, grab, [this](std::optional<SRGBColor> color) { finish(color); });
        if (!focused && screen->geometry().contains(pointer))
            focused = window;
        m_windows.push_back(window);
    }
    if (m_windows.empty()) {
        finish(std::nullopt);
        return;
    }
    // The pointer may be on a screen that was skipped, yet some window must take the keyboard for
    // Escape to work.
    if (!focused)
        focused = static_cast<PickerWindow*>(m_windows.front());
    focused->takeKeyboardWhenShown();
    for (QWidget* window : m_windows) {
        window->showFullScreen();
        window->raise();
    }
    focused->activateWindow();
}

void ScreenColorPicker::finish(std::optional<SRGBColor> color) {
    if (!m_done)
        return;
    // Called from a picker window's own event handler: hide the windows now, delete later.
    for (QWidget* window : m_windows) {
        static_cast<PickerWindow*>(window)->detach();
        window->hide();
        window->deleteLater();
    }
    m_windows.clear();
    // Both m_windows and m_done are emptied before the answer is handed over, so a new pick can
    // start from then on.
    answerLater(std::exchange(m_done, {}), color);
}

} // namespace vesk
