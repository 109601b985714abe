#pragma once

#include "foundation/Cfg.h"
#include "foundation/EditorCommandKind.h"
#include "foundation/ToolKind.h"

#include <QString>

#include <array>
#include <optional>

namespace vesk {

// The rules of the editor-shortcut fields without a widget: a field's text is cleaned to
// one key, then stored into Cfg's override maps. An override entry that is the empty
// string means the user removed the key; no entry means the default key.
namespace ShortcutRules {

// The tools that have a row on the shortcut page, in the page's order. The tools left out
// are reached only through the toolbar or other tools, so a key of their own would clash
// with the letters the rows hand out.
const std::array<ToolKind, 15>& pageTools();

// Upper-cases the text (so ß becomes SS), keeps the characters that are one code point
// below 128 and a letter or digit, and returns the first of them, or empty.
QString cleanShortcutKey(const QString& text);

// The outcome of storing a tool key: stored, or refused because `conflict` already uses it.
struct ToolKeyResult {
    bool stored = false;
    std::optional<ToolKind> conflict;
};

// Stores an already cleaned key for a tool. Empty removes the tool's key; its own default
// removes the override with no check (two tools may then share a letter); any other key
// is refused when another tool (in declared order, own tool skipped) uses it.
ToolKeyResult storeToolKey(Cfg& cfg, ToolKind tool, const QString& key);
// Stores an already cleaned key for a command; commands are not checked against tools.
void storeCommandKey(Cfg& cfg, EditorCommandKind command, const QString& key);

// Returns a tool to its default key. The map is written back even when it held no entry,
// so the page is rebuilt from what is stored.
void resetTool(Cfg& cfg, ToolKind tool);
// Returns a command to its default key, likewise written back always.
void resetCommand(Cfg& cfg, EditorCommandKind command);
// Clears both override maps (written even when they are already empty).
void resetAll(Cfg& cfg);

// The conflict alert's texts.
QString conflictTitle();
QString conflictMessage(const QString& key, const QString& holder);

} // namespace ShortcutRules
} // namespace vesk
