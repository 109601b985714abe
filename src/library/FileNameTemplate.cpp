#include "library/FileNameTemplate.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace vesk {
namespace {

icu::UnicodeString toIcu(QStringView text) {
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// The zone the names are written in. Qt reads TZ and /etc/localtime afresh, so a
// change of the system zone applies to the next capture; a zone ICU does not know
// falls back to ICU's own idea of the current zone.
std::unique_ptr<icu::TimeZone> makeZone(const QByteArray& timeZoneId) {
    const QByteArray id = timeZoneId.isEmpty() ? QTimeZone::systemTimeZoneId() : timeZoneId;
    if (!id.isEmpty()) {
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id.constData())));
        icu::UnicodeString resolved;
        if (zone && zone->getID(resolved) != icu::UnicodeString(u"Etc/Unknown"))
            return zone;
    }
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
}

} // namespace

QString formatFileNameTemplate(const QString& nameTemplate, const QDateTime& date, const QByteArray& timeZoneId) {
    static const QRegularExpression kGroup(QStringLiteral("\\{([^}]+)\\}"));
    if (!kGroup.isValid())
        return nameTemplate;

    std::vector<QRegularExpressionMatch> matches;
    for (auto it = kGroup.globalMatch(nameTemplate); it.hasNext();)
        matches.push_back(it.next());
    if (matches.empty())
        return nameTemplate;

    const std::unique_ptr<icu::TimeZone> zone = makeZone(timeZoneId);
    const UDate when = UDate(date.toMSecsSinceEpoch());
    const icu::Locale posix("en_US_POSIX");

    QString name = nameTemplate;
    for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
        UErrorCode status = U_ZERO_ERROR;
        icu::SimpleDateFormat formatter(toIcu(match->capturedView(1)), posix, status);
        QString formatted;
        if (U_SUCCESS(status)) {
            formatter.setTimeZone(*zone);
            icu::UnicodeString out;
            formatter.format(when, out);
            formatted = fromIcu(out);
        }
        // A pattern ICU refuses formats to nothing, as a formatter without a pattern would.
        name.replace(match->capturedStart(0), match->capturedLength(0), formatted);
    }
    return name;
}

} // namespace vesk
