#pragma once

#include "foundation/RawValueTable.h"
#include "foundation/SystemColors.h"

#include <QColor>
#include <QString>

#include <array>
#include <optional>

namespace vesk {

// The eight rows of the timeline, top to bottom in declaration order.
enum class RowKind { chapters, recording, webcam, systemAudio, mic, trim, speed, annotations };

inline constexpr RawValueTable<RowKind, 8> kRowKinds{{{
    {RowKind::chapters, "chapters"}, {RowKind::recording, "recording"}, {RowKind::webcam, "webcam"},
    {RowKind::systemAudio, "systemAudio"}, {RowKind::mic, "mic"}, {RowKind::trim, "trim"},
    {RowKind::speed, "speed"}, {RowKind::annotations, "annotations"},
}}};

namespace RowKinds {

inline QString toRaw(RowKind kind) { return kRowKinds.toRaw(kind); }
inline std::optional<RowKind> fromRaw(QStringView raw) { return kRowKinds.fromRaw(raw); }
inline std::array<RowKind, 8> allCases() { return kRowKinds.allCases(); }

// The English title key of the row ("Chapter", "Cam", …).
const char* titleKey(RowKind kind);
// The title key through the localisation lookup.
QString baseTitle(RowKind kind);
// What the row's gutter shows: the mic row of a recording with one shared audio track
// carries both sources and reads "Audio".
QString title(RowKind kind, bool hasAudioTrack, bool hasSeparateAudioTracks);
SystemColor systemColor(RowKind kind);
// The accent the row and its spans are tinted with; the timeline is always dark.
inline QColor color(RowKind kind) { return SystemColors::dark(systemColor(kind)); }

} // namespace RowKinds

} // namespace vesk
