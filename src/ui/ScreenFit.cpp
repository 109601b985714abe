#include "ui/ScreenFit.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace vesk::ScreenFit {
namespace {

// Before a window is framed its frame is not known: room for the title bars and borders of
// the common window managers (openbox, mutter, kwin and xfwm draw up to about 30 pixels on
// top and 6 at the bottom).
constexpr QMargins kFrameAllowance{8, 32, 8, 8};

// Moves [start, start + length) into [low, high), keeping it whole where it fits.
int clampedStart(int start, int length, int low, int high) {
    return std::max(low, std::min(start, high - length));
}

class ShowFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A window's show event comes before it is mapped: a change made now is what the
        // window manager first sees.
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (!isFramedWindow(*widget) || (widget->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
                return false;
            // A window placed by the program is kept inside the screen; one it did not place
            // is left to the window manager, or to the dialog's own centring over its
            // parent (which keeps it inside the screen and comes after this), and only its
            // size is brought down to the room.
            if (widget->testAttribute(Qt::WA_Moved))
                fitToScreen(*widget);
            else
                fitSizeToScreen(*widget);
        }
        return false;
    }
};

} // namespace

QMargins frameMargins(const QWidget& window) {
    if (const QWindow* handle = window.windowHandle(); handle && window.isVisible()) {
        const QMargins margins = handle->frameMargins();
        if (!margins.isNull())
            return margins;
    }
    return kFrameAllowance;
}

QRect fitted(const QRect& client, const QMargins& frame, const QRect& available) {
    const QSize room(std::max(1, available.width() - frame.left() - frame.right()),
                     std::max(1, available.height() - frame.top() - frame.bottom()));
    const QSize size = client.size().boundedTo(room);
    const int outerWidth = size.width() + frame.left() + frame.right();
    const int outerHeight = size.height() + frame.top() + frame.bottom();
    const int left = clampedStart(client.left() - frame.left(), outerWidth, available.left(), available.left() + available.width());
    const int top = clampedStart(client.top() - frame.top(), outerHeight, available.top(), available.top() + available.height());
    return QRect(QPoint(left + frame.left(), top + frame.top()), size);
}

namespace {

QScreen* screenOf(const QWidget& window) {
    if (window.testAttribute(Qt::WA_Moved))
        if (QScreen* at = QGuiApplication::screenAt(window.geometry().center()))
            return at;
    return window.screen();
}

// The room is all there is: a minimum or fixed size above it gives way.
void limitSizes(QWidget& window, const QSize& room) {
    if (window.minimumWidth() > room.width() || window.minimumHeight() > room.height())
        window.setMinimumSize(window.minimumSize().boundedTo(room));
    if (window.maximumWidth() > room.width() && window.maximumWidth() < QWIDGETSIZE_MAX)
        window.setMaximumWidth(room.width());
    if (window.maximumHeight() > room.height() && window.maximumHeight() < QWIDGETSIZE_MAX)
        window.setMaximumHeight(room.height());
}

} // namespace

void fitToScreen(QWidget& window) {
    QScreen* screen = screenOf(window);
    if (!screen)
        return;
    const QRect client = window.geometry();
    const QRect target = fitted(client, frameMargins(window), screen->availableGeometry());
    if (target == client)
        return;
    limitSizes(window, target.size());
    window.setGeometry(target);
}

void fitSizeToScreen(QWidget& window) {
    QScreen* screen = screenOf(window);
    if (!screen)
        return;
    const QSize room = screen->availableGeometry().size().shrunkBy(frameMargins(window));
    const QSize size = window.size();
    if (size.width() <= room.width() && size.height() <= room.height())
        return;
    limitSizes(window, room);
    window.resize(size.boundedTo(room));
}

bool isFramedWindow(const QWidget& window) {
    if (!window.isWindow())
        return false;
    switch (window.windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Tool: break;
    default: return false;
    }
    const Qt::WindowFlags flags = window.windowFlags();
    return !(flags & (Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint));
}

void install(QApplication& application) {
    static constexpr const char* kName = "vesk.ScreenFit";
    if (application.findChild<ShowFilter*>(QLatin1String(kName), Qt::FindDirectChildrenOnly))
        return;
    auto* filter = new ShowFilter(&application);
    filter->setObjectName(QLatin1String(kName));
    application.installEventFilter(filter);
}

} // namespace vesk::ScreenFit
