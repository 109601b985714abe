#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace vesk {

// The windows of ours that must stay above the selection overlay once it has been lowered
// (the recording panel and the region indicator while a recording is set up). They register
// here; the overlay keeps them directly above itself. GUI thread only.
class OverlayStacking : public QObject {
    Q_OBJECT
public:
    static OverlayStacking& shared();

    void registerWindow(QWidget* window);
    void unregisterWindow(QWidget* window);
    // The registered windows that still exist, in the order they registered.
    std::vector<QWidget*> windows() const;

signals:
    void windowsChanged();

private:
    std::vector<QPointer<QWidget>> m_windows;
};

} // namespace vesk
