#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace vesk {

// The name of a new capture from the user's file-name template: every group in braces
// holds a Unicode date pattern ("yyyyMMdd-HHmmss-SSS", quoted literals such as 'shot')
// and is replaced, last group first, by the date formatted with that pattern under the
// locale "en_US_POSIX". Text outside the groups stays as it is; a brace without its
// partner and an empty pair of braces are kept. The result is not checked here.
//
// `timeZoneId` is an IANA zone ("Europe/Berlin"); empty means the system's current zone.
// Safe to call from any thread.
QString formatFileNameTemplate(const QString& nameTemplate, const QDateTime& date, const QByteArray& timeZoneId = {});

} // namespace vesk
