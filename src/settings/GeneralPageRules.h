#pragma once

#include "settings/SettingsPorts.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vesk {

// The rules of the General page that need no widget: the choices and captions of the
// history limit, the watermark countdown, the texts of the update row and the settings
// window's automatic update check.

// The wall clock the update manager stores its dates on; tests fix it.
using WallClock = std::function<QDateTime()>;
QDateTime systemWallClock();

// 50, 100, 200, 500, 1000 and 0 (unlimited), followed by the stored limit when it is none
// of them and above 0, so that the stored choice can be shown selected.
std::vector<qint64> historyLimitOptions(qint64 stored);
// "∞" for 0, else the digits; never translated.
QString historyLimitLabel(qint64 option);
QString historyLimitCaptionText(qint64 stored);

// Seconds of pause left as "mm:ss", rounded up to whole seconds, from 00:00 to 99:59; a
// value that is not a number or infinite reads as 00:00.
QString formatPauseCountdown(double seconds);

// `date` relative to `now` in the short style ("5 min. ago", "in 2 hr.") of the ICU locale
// named `icuLocale` (the system's when empty).
QString relativeDateText(const QDateTime& date, const QDateTime& now, const QString& icuLocale = {});

// The status text of the update row for the states without a text of their own (idle,
// checking, up to date, error); empty for the others.
QString updateStatusText(const UpdatePort::Status& status, const std::optional<QDateTime>& lastCheck,
                         const QDateTime& now, const QString& icuLocale = {});

// The age of the last check for the log: "never", or whole seconds followed by "s ago"
// (negative when the date lies ahead of `now`).
QString lastUpdateCheckText(const std::optional<QDateTime>& lastCheck, const QDateTime& now);

// Decides, when the settings window is shown or its settings tab is selected, whether to
// ask the update manager for a background check: not while automatic updates are off, a
// check runs, or the last check is less than five minutes old (a date ahead of the clock
// counts as recent). Logs the evaluation and the reason for a skip.
void evaluateAutomaticUpdateCheck(UpdatePort& port, const QString& trigger, const WallClock& now);

} // namespace vesk
