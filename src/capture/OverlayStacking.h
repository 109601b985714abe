#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace vesk {

// The windows of ours that must stay above the selection overlay once it has been lowered
// (the recording panel and the region indicator while a recording is set up). They register
// here with a rank, higher above lower; the overlay keeps them directly above itself in
// that order. GUI thread only.
class OverlayStacking : public QObject {
    Q_OBJECT
public:
    static OverlayStacking& shared();

    // A window registered again takes the new rank.
    void registerWindow(QWidget* window, int rank = 0);
    void unregisterWindow(QWidget* window);
    // The registered windows that still exist, bottom to top: by rank, and in the order
    // they registered within one rank.
    std::vector<QWidget*> windows() const;

signals:
    // Also when a registered window is shown or hidden: only windows on screen are kept
    // above the overlay, and a window may register before it shows.
    void windowsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QPointer<QWidget> window;
        int rank = 0;
    };
    std::vector<Entry> m_windows;
};

} // namespace vesk
