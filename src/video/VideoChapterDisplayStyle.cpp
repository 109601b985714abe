#include "video/VideoChapterDisplayStyle.h"

#include "foundation/Defaults.h"
#include "foundation/Localization.h"
#include "foundation/NotificationHub.h"

namespace vesk::VideoChapterDisplayStyles {

QString displayName(VideoChapterDisplayStyle style) {
    switch (style) {
    case VideoChapterDisplayStyle::titles: return localized("Detailed Titles");
    case VideoChapterDisplayStyle::compact: return localized("Compact Bar");
    case VideoChapterDisplayStyle::markers: return localized("Marker Line");
    case VideoChapterDisplayStyle::underline: return localized("Underline Sweep");
    case VideoChapterDisplayStyle::pill: return localized("Pill Progress");
    case VideoChapterDisplayStyle::meter: return localized("Segment Meter");
    }
    return {};
}

VideoChapterDisplayStyle current() {
    // Only a stored string can name a style: a number reads back as its decimal text and
    // a list as nothing, neither of which is a raw value.
    const std::optional<DefaultsValue> stored = Defaults::shared().object(QString::fromLatin1(kDefaultsKey));
    if (!stored)
        return VideoChapterDisplayStyle::titles;
    const QString* text = std::get_if<QString>(&*stored);
    if (!text)
        return VideoChapterDisplayStyle::titles;
    return fromRaw(*text).value_or(VideoChapterDisplayStyle::titles);
}

void setCurrent(VideoChapterDisplayStyle style) {
    const QString raw = toRaw(style);
    Defaults::shared().set(QString::fromLatin1(kDefaultsKey), raw);
    NotificationHub::shared().post(QString::fromLatin1(kDidChangeNotification), raw);
}

} // namespace vesk::VideoChapterDisplayStyles
