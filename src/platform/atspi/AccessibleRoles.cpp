/*
 * Turns AT-SPI role numbers and state bits into the role names the snap and scroll rules are
 * written in. Most roles are looked up in one table; texts and entries are named from their
 * multi-line state instead, and roleNeedsStates tells a caller when that state has to be fetched
 * first. The state helpers read single bits of the set that AtspiClient::states puts together.
 */
#include "platform/atspi/AccessibleRoles.h"

#include <atspi/atspi-constants.h>

#include <array>
#include <utility>

namespace vesk::atspi {
namespace {

struct RoleEntry {
    AtspiRole role;
    const char* name;
};

// One table from AT-SPI roles to the rules' vocabulary. A text needs its states (below).
constexpr std::array kRoles{
    RoleEntry{ATSPI_ROLE_DOCUMENT_WEB, "AXWebArea"},
    RoleEntry{ATSPI_ROLE_DOCUMENT_FRAME, "AXWebArea"},
    RoleEntry{ATSPI_ROLE_TABLE, "AXTable"},
    RoleEntry{ATSPI_ROLE_TREE_TABLE, "AXTable"},
    RoleEntry{ATSPI_ROLE_TREE, "AXOutline"},
    RoleEntry{ATSPI_ROLE_LIST, "AXList"},
    RoleEntry{ATSPI_ROLE_LIST_BOX, "AXList"},
    RoleEntry{ATSPI_ROLE_SCROLL_PANE, "AXScrollArea"},
    RoleEntry{ATSPI_ROLE_SPLIT_PANE, "AXSplitGroup"},
    RoleEntry{ATSPI_ROLE_PANEL, "AXGroup"},
    RoleEntry{ATSPI_ROLE_FILLER, "AXGroup"},
    RoleEntry{ATSPI_ROLE_SECTION, "AXGroup"},
    RoleEntry{ATSPI_ROLE_TOOL_BAR, "AXToolbar"},
    RoleEntry{ATSPI_ROLE_PAGE_TAB_LIST, "AXTabGroup"},
    RoleEntry{ATSPI_ROLE_TABLE_ROW, "AXRow"},
    RoleEntry{ATSPI_ROLE_COLUMN_HEADER, "AXColumn"},
    RoleEntry{ATSPI_ROLE_TABLE_COLUMN_HEADER, "AXColumn"},
    RoleEntry{ATSPI_ROLE_TABLE_CELL, "AXCell"},
    RoleEntry{ATSPI_ROLE_FRAME, "AXWindow"},
    RoleEntry{ATSPI_ROLE_WINDOW, "AXWindow"},
    RoleEntry{ATSPI_ROLE_DIALOG, "AXWindow"},
    RoleEntry{ATSPI_ROLE_APPLICATION, "AXApplication"},
    RoleEntry{ATSPI_ROLE_SCROLL_BAR, "AXScrollBar"},
};

} // namespace

QString roleName(std::uint32_t atspiRole, std::uint64_t states) {
    if (atspiRole == ATSPI_ROLE_TEXT || atspiRole == ATSPI_ROLE_ENTRY)
        return hasState(states, ATSPI_STATE_MULTI_LINE) ? kRoleTextArea : QStringLiteral("AXTextField");
    // The first match wins. Several roles share a name, but a role has one entry, so the order of
    // the table does not matter.
    for (const RoleEntry& entry : kRoles)
        if (std::uint32_t(entry.role) == atspiRole)
            return QString::fromLatin1(entry.name);
    return kRoleUnknown;
}

// Has to cover the same roles as the first test in roleName, or a text would be named from states
// that were not read.
bool roleNeedsStates(std::uint32_t atspiRole) {
    return atspiRole == ATSPI_ROLE_TEXT || atspiRole == ATSPI_ROLE_ENTRY;
}

bool isScrollBarRole(std::uint32_t atspiRole) { return atspiRole == ATSPI_ROLE_SCROLL_BAR; }

bool hasState(std::uint64_t states, int state) {
    // The range test comes first because shifting a 64-bit value by a negative count or by 64 is
    // undefined. With states 0x20, state 5 gives 0x20 >> 5 = 1, so true.
    return state >= 0 && state < 64 && ((states >> state) & 1u) != 0;
}

bool statesSayVertical(std::uint64_t states) { return hasState(states, ATSPI_STATE_VERTICAL); }
bool statesSayHorizontal(std::uint64_t states) { return hasState(states, ATSPI_STATE_HORIZONTAL); }

} // namespace vesk::atspi
