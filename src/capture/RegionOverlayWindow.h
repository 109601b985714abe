#pragma once

#include "capture/RegionSelectionView.h"

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>

class QScreen;

namespace vesk {

// One overlay window: frameless, exactly over its screen, holding one RegionSelectionView.
// On X11 it bypasses the window manager (override-redirect), so it is neither decorated,
// placed nor animated, and shows on every desktop; it then cannot take the focus from the
// window manager, so it takes the keyboard with an active grab instead. Elsewhere (Wayland)
// it is an ordinary full-screen window.
class RegionOverlayWindow : public QWidget {
    Q_OBJECT
public:
    RegionOverlayWindow(QScreen* screen, bool bypassWindowManager, RegionSelectionModel::Environment environment,
                        std::shared_ptr<OverlayPointer> pointer);
    ~RegionOverlayWindow() override;

    RegionSelectionView* view() const { return m_view; }
    QScreen* overlayScreen() const { return m_screen; }

    // Maps the window over its screen.
    void present();
    // Takes the keyboard as soon as the window is on screen; while another client holds a
    // grab (an open menu) it tries again for about a second, then takes the input focus.
    void takeKeyboard();
    void releaseKeyboard();
    bool holdsKeyboard() const { return m_grabbed; }
    // The X window id; 0 before the window exists.
    std::uint32_t windowNumber() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void tryGrab();

    QScreen* m_screen;
    bool m_bypass;
    RegionSelectionView* m_view;
    QTimer m_retry;
    int m_attempts = 0;
    bool m_wantsKeyboard = false;
    bool m_grabbed = false;
};

} // namespace vesk
