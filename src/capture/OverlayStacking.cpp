/*
 * Keeps one shared list of ranked windows and emits windowsChanged when it changes or when a
 * registered window is shown or hidden. The show and hide events arrive through an event filter
 * installed at registration. Entries hold QPointers, so a destroyed window reads as null and is
 * swept out.
 */
#include "capture/OverlayStacking.h"

#include <QEvent>

#include <algorithm>

namespace vesk {

OverlayStacking& OverlayStacking::shared() {
    static OverlayStacking stacking;
    return stacking;
}

void OverlayStacking::registerWindow(QWidget* window, int rank) {
    if (!window)
        return;
    const auto known = std::find_if(m_windows.begin(), m_windows.end(), [&](const Entry& e) { return e.window == window; });
    if (known != m_windows.end()) {
        if (known->rank != rank) {
            known->rank = rank;
            emit windowsChanged();
        }
        return;
    }
    m_windows.push_back({window, rank});
    window->installEventFilter(this);
    // A window that goes away leaves the list on its own.
    connect(window, &QObject::destroyed, this, [this] {
        // Qt clears QPointers before it emits destroyed, so the dying window's entry is recognised
        // by being null.
        std::erase_if(m_windows, [](const Entry& e) { return e.window.isNull(); });
        emit windowsChanged();
    });
    emit windowsChanged();
}

void OverlayStacking::unregisterWindow(QWidget* window) {
    if (window)
        window->removeEventFilter(this);
    if (std::erase_if(m_windows, [&](const Entry& e) { return e.window == window || e.window.isNull(); }) > 0)
        emit windowsChanged();
}

bool OverlayStacking::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
        emit windowsChanged();
    return QObject::eventFilter(watched, event);
}

std::vector<QWidget*> OverlayStacking::windows() const {
    std::vector<Entry> ordered;
    for (const Entry& e : m_windows)
        if (e.window)
            ordered.push_back(e);
    // The sort must be stable to keep registration order within a rank: A, B, C with ranks 1, 0, 1
    // come out as B, A, C.
    std::stable_sort(ordered.begin(), ordered.end(), [](const Entry& a, const Entry& b) { return a.rank < b.rank; });
    std::vector<QWidget*> out;
    for (const Entry& e : ordered)
        out.push_back(e.window.data());
    return out;
}

} // namespace vesk

#include "moc_OverlayStacking.cpp"
