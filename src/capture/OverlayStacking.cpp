#include "capture/OverlayStacking.h"

#include <algorithm>

namespace vesk {

OverlayStacking& OverlayStacking::shared() {
    static OverlayStacking stacking;
    return stacking;
}

void OverlayStacking::registerWindow(QWidget* window) {
    if (!window || std::find(m_windows.begin(), m_windows.end(), window) != m_windows.end())
        return;
    m_windows.emplace_back(window);
    // A window that goes away leaves the list on its own.
    connect(window, &QObject::destroyed, this, [this] {
        std::erase_if(m_windows, [](const QPointer<QWidget>& w) { return w.isNull(); });
        emit windowsChanged();
    });
    emit windowsChanged();
}

void OverlayStacking::unregisterWindow(QWidget* window) {
    if (std::erase_if(m_windows, [&](const QPointer<QWidget>& w) { return w == window || w.isNull(); }) > 0)
        emit windowsChanged();
}

std::vector<QWidget*> OverlayStacking::windows() const {
    std::vector<QWidget*> out;
    for (const QPointer<QWidget>& w : m_windows)
        if (w)
            out.push_back(w.data());
    return out;
}

} // namespace vesk

#include "moc_OverlayStacking.cpp"
