/*
 * Turns typed text into a one-character shortcut key and keeps the user's choices as overrides in
 * Cfg. Each store or reset of a single key copies a whole override map out of Cfg, edits the copy
 * and hands it back, so a refused key leaves Cfg as it was. Tools and commands have separate maps,
 * and only tool keys are tested for clashes. Keys are compared exactly as given, so an uncleaned
 * lower-case letter would slip past that test.
 */
#include "settings/ShortcutRules.h"

#include "foundation/Localization.h"

namespace vesk::ShortcutRules {

const std::array<ToolKind, 15>& pageTools() {
    static const std::array<ToolKind, 15> tools{
        ToolKind::arrow,     ToolKind::rect,   ToolKind::ellipse,   ToolKind::text,  ToolKind::mosaic,
        ToolKind::line,      ToolKind::pen,    ToolKind::highlighter, ToolKind::callout, ToolKind::step,
        ToolKind::stamp,     ToolKind::selection, ToolKind::fill,   ToolKind::eraser, ToolKind::magnify,
    };
    return tools;
}

QString cleanShortcutKey(const QString& text) {
    const QString upper = text.toUpper();
    // Walk code points, not UTF-16 units, so a character outside the BMP is never split
    // into a surrogate that could pass as something else.
    for (const char32_t codePoint : upper.toUcs4()) {
        // For "é7a" the upper-cased É is code point 201 and is skipped, so the result is "7".
        if (codePoint >= 128)
            continue;
        const char c = char(codePoint);
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            return QString(QChar(c));
    }
    return {};
}

namespace {

// The key a tool answers to under a given override map; absent when it has none.
std::optional<QString> effectiveKey(const ShortcutOverrides& overrides, ToolKind tool) {
    // Three outcomes: a stored key wins, a stored empty string means no key, and a missing entry
    // falls through to the default.
    const auto found = overrides.find(ToolKinds::toRaw(tool));
    if (found != overrides.end()) {
        if (found->second.isEmpty())
            return std::nullopt;
        return found->second;
    }
    return ToolKinds::defaultShortcut(tool);
}

} // namespace

ToolKeyResult storeToolKey(Cfg& cfg, ToolKind tool, const QString& key) {
    ShortcutOverrides overrides = cfg.shortcutOverrides();
    const QString raw = ToolKinds::toRaw(tool);
    if (key.isEmpty()) {
        overrides[raw] = QString();
    } else if (ToolKinds::defaultShortcut(tool) == key) {
        overrides.erase(raw);
    } else {
        // Clashes are judged on effective keys, not defaults. If a tool with default R is
        // overridden to X, R becomes free for others and X is taken.
        for (const ToolKind other : ToolKinds::allCases()) {
            if (other != tool && effectiveKey(overrides, other) == key)
                return {false, other};
        }
        overrides[raw] = key;
    }
    cfg.setShortcutOverrides(overrides);
    return {true, std::nullopt};
}

void storeCommandKey(Cfg& cfg, EditorCommandKind command, const QString& key) {
    ShortcutOverrides overrides = cfg.commandShortcutOverrides();
    const QString raw = EditorCommandKinds::toRaw(command);
    // Storing the default as a missing entry keeps the map down to real deviations.
    if (key == EditorCommandKinds::defaultShortcut(command))
        overrides.erase(raw);
    else
        overrides[raw] = key; // empty: the command has no key
    cfg.setCommandShortcutOverrides(overrides);
}

void resetTool(Cfg& cfg, ToolKind tool) {
    ShortcutOverrides overrides = cfg.shortcutOverrides();
    overrides.erase(ToolKinds::toRaw(tool));
    cfg.setShortcutOverrides(overrides);
}

void resetCommand(Cfg& cfg, EditorCommandKind command) {
    ShortcutOverrides overrides = cfg.commandShortcutOverrides();
    overrides.erase(EditorCommandKinds::toRaw(command));
    cfg.setCommandShortcutOverrides(overrides);
}

void resetAll(Cfg& cfg) {
    cfg.setShortcutOverrides({});
    cfg.setCommandShortcutOverrides({});
}

QString conflictTitle() { return localized("Shortcut conflict"); }

QString conflictMessage(const QString& key, const QString& holder) {
    return localized("Key \"%1\" is already used by %2.").arg(key, holder);
}

} // namespace vesk::ShortcutRules
