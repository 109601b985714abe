#pragma once

#include "foundation/RawValueTable.h"

#include <QString>

#include <array>
#include <optional>

namespace vesk {

// The six looks of the chapter bar over the video and in exported movies. One choice for
// the whole application, kept in the user defaults.
enum class VideoChapterDisplayStyle { titles, compact, markers, underline, pill, meter };

inline constexpr RawValueTable<VideoChapterDisplayStyle, 6> kVideoChapterDisplayStyles{{{
    {VideoChapterDisplayStyle::titles, "titles"}, {VideoChapterDisplayStyle::compact, "compact"},
    {VideoChapterDisplayStyle::markers, "markers"}, {VideoChapterDisplayStyle::underline, "underline"},
    {VideoChapterDisplayStyle::pill, "pill"}, {VideoChapterDisplayStyle::meter, "meter"},
}}};

namespace VideoChapterDisplayStyles {

inline constexpr const char* kDefaultsKey = "vesk.videoChapterProgressDisplayStyle";
// Posted after every write of the choice, with the raw value as the object.
inline constexpr const char* kDidChangeNotification = "VeskVideoChapterDisplayStyleDidChange";

inline QString toRaw(VideoChapterDisplayStyle style) { return kVideoChapterDisplayStyles.toRaw(style); }
inline std::optional<VideoChapterDisplayStyle> fromRaw(QStringView raw) { return kVideoChapterDisplayStyles.fromRaw(raw); }
inline std::array<VideoChapterDisplayStyle, 6> allCases() { return kVideoChapterDisplayStyles.allCases(); }

// The English name, through the localisation lookup.
QString displayName(VideoChapterDisplayStyle style);

// The stored choice; `titles` when nothing, or anything but an exact raw value, is
// stored. Never writes: a value another build left behind stays until the next choice.
VideoChapterDisplayStyle current();
// Stores the raw value (also when it is already stored) and posts the change notification.
void setCurrent(VideoChapterDisplayStyle style);

} // namespace VideoChapterDisplayStyles

} // namespace vesk
