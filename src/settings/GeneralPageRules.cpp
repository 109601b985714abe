/*
 * Works out the texts and choices for the history limit, a pause countdown and the update status,
 * and decides whether an automatic update check starts. Apart from systemWallClock, the functions
 * take the time from their caller, as a date or a clock to call. updateStatusText passes its dates
 * to relativeDateText, which picks a unit and lets ICU phrase it. evaluateAutomaticUpdateCheck
 * logs what the port reports, then stops at the first reason to skip or asks the port for a
 * background check.
 */
#include "settings/GeneralPageRules.h"

#include "foundation/AppLogger.h"
#include "foundation/Localization.h"

#include <QLocale>

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace vesk {
namespace {

constexpr std::array<qint64, 6> kHistoryLimits{50, 100, 200, 500, 1000, 0};
constexpr qint64 kThrottleSeconds = 300;

// Whole seconds from `date` to `now`, truncated towards zero like the manager's own lines.
qint64 secondsSince(const QDateTime& date, const QDateTime& now) {
    return date.msecsTo(now) / 1000;
}

} // namespace

QDateTime systemWallClock() {
    return QDateTime::currentDateTimeUtc();
}

std::vector<qint64> historyLimitOptions(qint64 stored) {
    std::vector<qint64> options(kHistoryLimits.begin(), kHistoryLimits.end());
    // A limit outside the fixed choices goes last, after the 0: 75 gives 50, 100, 200, 500, 1000,
    // 0, 75. A stored 0 is in the list already, and a negative value adds nothing.
    if (stored >= 1 && std::find(options.begin(), options.end(), stored) == options.end())
        options.push_back(stored);
    return options;
}

QString historyLimitLabel(qint64 option) {
    return option == 0 ? QStringLiteral("\u221E") : QString::number(option);
}

QString historyLimitCaptionText(qint64 stored) {
    return stored < 1 ? localized("Captures are kept indefinitely.")
                      : localized("Older captures are auto-deleted when over the limit.");
}

QString formatPauseCountdown(double seconds) {
    if (!std::isfinite(seconds))
        seconds = 0;
    // NaN must be gone by now: clamp would pass it on, and its cast to int is undefined. Clamping
    // before rounding up keeps the minutes to two digits: 59.2 becomes 60 and reads 01:00, 7000
    // becomes 5999 and reads 99:59.
    seconds = std::clamp(seconds, 0.0, 5999.0);
    const int whole = static_cast<int>(std::ceil(seconds));
    return QStringLiteral("%1:%2").arg(whole / 60, 2, 10, QLatin1Char('0')).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString relativeDateText(const QDateTime& date, const QDateTime& now, const QString& icuLocale) {
    const QString localeName = icuLocale.isEmpty() ? QLocale::system().name() : icuLocale;
    const icu::Locale locale(localeName.toUtf8().constData());
    // ICU reports failure through this status, so it is checked after construction and again after
    // formatting; either failure falls back to an absolute local date.
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(locale, nullptr, UDAT_STYLE_SHORT, UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status))
        return QLocale().toString(date.toLocalTime(), QLocale::ShortFormat);

    // The largest unit that fits, counted in whole units: "90 s" reads "1 min. ago".
    const double offset = static_cast<double>(now.msecsTo(date)) / 1000.0;
    const double magnitude = std::fabs(offset);
    struct Unit {
        double seconds;
        URelativeDateTimeUnit unit;
    };
    static constexpr std::array<Unit, 7> kUnits{{{365 * 86400.0, UDAT_REL_UNIT_YEAR},
                                                 {30 * 86400.0, UDAT_REL_UNIT_MONTH},
                                                 {7 * 86400.0, UDAT_REL_UNIT_WEEK},
                                                 {86400.0, UDAT_REL_UNIT_DAY},
                                                 {3600.0, UDAT_REL_UNIT_HOUR},
                                                 {60.0, UDAT_REL_UNIT_MINUTE},
                                                 {1.0, UDAT_REL_UNIT_SECOND}}};
    // The units run from largest to smallest, so the first that fits wins; below one second none
    // fits and the seconds chosen here stand.
    Unit chosen = kUnits.back();
    for (const Unit& unit : kUnits) {
        if (magnitude >= unit.seconds) {
            chosen = unit;
            break;
        }
    }
    // The sign carries the direction, negative for the past: 90 seconds ago gives -90 / 60 = -1.5,
    // cut to -1 minute.
    const double count = std::trunc(offset / chosen.seconds);
    icu::UnicodeString text;
    // -0 would read "in 0 sec.": a check that just finished is "0 sec. ago".
    formatter.formatNumeric(count == 0 ? -0.0 : count, chosen.unit, text, status);
    if (U_FAILURE(status))
        return QLocale().toString(date.toLocalTime(), QLocale::ShortFormat);
    // Both types hold UTF-16 code units, so the buffer is read as it is. The length goes along
    // because the buffer need not end in a null, and QString copies the characters before text
    // goes away.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QString updateStatusText(const UpdatePort::Status& status, const std::optional<QDateTime>& lastCheck,
                         const QDateTime& now, const QString& icuLocale) {
    using Kind = UpdatePort::Status::Kind;
    switch (status.kind) {
    case Kind::idle:
        return lastCheck ? localized("Last checked: %1").arg(relativeDateText(*lastCheck, now, icuLocale))
                         : localized("Never checked");
    case Kind::checking: return localized("Checking...");
    case Kind::upToDate:
        return lastCheck ? localized("Up to date \u00B7 %1").arg(relativeDateText(*lastCheck, now, icuLocale))
                         : localized("Up to date");
    case Kind::error: return localized("Error: %1").arg(status.message);
    case Kind::readyToInstall:
    case Kind::updateAvailable:
    case Kind::downloading: break;
    }
    return {};
}

QString lastUpdateCheckText(const std::optional<QDateTime>& lastCheck, const QDateTime& now) {
    if (!lastCheck)
        return QStringLiteral("never");
    return QString::number(secondsSince(*lastCheck, now)) + QStringLiteral("s ago");
}

void evaluateAutomaticUpdateCheck(UpdatePort& port, const QString& trigger, const WallClock& now) {
    // Read once, so the logged age and the throttle refer to the same check, even though the clock
    // is asked anew each time.
    const std::optional<QDateTime> lastCheck = port.lastUpdateCheckDate();
    AppLogger::log(QStringLiteral("[Update] Settings ") + trigger + QStringLiteral(", Evaluating automatic update check (lastCheck=") +
                   lastUpdateCheckText(lastCheck, now()) + u')');
    if (!port.autoUpdateEnabled()) {
        AppLogger::log(QStringLiteral("[Update] Automatic check skipped: autoUpdateEnabled=false"));
        return;
    }
    if (port.isChecking()) {
        AppLogger::log(QStringLiteral("[Update] Automatic check skipped: a check is already running"));
        return;
    }
    // A date ahead of the clock (the clock was set back) counts as a recent check: the
    // negative age is below the limit.
    if (lastCheck && lastCheck->msecsTo(now()) < kThrottleSeconds * 1000) {
        // The age is compared in milliseconds: at 299999 the check is skipped, at 300000 it goes
        // ahead. Without an earlier check there is nothing to throttle.
        AppLogger::log(QStringLiteral("[Update] Automatic check skipped: 5-minute throttle (last check ") +
                       QString::number(secondsSince(*lastCheck, now())) + QStringLiteral("s)"));
        return;
    }
    port.backgroundCheckIfNeeded();
}

} // namespace vesk
