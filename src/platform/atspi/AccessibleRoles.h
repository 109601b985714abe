#pragma once

#include <QString>

#include <cstdint>

namespace vesk::atspi {

// The role names the snap and scroll rules are written in ("AXWebArea", "AXTextArea", …),
// given to an AT-SPI element from its role and states. Roles without a counterpart in that
// vocabulary are "AXUnknown": still a role (so they can be descended through and carry a
// scroll bar), never one the rules look for.
QString roleName(std::uint32_t atspiRole, std::uint64_t states);

// Whether the role needs the element's states to be named (a text is a text area only
// when it holds several lines), so that searches skip the extra call otherwise.
bool roleNeedsStates(std::uint32_t atspiRole);

// AT-SPI role and state numbers the searches use directly.
bool isScrollBarRole(std::uint32_t atspiRole);
bool hasState(std::uint64_t states, int state);
bool statesSayVertical(std::uint64_t states);
bool statesSayHorizontal(std::uint64_t states);

inline const QString kRoleWebArea = QStringLiteral("AXWebArea");
inline const QString kRoleTextArea = QStringLiteral("AXTextArea");
inline const QString kRoleTable = QStringLiteral("AXTable");
inline const QString kRoleOutline = QStringLiteral("AXOutline");
inline const QString kRoleList = QStringLiteral("AXList");
inline const QString kRoleScrollArea = QStringLiteral("AXScrollArea");
inline const QString kRoleScrollBar = QStringLiteral("AXScrollBar");
inline const QString kRoleWindow = QStringLiteral("AXWindow");
inline const QString kRoleApplication = QStringLiteral("AXApplication");
inline const QString kRoleUnknown = QStringLiteral("AXUnknown");

} // namespace vesk::atspi
