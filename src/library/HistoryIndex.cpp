/*
 * Turns entries into the JSON text of the index and converts its dates both ways. Encoding builds
 * one object per entry in list order, leaves unset optionals out, and hands the finished array to
 * the JSON writer, whose result is returned as it is. Date parsing reads fixed character
 * positions, so the length is settled before any character is read; calendar validity and the
 * shift to UTC follow.
 */
#include "library/HistoryIndex.h"

#include "foundation/JsonWriter.h"
#include "foundation/coding/JsonForms.h"

#include <nlohmann/json.hpp>

namespace vesk::HistoryIndex {
namespace {

using json = nlohmann::json;

json fromString(const QString& text) { return JsonForms::fromString(text); }

json encodeEntry(const HistoryEntry& entry) {
    json object = json::object();
    object["id"] = fromString(entry.id);
    object["filename"] = fromString(entry.filename);
    object["thumbnailName"] = fromString(entry.thumbnailName);
    object["mode"] = fromString(entry.mode);
    object["createdAt"] = fromString(formatDate(entry.createdAt));
    object["widthPx"] = std::int64_t(entry.widthPx);
    object["heightPx"] = std::int64_t(entry.heightPx);
    json tags = json::array();
    for (const QString& tag : entry.tags)
        tags.push_back(fromString(tag));
    // Written even when empty, because the reader drops an element without this key.
    object["tags"] = std::move(tags);
    object["mediaType"] = fromString(entry.mediaType);
    object["hasVeskSidecar"] = entry.hasVeskSidecar;
    if (entry.durationSec)
        object["durationSec"] = *entry.durationSec;
    if (entry.saveTargetPath)
        object["saveTargetPath"] = fromString(*entry.saveTargetPath);
    if (entry.webcamFileName)
        object["webcamFileName"] = fromString(*entry.webcamFileName);
    return object;
}

// Reads exactly `count` digits at `at`; -1 when any is not a digit.
int digits(QStringView text, qsizetype at, int count) {
    // The caller guarantees that the range lies inside the text; at most four digits are asked
    // for, so the value cannot overflow.
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[at + i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

Result<QByteArray> encode(const std::vector<HistoryEntry>& entries) {
    // Starts as an array so that an empty list gives [] and not null, which decoding would refuse
    // as a root.
    json root = json::array();
    for (const HistoryEntry& entry : entries)
        root.push_back(encodeEntry(entry));
    return writeJSON(root, JsonStyle::pretty);
}

QString formatDate(const QDateTime& date) {
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

std::optional<QDateTime> parseDate(QStringView text) {
    // yyyy-MM-ddTHH:mm:ss followed by Z or ±hh:mm.
    if (text.size() != 20 && text.size() != 25)
        return std::nullopt;
    if (text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':' || text[16] != u':')
        return std::nullopt;
    const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    // A -1 marks a non-digit; year 0 is refused here too, while month 13 or second 60 is left to
    // the validity checks below.
    if (year < 1 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    if (text.size() == 20) {
        if (text[19] != u'Z')
            return std::nullopt;
    } else {
        const char16_t sign = text[19].unicode();
        const int zoneHours = digits(text, 20, 2), zoneMinutes = digits(text, 23, 2);
        if ((sign != u'+' && sign != u'-') || text[22] != u':' || zoneHours < 0 || zoneHours > 23 || zoneMinutes < 0
            || zoneMinutes > 59)
            return std::nullopt;
        // East of UTC is positive and is subtracted below: 01:30 on 1 May at +02:00 gives 7200 and
        // becomes 23:30 on 30 April.
        offsetSeconds = (zoneHours * 3600 + zoneMinutes * 60) * (sign == u'-' ? -1 : 1);
    }
    // A zone offset can carry a date past either end of the four-digit years, which could
    // not be written back in this form.
    const QDateTime utc = QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
    // For example, "9999-12-31T23:30:00-01:00" lands in year 10000 and is refused.
    if (utc.date().year() < 1 || utc.date().year() > 9999)
        return std::nullopt;
    return utc;
}

} // namespace vesk::HistoryIndex
