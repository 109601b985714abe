#pragma once

#include "foundation/RawValueTable.h"

#include <QString>

#include <array>
#include <optional>

namespace vesk {

// How the chapter progress bar under the player draws the chapters. The user's choice is
// one setting shared by every editor window, and a change is announced so that each open
// view follows it.
enum class VideoChapterDisplayStyle { titles, compact, markers, underline, pill, meter };

inline constexpr RawValueTable<VideoChapterDisplayStyle, 6> kVideoChapterDisplayStyles{{{
    {VideoChapterDisplayStyle::titles, "titles"},
    {VideoChapterDisplayStyle::compact, "compact"},
    {VideoChapterDisplayStyle::markers, "markers"},
    {VideoChapterDisplayStyle::underline, "underline"},
    {VideoChapterDisplayStyle::pill, "pill"},
    {VideoChapterDisplayStyle::meter, "meter"},
}}};

namespace VideoChapterDisplayStyles {

inline constexpr const char* kDefaultsKey = "vesk.videoChapterProgressDisplayStyle";
// Posted with the raw value as the object after every setCurrent.
inline constexpr const char* kDidChangeNotification = "VeskVideoChapterDisplayStyleDidChange";

inline QString toRaw(VideoChapterDisplayStyle style) { return kVideoChapterDisplayStyles.toRaw(style); }
inline std::optional<VideoChapterDisplayStyle> fromRaw(QStringView raw) {
    return kVideoChapterDisplayStyles.fromRaw(raw);
}
inline std::array<VideoChapterDisplayStyle, 6> allCases() { return kVideoChapterDisplayStyles.allCases(); }

// The localized name shown in the style menu.
QString displayName(VideoChapterDisplayStyle style);

// The stored style: `titles` when the setting is missing or holds anything but the exact
// raw value of a style (a number, a list, another spelling). Such a value is left as it is.
VideoChapterDisplayStyle current();
// Stores the raw value, also when it is already stored, and posts the change.
void setCurrent(VideoChapterDisplayStyle style);

} // namespace VideoChapterDisplayStyles
} // namespace vesk
