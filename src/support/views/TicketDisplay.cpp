#include "support/views/TicketDisplay.h"

#include "foundation/Localization.h"
#include "foundation/SystemColors.h"

#include <QGuiApplication>
#include <QLocale>
#include <QTimeZone>

#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <array>
#include <memory>
#include <vector>

namespace vesk {

namespace {

// Fixed-format parsers, tried in this order: the service's ISO 8601 times with and without
// fractional seconds, then the forms of its older releases. "en_US_POSIX" keeps the user's
// locale (digits, calendar) out of reading a machine format.
constexpr std::array<const char*, 6> kPatterns = {
    "yyyy-MM-dd'T'HH:mm:ss.SSSXXX",
    "yyyy-MM-dd'T'HH:mm:ssXXX",
    "yyyy-MM-dd HH:mm:ss.SSSSSS Z zzz",
    "yyyy-MM-dd HH:mm:ss.SSSSSS Z",
    "yyyy-MM-dd HH:mm:ss Z zzz",
    "yyyy-MM-dd HH:mm:ss Z",
};

using Parsers = std::vector<std::unique_ptr<icu::SimpleDateFormat>>;

// Made once: building an ICU formatter loads locale data, far too slow for every row. The
// static's initialisation is thread-safe; the parsers themselves are used on the GUI
// thread only.
const Parsers& parsers() {
    static const Parsers list = [] {
        Parsers made;
        const icu::Locale posix("en_US_POSIX");
        for (const char* pattern : kPatterns) {
            UErrorCode status = U_ZERO_ERROR;
            auto format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(pattern), posix, status);
            if (U_FAILURE(status))
                continue;
            format->setLenient(false);
            made.push_back(std::move(format));
        }
        return made;
    }();
    return list;
}

icu::UnicodeString toICU(const QString& text) {
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()));
}

bool isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

} // namespace

std::optional<QDateTime> parseTicketTime(const QString& field) {
    if (field.isEmpty())
        return std::nullopt;
    const icu::UnicodeString text = toICU(field);
    for (const auto& format : parsers()) {
        icu::ParsePosition position(0);
        const UDate date = format->parse(text, position);
        // A prefix that parses is no time: the whole field must be read.
        if (position.getErrorIndex() >= 0 || position.getIndex() != text.length())
            continue;
        return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(date), QTimeZone::utc());
    }
    return std::nullopt;
}

QString ticketTimeText(const QString& field, const QDateTime& now) {
    const auto instant = parseTicketTime(field);
    return instant ? relativeDateText(*instant, now) : field;
}

QString relativeDateText(const QDateTime& instant, const QDateTime& now) {
    const QDateTime local = instant.toLocalTime();
    const QDate today = now.toLocalTime().date();
    const QLocale locale;
    const QString time = locale.toString(local, QStringLiteral("HH:mm"));
    if (local.date() == today)
        return localized("Today %1").arg(time);
    if (local.date() == today.addDays(-1))
        return localized("Yesterday %1").arg(time);
    return locale.toString(local, QStringLiteral("MM-dd HH:mm"));
}

TicketCategoryDisplay ticketCategoryDisplay(const QString& key) {
    // "Bug" reads the same in every language the feedback is filed in.
    if (key == QLatin1String("bug"))
        return {QStringLiteral("Bug"), QStringLiteral("ant.fill")};
    if (key == QLatin1String("feature"))
        return {localized("Feature"), QStringLiteral("lightbulb.fill")};
    if (key == QLatin1String("question"))
        return {localized("Question"), QStringLiteral("questionmark.circle.fill")};
    return {localized("Other"), QStringLiteral("ellipsis.circle.fill")};
}

QString ticketStatusLabel(const QString& status) {
    if (status == QLatin1String("pending"))
        return localized("Pending");
    if (status == QLatin1String("replied"))
        return localized("Replied");
    if (status == QLatin1String("closed"))
        return localized("Closed");
    return status;
}

QColor ticketStatusColor(const QString& status, const QPalette& palette) {
    SystemColor color = SystemColor::gray;
    if (status == QLatin1String("pending"))
        color = SystemColor::orange;
    else if (status == QLatin1String("replied"))
        color = SystemColor::blue;
    const SystemColors::Variants variants = SystemColors::variants(color);
    return isDark(palette) ? variants.dark : variants.light;
}

QColor ticketStatusColor(const QString& status) { return ticketStatusColor(status, QGuiApplication::palette()); }

} // namespace vesk
