#pragma once

#include "foundation/RawValueTable.h"

#include <QString>

#include <array>
#include <optional>

namespace vesk {

// Editor commands that have a one-letter keyboard shortcut of their own (besides the
// tools). The raw value is the key of a user's override.
enum class EditorCommandKind { splitChapter };

inline constexpr RawValueTable<EditorCommandKind, 1> kEditorCommandKinds{{{
    {EditorCommandKind::splitChapter, "splitChapter"},
}}};

namespace EditorCommandKinds {
inline QString toRaw(EditorCommandKind command) { return kEditorCommandKinds.toRaw(command); }
inline std::optional<EditorCommandKind> fromRaw(QStringView raw) { return kEditorCommandKinds.fromRaw(raw); }
inline std::array<EditorCommandKind, 1> allCases() { return kEditorCommandKinds.allCases(); }

// The letter that runs the command when the user has not overridden it.
inline QString defaultShortcut(EditorCommandKind command) {
    switch (command) {
    case EditorCommandKind::splitChapter: return QStringLiteral("B");
    }
    return {};
}
} // namespace EditorCommandKinds

} // namespace vesk
