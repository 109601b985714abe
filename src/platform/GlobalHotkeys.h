#pragma once

#include "foundation/HotkeyBinding.h"

#include <QObject>
#include <QString>

#include <map>
#include <vector>

namespace vesk {

// Keys that work while another application has the focus. Backends: X11 key grabs on the
// root window, and on Wayland the desktop portal's GlobalShortcuts, where the desktop
// offers it. Bindings are asked for as a whole set; each id then has a state, which the
// X11 backend knows at once and the portal tells later.
class GlobalHotkeys : public QObject {
    Q_OBJECT
public:
    enum class State {
        pending,     // asked for, no answer yet
        bound,       // pressing the keys activates the id
        taken,       // another program holds these keys
        invalid,     // the keys cannot be bound (no key on this keyboard, no modifier set)
        unavailable, // this desktop offers no global keys to applications
    };

    using QObject::QObject;

    // Replaces every binding; an empty set releases all keys.
    virtual void setBindings(const std::vector<HotkeyBinding>& bindings) = 0;

    // The state of each id of the last setBindings.
    const std::map<QString, State>& states() const { return m_states; }
    State state(const QString& id) const {
        const auto found = m_states.find(id);
        return found == m_states.end() ? State::invalid : found->second;
    }
    // Why the backend cannot bind anything, when it cannot; empty otherwise.
    virtual QString unavailableReason() const { return {}; }

signals:
    void activated(const QString& id);
    void stateChanged(const QString& id, vesk::GlobalHotkeys::State state);

protected:
    void setState(const QString& id, State state) {
        m_states[id] = state;
        emit stateChanged(id, state);
    }
    void clearStates() { m_states.clear(); }

private:
    std::map<QString, State> m_states;
};

} // namespace vesk
