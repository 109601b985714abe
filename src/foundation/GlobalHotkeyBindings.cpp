/*
 * Keeps hot keys as one JSON text in the settings store, converting between that text and a list
 * of bindings. Reading falls back to the built-in pair when the text is absent or doesn't parse to
 * an object, and lookups for display go through the same reading path, so they show those defaults
 * too.
 */
#include "foundation/GlobalHotkeyBindings.h"

#include "foundation/AppLogger.h"
#include "foundation/Defaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>

namespace vesk::GlobalHotkeyBindings {

std::vector<HotkeyBinding> defaults() {
    return {
        {QStringLiteral("vesk://capture?mode=area"), QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_4)},
        {QStringLiteral("vesk://capture?mode=fullscreen"), QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_3)},
    };
}

std::vector<HotkeyBinding> load(const Defaults& store) {
    const auto text = store.string(QString::fromLatin1(kKey));
    if (!text)
        return defaults();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        AppLogger::log(QStringLiteral("[GlobalHotkeys] Stored hot keys are unreadable; using the defaults"), LogLevel::warning);
        return defaults();
    }
    std::vector<HotkeyBinding> bindings;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QKeySequence keys = QKeySequence::fromString(it.value().toString(), QKeySequence::PortableText);
        // "Ctrl+K, Ctrl+C" parses to a count of 2 and a non-string value to 0; both are skipped.
        // The count is tested first because keys[0] needs an entry.
        if (keys.count() != 1 || keys[0].key() == Qt::Key_unknown)
            continue;
        bindings.push_back({it.key(), keys[0]});
    }
    // A stored "{}" gives an empty list, not the defaults, so removing every hot key lasts.
    return bindings;
}

void store(Defaults& store, const std::vector<HotkeyBinding>& bindings) {
    QJsonObject object;
    // With a repeated id the last binding wins, since insert replaces the earlier value.
    for (const HotkeyBinding& binding : bindings)
        object.insert(binding.id, QKeySequence(binding.keys).toString(QKeySequence::PortableText));
    store.set(QString::fromLatin1(kKey), QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

// Parses the stored text anew on each call, so it reflects the latest store().
std::optional<QString> keysText(const Defaults& defaults, const QString& id) {
    for (const HotkeyBinding& binding : load(defaults))
        if (binding.id == id)
            if (const QString text = QKeySequence(binding.keys).toString(QKeySequence::NativeText); !text.isEmpty())
                return text;
    return std::nullopt;
}

} // namespace vesk::GlobalHotkeyBindings
