#pragma once

#include <QWidget>

class QLabel;

namespace vesk {

class RecordingPanelView;

// The floating window of the recording panel: frameless, above other windows, with its own
// title strip that shows "Vesk" and, in mini mode, the recording's time. Only the strip
// moves the window. It cannot be closed from the window manager: the recording set-up
// ends through the panel's own buttons (or Esc), so that the coordinator always knows.
// While shown it holds an activation lease.
class RecordingPanelWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTitleStripHeight = 28;
    static constexpr int kScreenMargin = 8;

    // Takes ownership of `view`.
    explicit RecordingPanelWindow(RecordingPanelView* view, QWidget* parent = nullptr);
    ~RecordingPanelWindow() override;

    RecordingPanelView* view() const { return m_view; }
    QWidget* titleStrip() const { return m_strip; }
    // Sizes the window around the face that shows, keeping the bottom edge (and the right
    // edge in mini mode, else the centre) and staying inside the screen.
    void resizeToFit();
    int refits() const { return m_refits; }
    bool isHoveringPanel() const { return m_hovering; }
    bool holdsActivationLease() const { return m_holdsLease; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void closeEvent(QCloseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyHoverAlpha();
    void layoutMiniTimerLabel();
    void releaseLease();

    RecordingPanelView* m_view = nullptr;
    QWidget* m_strip = nullptr;
    QLabel* m_title = nullptr;
    bool m_hovering = false;
    bool m_holdsLease = false;
    bool m_fitted = false;
    int m_refits = 0;
};

} // namespace vesk
