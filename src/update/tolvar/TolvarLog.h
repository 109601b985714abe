#pragma once

#include <QByteArray>

#include <functional>

namespace vesk::tolvar {

inline constexpr const char* kSubsystem = "app.vesk.Vesk";

// Where the module's records go: the system log unless a test replaces it. `category` is
// "Tolvar" or "UserDriver".
using RecordWriter = std::function<void(int priority, const QByteArray& record, const char* category)>;
void setRecordWriter(RecordWriter writer);
void write(int priority, const char* category, const QByteArray& record);

} // namespace vesk::tolvar
