/*
 * Covers one screen with a frameless window around the selection view and brings the keyboard to
 * it. takeKeyboard records the wish, but the grab is tried only once the view has painted, either
 * at once or from the painted signal. tryGrab then repeats on a timer until it succeeds, runs out
 * of attempts, or releaseKeyboard withdraws the wish.
 */
#include "capture/RegionOverlayWindow.h"

#include <QScreen>
#include <QWindow>

namespace vesk {
namespace {

// The twentieth failure ends the series, so there are 19 waits of 50 ms, about 950 ms in all.
constexpr int kGrabAttempts = 20;
constexpr int kGrabRetryMs = 50;

} // namespace

RegionOverlayWindow::RegionOverlayWindow(QScreen* screen, bool bypassWindowManager, RegionSelectionModel::Environment environment,
                                         std::shared_ptr<OverlayPointer> pointer)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint
                           | (bypassWindowManager ? Qt::BypassWindowManagerHint | Qt::WindowStaysOnTopHint : Qt::WindowType(0))),
      m_screen(screen), m_bypass(bypassWindowManager),
      m_view(new RegionSelectionView(std::move(environment), std::move(pointer), this)) {
    setObjectName(QStringLiteral("vesk-region-overlay"));
    // Qt does not fill the background with these two set, so the view, which spans the whole
    // window, has to paint it.
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setScreen(screen);
    setGeometry(screen->geometry());
    m_view->setGeometry(rect());
    m_retry.setInterval(kGrabRetryMs);
    connect(&m_retry, &QTimer::timeout, this, &RegionOverlayWindow::tryGrab);
    // Only a window that is on screen can hold a grab: the first paint says it is.
    connect(m_view, &RegionSelectionView::painted, this, [this] {
        // While the timer runs, paints must not try as well, or they would use up the attempts
        // early.
        if (m_wantsKeyboard && !m_grabbed && !m_retry.isActive())
            tryGrab();
    });
}

// Gives the grab back while the QWindow still exists; the QWidget destructor destroys it
// afterwards.
RegionOverlayWindow::~RegionOverlayWindow() { releaseKeyboard(); }

void RegionOverlayWindow::resizeEvent(QResizeEvent*) { m_view->setGeometry(rect()); }

void RegionOverlayWindow::present() {
    if (m_bypass) {
        // No window manager places or stacks this window, so it positions and raises itself, using
        // the screen's geometry as it is now.
        setGeometry(m_screen->geometry());
        show();
        raise();
    } else {
        showFullScreen();
    }
}

std::uint32_t RegionOverlayWindow::windowNumber() const {
    const QWindow* handle = windowHandle();
    // The platform window is checked first because winId() would otherwise create one.
    return handle && handle->handle() ? std::uint32_t(handle->winId()) : 0;
}

void RegionOverlayWindow::takeKeyboard() {
    m_wantsKeyboard = true;
    m_attempts = 0;
    if (m_view->paintCount() > 0)
        tryGrab();
}

void RegionOverlayWindow::tryGrab() {
    if (!m_wantsKeyboard || !windowHandle())
        return;
    m_view->setFocus(Qt::OtherFocusReason);
    if (windowHandle()->setKeyboardGrabEnabled(true)) {
        m_grabbed = true;
        m_retry.stop();
        // Keys then come to this window whatever else had the focus.
        activateWindow();
        return;
    }
    if (++m_attempts < kGrabAttempts) {
        m_retry.start();
        return;
    }
    // The wish stays set, so a later paint makes one more attempt.
    m_retry.stop();
    // Someone keeps the keyboard: the focus at least brings keys here once they let go.
    activateWindow();
}

void RegionOverlayWindow::releaseKeyboard() {
    m_wantsKeyboard = false;
    m_retry.stop();
    if (m_grabbed && windowHandle())
        windowHandle()->setKeyboardGrabEnabled(false);
    m_grabbed = false;
}

} // namespace vesk

#include "moc_RegionOverlayWindow.cpp"
