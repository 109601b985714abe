#pragma once

#include <QColor>
#include <QDateTime>
#include <QPalette>
#include <QString>

#include <optional>

namespace vesk {

// The display forms of the fields the ticket service sends as text: times, and the
// lowercase keys of categories and statuses. Pure functions for the feedback views, called
// on the GUI thread.

// The instant a ticket time field names, read as ISO 8601 (with or without fractional
// seconds) or as one of the service's older "yyyy-MM-dd HH:mm:ss[.SSSSSS] Z [zzz]" forms;
// absent when none of them reads the whole text.
std::optional<QDateTime> parseTicketTime(const QString& field);

// A ticket time field as the views show it: relativeDateText() of the instant it names, or
// the field unchanged when it names none.
QString ticketTimeText(const QString& field, const QDateTime& now = QDateTime::currentDateTime());

// "Today 14:05", "Yesterday 09:30" by the local calendar date, else "03-07 18:22" (no year;
// future days too), in the user's time zone.
QString relativeDateText(const QDateTime& instant, const QDateTime& now = QDateTime::currentDateTime());

struct TicketCategoryDisplay {
    QString label;
    QString symbol; // a SymbolCatalog name
    bool operator==(const TicketCategoryDisplay&) const = default;
};

// "bug", "feature", "question"; any other key (case counts) is "Other".
TicketCategoryDisplay ticketCategoryDisplay(const QString& key);

// "Pending", "Replied", "Closed"; any other status as the service sent it.
QString ticketStatusLabel(const QString& status);

// Orange for "pending", blue for "replied", gray for everything else, in the variant for
// the palette's surface (light or dark).
QColor ticketStatusColor(const QString& status, const QPalette& palette);
// The same for the application's current palette.
QColor ticketStatusColor(const QString& status);

} // namespace vesk
