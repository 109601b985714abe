#pragma once

#include <QByteArray>

namespace vesk::SystemLog {

// syslog priorities, as journald takes them.
inline constexpr int kCritical = 2;
inline constexpr int kError = 3;
inline constexpr int kNotice = 5;
inline constexpr int kInfo = 6;
inline constexpr int kDebug = 7;

// Writes one record to journald under the identifier "vesk", with the writer's subsystem
// and category in the fields VESK_SUBSYSTEM and VESK_CATEGORY (journalctl
// VESK_CATEGORY=app selects them); when journald is not running (containers, minimal
// sessions) the record goes to stderr instead. Safe to call from any thread.
void write(int priority, const QByteArray& record, const char* subsystem, const char* category);

} // namespace vesk::SystemLog
