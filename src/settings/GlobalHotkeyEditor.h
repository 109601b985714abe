#pragma once

#include "platform/GlobalHotkeys.h"

#include <QKeyCombination>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <map>
#include <optional>
#include <vector>

namespace vesk {

class Defaults;

// The rules of the settings window's global hot key block without a widget. A recorded
// combination is first tried on the live backend and only stored once the backend holds
// it, so a key another program already grabs is never stored as if it worked.
class GlobalHotkeyEditor : public QObject {
    Q_OBJECT
public:
    struct Command {
        const char* label;
        const char* url;
    };
    // The capture commands of the block, in the block's order.
    static const std::array<Command, 5>& commands();
    // The shell line that runs a command through the desktop's opener.
    static QString commandText(const QString& url);

    enum class Outcome {
        stored,      // the backend holds the keys (or they were cleared) and they are stored
        noModifier,  // refused: a global key needs Ctrl, Alt or Super
        conflict,    // refused: another of the commands holds the keys
        taken,       // refused: another program holds the keys; the previous set is bound again
        invalid,     // refused by the backend; the previous set is bound again
        pending,     // the desktop has not answered yet; nothing stored so far
        unavailable, // no global keys here: the choice is stored for the desktop's own settings
    };
    struct Result {
        Outcome outcome;
        QString conflictLabel; // the command holding the keys, for `conflict`
    };

    // `hotkeys` may be null when the application runs without global keys.
    GlobalHotkeyEditor(GlobalHotkeys* hotkeys, Defaults& defaults, QObject* parent = nullptr);

    // The stored keys of a command; absent when it is unbound.
    std::optional<QKeyCombination> keys(const QString& id) const;
    // Applies a recorded combination to a command; absent clears its keys.
    Result propose(const QString& id, std::optional<QKeyCombination> keys);

    // The line a command's row shows under its recorder, and whether it reports a failure.
    QString rowMessage(const QString& id) const;
    bool rowMessageIsError(const QString& id) const;
    // The block's status line: empty while keys can be bound.
    QString statusLine() const;

signals:
    // Something a row or the status line shows has changed.
    void changed();

private:
    void onStateChanged(const QString& id, GlobalHotkeys::State state);
    void refuse(const QString& id, GlobalHotkeys::State state, const std::vector<HotkeyBinding>& tried);
    void store(const std::vector<HotkeyBinding>& bindings);
    bool backendUnavailable() const;

    QPointer<GlobalHotkeys> m_hotkeys;
    Defaults& m_defaults;
    std::vector<HotkeyBinding> m_bindings; // what is stored and meant to be bound
    std::optional<QString> m_pendingId;    // the command waiting for the desktop's answer
    std::vector<HotkeyBinding> m_pendingSet;
    std::map<QString, std::pair<QString, bool>> m_messages; // id -> (text, is error)
};

} // namespace vesk
