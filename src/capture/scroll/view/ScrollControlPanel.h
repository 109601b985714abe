#pragma once

#include "capture/scroll/view/ScrollControlPanelView.h"

#include <QWidget>

namespace vesk {

// The small window that floats above everything while a scroll capture runs, on every
// desktop, and never takes the keyboard focus: the scrolled program keeps it, so the keys
// the user presses reach that program and the service's monitors see them. GUI thread.
class ScrollControlPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kContentSize{300, 72};

    explicit ScrollControlPanel(ScrollControlPanelView::Callback callback, QWidget* parent = nullptr);
    ~ScrollControlPanel() override;

    ScrollControlPanelView* view() const { return m_view; }
    // The X window number, 0 before the window exists.
    quint64 windowNumber() const;
    // Shows it in front of other windows, without activating it.
    void present();

protected:
    bool event(QEvent* event) override;

private:
    void joinAllDesktops();

    ScrollControlPanelView* m_view = nullptr;
    quint64 m_joinedWindow = 0;
};

} // namespace vesk
