/*
 * Gives commands their global keys and stores a choice according to how the live backend answers.
 * propose checks the keys, hands a candidate set to the backend and reads the command's state: the
 * set is stored at once, replaced by the previous one, or parked until onStateChanged brings the
 * answer. m_bindings is the accepted set throughout, while m_pendingId and m_pendingSet describe
 * the one proposal still waiting. Without a working backend the choice is stored anyway, and
 * statusLine points the user to the desktop's keyboard settings.
 */
#include "settings/GlobalHotkeyEditor.h"

#include "foundation/AppLogger.h"
#include "foundation/GlobalHotkeyBindings.h"
#include "foundation/Localization.h"

#include <QKeySequence>

#include <algorithm>

namespace vesk {

namespace {

QString keysText(QKeyCombination keys) { return QKeySequence(keys).toString(QKeySequence::NativeText); }

// Takes the list by value, so the caller's set stays as it was. Dropping the old entry first keeps
// a single entry for this id; the new one goes to the end, and absent keys just remove the
// command.
std::vector<HotkeyBinding> withKeys(std::vector<HotkeyBinding> bindings, const QString& id,
                                    std::optional<QKeyCombination> keys) {
    std::erase_if(bindings, [&](const HotkeyBinding& binding) { return binding.id == id; });
    if (keys)
        bindings.push_back({id, *keys});
    return bindings;
}

} // namespace

const std::array<GlobalHotkeyEditor::Command, 5>& GlobalHotkeyEditor::commands() {
    static const std::array<Command, 5> table{{
        {"Area / Window", "vesk://capture?mode=area"},
        {"Full Screen", "vesk://capture?mode=fullscreen"},
        {"Capture Window", "vesk://capture?mode=window"},
        {"Scrolling Capture", "vesk://capture?mode=scroll"},
        {"Record Screen", "vesk://capture?mode=record"},
    }};
    return table;
}

QString GlobalHotkeyEditor::commandText(const QString& url) {
    // The quotes keep the shell from treating the ? in the links as a wildcard.
    return QStringLiteral("xdg-open \"%1\"").arg(url);
}

GlobalHotkeyEditor::GlobalHotkeyEditor(GlobalHotkeys* hotkeys, Defaults& defaults, QObject* parent)
    : QObject(parent), m_hotkeys(hotkeys), m_defaults(defaults), m_bindings(GlobalHotkeyBindings::load(defaults)) {
    // The loaded bindings are only read in this constructor, not handed to the backend.
    if (m_hotkeys)
        connect(m_hotkeys, &GlobalHotkeys::stateChanged, this, &GlobalHotkeyEditor::onStateChanged);
}

std::optional<QKeyCombination> GlobalHotkeyEditor::keys(const QString& id) const {
    const auto found = std::find_if(m_bindings.begin(), m_bindings.end(),
                                    [&](const HotkeyBinding& binding) { return binding.id == id; });
    if (found == m_bindings.end())
        return std::nullopt;
    return found->keys;
}

bool GlobalHotkeyEditor::backendUnavailable() const {
    // The QPointer also turns null when the backend object is destroyed, which then counts as
    // unavailable.
    return !m_hotkeys || !m_hotkeys->unavailableReason().isEmpty();
}

GlobalHotkeyEditor::Result GlobalHotkeyEditor::propose(const QString& id, std::optional<QKeyCombination> keys) {
    if (keys) {
        // The backends refuse a bare key: it would swallow ordinary typing everywhere.
        constexpr Qt::KeyboardModifiers needed = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
        // Shift alone does not count: Shift+A is refused, Ctrl+Shift+A passes. A refusal here
        // changes only the row's message, not the bindings or a waiting proposal.
        if (!(keys->keyboardModifiers() & needed)) {
            m_messages[id] = {localized("Use Ctrl, Alt or Super with the key."), true};
            emit changed();
            return {Outcome::noModifier, {}};
        }
        for (const HotkeyBinding& binding : m_bindings) {
            // The command's own entry is skipped, so recording its present keys again is no
            // conflict. No row message is set; the caller gets the label instead, or the raw id
            // when the table has no such command.
            if (binding.id != id && binding.keys == *keys) {
                const auto command = std::find_if(commands().begin(), commands().end(),
                                                  [&](const Command& c) { return binding.id == QLatin1String(c.url); });
                const QString label = command != commands().end() ? localized(command->label) : binding.id;
                return {Outcome::conflict, label};
            }
        }
    }

    const std::vector<HotkeyBinding> candidate = withKeys(m_bindings, id, keys);
    // Cleared before setBindings, so that a stateChanged raised during that call is ignored by
    // onStateChanged; the answer is read from state below instead.
    m_pendingId.reset();
    m_messages.erase(id);
    if (backendUnavailable()) {
        // Nothing can be grabbed here; the choice is kept so the row shows what the user
        // binds in the desktop's own keyboard settings.
        store(candidate);
        emit changed();
        return {Outcome::unavailable, {}};
    }

    m_hotkeys->setBindings(candidate);
    // Cleared keys leave nothing to grab, so the set is stored without asking for a state.
    if (!keys) {
        store(candidate);
        emit changed();
        return {Outcome::stored, {}};
    }
    switch (m_hotkeys->state(id)) {
    case GlobalHotkeys::State::bound:
        store(candidate);
        emit changed();
        return {Outcome::stored, {}};
    case GlobalHotkeys::State::pending:
        // The candidate is only parked: m_bindings keeps the previous set, so keys still returns
        // the old combination and a refusal can restore it.
        m_pendingId = id;
        m_pendingSet = candidate;
        m_messages[id] = {localized("Waiting for the desktop..."), false};
        emit changed();
        return {Outcome::pending, {}};
    case GlobalHotkeys::State::unavailable:
        store(candidate);
        emit changed();
        return {Outcome::unavailable, {}};
    case GlobalHotkeys::State::taken:
        refuse(id, GlobalHotkeys::State::taken, candidate);
        return {Outcome::taken, {}};
    case GlobalHotkeys::State::invalid:
        refuse(id, GlobalHotkeys::State::invalid, candidate);
        return {Outcome::invalid, {}};
    }
    return {Outcome::invalid, {}};
}

void GlobalHotkeyEditor::refuse(const QString& id, GlobalHotkeys::State state, const std::vector<HotkeyBinding>& tried) {
    // The refused keys are looked up in the tried set, since m_bindings still holds the previous
    // ones.
    const auto keysOf = [&]() -> QString {
        for (const HotkeyBinding& binding : tried)
            if (binding.id == id)
                return keysText(binding.keys);
        return {};
    };
    m_messages[id] = {state == GlobalHotkeys::State::taken
                          ? localized("%1 is already used by another application.").arg(keysOf())
                          : localized("%1 cannot be used as a global hot key.").arg(keysOf()),
                      true};
    AppLogger::log(QStringLiteral("[GlobalHotkeys] Keys for %1 refused; keeping the previous ones").arg(id), LogLevel::warning);
    // The previous set goes back on so the keys that worked before keep working.
    m_pendingId.reset();
    // With the pending id gone, state reports caused by this rebinding cannot lead to another
    // refusal.
    m_hotkeys->setBindings(m_bindings);
    emit changed();
}

void GlobalHotkeyEditor::onStateChanged(const QString& id, GlobalHotkeys::State state) {
    // Only the waiting command's answer counts; reports for other ids, or with no proposal
    // waiting, change nothing here.
    if (!m_pendingId || *m_pendingId != id)
        return;
    switch (state) {
    case GlobalHotkeys::State::pending: return;
    case GlobalHotkeys::State::bound:
    // Unavailable is accepted like bound, as in propose: the choice is kept although the backend
    // does not hold the keys.
    case GlobalHotkeys::State::unavailable:
        m_pendingId.reset();
        m_messages.erase(id);
        store(m_pendingSet);
        emit changed();
        return;
    case GlobalHotkeys::State::taken:
    case GlobalHotkeys::State::invalid: refuse(id, state, m_pendingSet); return;
    }
}

void GlobalHotkeyEditor::store(const std::vector<HotkeyBinding>& bindings) {
    m_bindings = bindings;
    GlobalHotkeyBindings::store(m_defaults, bindings);
}

QString GlobalHotkeyEditor::rowMessage(const QString& id) const {
    const auto found = m_messages.find(id);
    return found == m_messages.end() ? QString() : found->second.first;
}

bool GlobalHotkeyEditor::rowMessageIsError(const QString& id) const {
    const auto found = m_messages.find(id);
    return found != m_messages.end() && found->second.second;
}

QString GlobalHotkeyEditor::statusLine() const {
    if (!backendUnavailable())
        return {};
    const QString reason = m_hotkeys ? m_hotkeys->unavailableReason() : localized("Global hot keys are not available.");
    return reason + QLatin1Char(' ') + localized("Bind the commands below in the desktop's keyboard settings.");
}

} // namespace vesk
