// Which monitor a key is for, by meaning and by position, as a table.
#include "app/menu/AppShortcutMonitor.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using S = AppShortcutMonitor::Shortcut;

// A Latin letter decides by its meaning, wherever it sits: Key_S with scan code 47 still saves,
// while Key_O with 39 gives nothing although S's position is 39. A Cyrillic letter decides by
// position instead, so 0x044B saves at 39 and gives nothing at 30.
TEST(AppShortcutMonitorKeys, MatchTable) {
    // Modifiers must fit exactly, apart from the keypad flag, which changes no result. Shift turns
    // save into saveAs but leaves Ctrl+C without a match, and an added Alt or Meta rules a
    // shortcut out.
    constexpr Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    constexpr Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    constexpr quint32 kOther = 30; // a key elsewhere
    const int cyrillicYeru = 0x044B; // what the S key types on a Russian layout
    const struct {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 scanCode;
        std::optional<S> expected;
    } rows[] = {
        {"Ctrl+S", Qt::Key_S, ctrl, 39, S::save},
        {"Ctrl+Shift+S", Qt::Key_S, ctrl | shift, 39, S::saveAs},
        {"Ctrl+S with Caps Lock's keypad flag", Qt::Key_S, ctrl | Qt::KeypadModifier, 39, S::save},
        {"Ctrl+S on Dvorak (S elsewhere)", Qt::Key_S, ctrl, 47, S::save},
        {"Ctrl+O on Dvorak at S's position", Qt::Key_O, ctrl, 39, std::nullopt},
        {"Ctrl+Cyrillic at S's position", cyrillicYeru, ctrl, 39, S::save},
        {"Ctrl+Shift+Cyrillic at S's position", cyrillicYeru, ctrl | shift, 39, S::saveAs},
        {"Ctrl+Alt+S", Qt::Key_S, ctrl | Qt::AltModifier, 39, std::nullopt},
        {"Ctrl+Meta+S", Qt::Key_S, ctrl | Qt::MetaModifier, 39, std::nullopt},
        {"S alone", Qt::Key_S, Qt::NoModifier, 39, std::nullopt},
        {"Ctrl+C", Qt::Key_C, ctrl, 54, S::copy},
        {"Ctrl+Shift+C", Qt::Key_C, ctrl | shift, 54, std::nullopt},
        {"Ctrl+Meta+C", Qt::Key_C, ctrl | Qt::MetaModifier, 54, std::nullopt},
        {"Ctrl+Cyrillic at C's position", 0x0441, ctrl, 54, S::copy},
        {"Ctrl+V", Qt::Key_V, ctrl, 55, S::paste},
        {"Ctrl+Alt+V", Qt::Key_V, ctrl | Qt::AltModifier, 55, std::nullopt},
        {"Ctrl+V on the keypad flag", Qt::Key_V, ctrl | Qt::KeypadModifier, 55, S::paste},
        {"Ctrl+Cyrillic elsewhere", cyrillicYeru, ctrl, kOther, std::nullopt},
    };
    // The static match() needs no monitor object or key event. EXPECT_EQ lets the later rows run
    // after a mismatch, and the row's name tells which one failed; std::nullopt as the expected
    // value means the key belongs to no shortcut.
    for (const auto& row : rows)
        EXPECT_EQ(AppShortcutMonitor::match(row.key, row.modifiers, row.scanCode), row.expected) << row.name;
}

} // namespace
} // namespace vesk
