#pragma once

#include "platform/GlobalHotkeys.h"

#include <QKeySequence>

#include <map>
#include <vector>

namespace vesk::test {

// A global-key backend whose answers the test sets: each combination answers with the state
// in `answers` (bound when not listed), or every id stays pending until `answer` is called,
// as the desktop portal does. Records every set it was given.
class ScriptedGlobalHotkeys : public GlobalHotkeys {
public:
    std::map<QString, State> answers; // keys in portable text, e.g. "Ctrl+Alt+J"
    bool deferred = false;
    QString reason;
    std::vector<std::vector<HotkeyBinding>> applied;

    void setBindings(const std::vector<HotkeyBinding>& bindings) override {
        applied.push_back(bindings);
        clearStates();
        for (const HotkeyBinding& binding : bindings) {
            if (deferred) {
                setState(binding.id, State::pending);
                continue;
            }
            const auto found = answers.find(QKeySequence(binding.keys).toString(QKeySequence::PortableText));
            setState(binding.id, !reason.isEmpty() ? State::unavailable : found == answers.end() ? State::bound : found->second);
        }
    }
    QString unavailableReason() const override { return reason; }
    void answer(const QString& id, State state) { setState(id, state); }
};

} // namespace vesk::test
