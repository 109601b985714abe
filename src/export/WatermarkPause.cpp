/*
 * Keeps a time-limited pause of the watermark as a small JSON record in the defaults. pause()
 * writes two deadlines, one per clock, with the identifier of the current boot; remainingSeconds()
 * checks the record and returns the time left, or 0 after erasing a record that fails a check. The
 * functions that touch the record hold the mutex from lock() throughout, and their short forms
 * pass in the shared defaults and, where time matters, the system clocks.
 */
#include "export/WatermarkPause.h"

#include "foundation/AppLogger.h"
#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "foundation/JsonParser.h"
#include "foundation/JsonWriter.h"

#include <QDateTime>
#include <QFile>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>

namespace vesk::WatermarkPause {
namespace {

constexpr const char* kBootIDPath = "/proc/sys/kernel/random/boot_id";
// The boot identifier is one UUID line; anything much longer is not it.
constexpr qint64 kMaxBootIDBytes = 256;

// Joins the two fields into fractional seconds: 5 s and 250000000 ns give 5.25.
double clockSeconds(clockid_t clock) {
    timespec now {};
    ::clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Both times are deadlines on their own clock, not durations. The monotonic one means something
// only within the boot that wrote it, which is why the boot identifier is stored beside it.
struct State {
    double wallUntil = 0;
    double monoUntil = 0;
    QString bootUUID;
};

// Checks shape and types only; remainingSeconds() judges the values. Additional keys are ignored.
std::optional<State> decodeState(const QByteArray& data) {
    const auto tree = parseJSON(data);
    if (!tree || !tree->is_object())
        return std::nullopt;
    const auto wall = tree->find("wallUntil");
    const auto mono = tree->find("monoUntil");
    const auto boot = tree->find("bootUUID");
    // The types are tested before get(), which throws on a mismatch, and each iterator is compared
    // with end() before it is used.
    if (wall == tree->end() || !wall->is_number() || mono == tree->end() || !mono->is_number()
        || boot == tree->end() || !boot->is_string())
        return std::nullopt;
    return State{wall->get<double>(), mono->get<double>(), QString::fromStdString(boot->get<std::string>())};
}

Defaults& sharedDefaults() { return Cfg::shared().defaults(); }

// Called with the mutex held, so it must not lock again. As the record is removed, the next query
// finds nothing stored and does not repeat the log line.
void dropInvalid(Defaults& defaults, const QString& reason) {
    defaults.remove(QString::fromLatin1(kDefaultsKey));
    AppLogger::log(QStringLiteral("[Watermark] Pause state invalid; watermark resumed: ") + reason, LogLevel::info);
}

} // namespace

// Not recursive: a thread that holds it must not call pause(), remainingSeconds() or
// resumeEarly(), or it deadlocks.
std::mutex& lock() {
    static std::mutex mutex;
    return mutex;
}

const Clocks& systemClocks() {
    // The wall clock follows changes to the system time, while the raw monotonic clock ignores
    // them but stands still during suspend. Each covers the other's gap.
    static const Clocks clocks{[] { return clockSeconds(CLOCK_REALTIME); },
                               [] { return clockSeconds(CLOCK_MONOTONIC_RAW); }, [] { return bootSessionID(); }};
    return clocks;
}

QString bootSessionID() {
    QFile file(QString::fromLatin1(kBootIDPath));
    if (!file.open(QIODevice::ReadOnly)) {
        AppLogger::log(QStringLiteral("[Watermark] Could not read ") + QString::fromLatin1(kBootIDPath)
                           + QStringLiteral("; boot-session validation degraded"),
                       LogLevel::error);
        return {};
    }
    // procfs files report no size, so read up to the limit instead of asking for one.
    const QByteArray bytes = file.read(kMaxBootIDBytes);
    // Cuts at the first NUL, if there is one, and drops the line's trailing newline, so that
    // identifiers compare equal as plain text.
    QByteArray value = bytes.left(bytes.indexOf('\0') < 0 ? bytes.size() : bytes.indexOf('\0')).trimmed();
    if (value.isEmpty()) {
        AppLogger::log(QStringLiteral("[Watermark] Failed to read ") + QString::fromLatin1(kBootIDPath)
                           + QStringLiteral("; boot-session validation degraded"),
                       LogLevel::error);
        return {};
    }
    return QString::fromUtf8(value);
}

void pause() { pause(sharedDefaults(), systemClocks()); }

void pause(Defaults& defaults, const Clocks& clocks) {
    std::lock_guard guard(lock());
    // Counted from now, not from an earlier deadline: pausing again restarts the period instead of
    // adding to it.
    const double until = clocks.wallSeconds() + kPauseSeconds;
    const nlohmann::json state = {{"wallUntil", until},
                                  {"monoUntil", clocks.monotonicSeconds() + kPauseSeconds},
                                  {"bootUUID", clocks.bootSessionID().toStdString()}};
    const auto data = writeJSON(state, JsonStyle::compact);
    if (!data) {
        // Removes an earlier pause as well, so that the state agrees with the message logged next.
        defaults.remove(QString::fromLatin1(kDefaultsKey));
        AppLogger::log(QStringLiteral("[Watermark] Failed to encode pause state; watermark remains enabled"),
                       LogLevel::error);
        return;
    }
    defaults.set(QString::fromLatin1(kDefaultsKey), *data);
    // Rounded to milliseconds and kept in UTC, which the fixed +0000 suffix in the message relies
    // on.
    const QDateTime end = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(until * 1000)), Qt::UTC);
    AppLogger::log(QStringLiteral("[Watermark] Watermark paused until ")
                       + end.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000"),
                   LogLevel::info);
}

double remainingSeconds() { return remainingSeconds(sharedDefaults(), systemClocks()); }

// The checks run from form to content: stored type, payload, boot, usable numbers, then time left.
// Each relies on those before it, and a failed one ends the pause.
double remainingSeconds(Defaults& defaults, const Clocks& clocks) {
    std::lock_guard guard(lock());
    const auto stored = defaults.object(QString::fromLatin1(kDefaultsKey));
    if (!stored)
        return 0;
    // The stored value is a variant; anything other than a byte array was not written by pause().
    const QByteArray* data = std::get_if<QByteArray>(&*stored);
    if (!data) {
        dropInvalid(defaults, QStringLiteral("Stored value is not the expected Data type"));
        return 0;
    }
    const auto state = decodeState(*data);
    if (!state) {
        dropInvalid(defaults, QStringLiteral("Could not decode the stored payload"));
        return 0;
    }
    const QString current = clocks.bootSessionID();
    if (state->bootUUID != current) {
        dropInvalid(defaults, QStringLiteral("Boot session changed (stored=%1, current=%2)").arg(state->bootUUID, current));
        return 0;
    }
    // NaN has to be stopped here: it compares false with everything, so it would pass both the
    // expiry and the limit test below.
    const auto usable = [](double t) { return std::isfinite(t) && t > 0; };
    if (!usable(state->wallUntil) || !usable(state->monoUntil)) {
        dropInvalid(defaults, QStringLiteral("Expiration time is invalid (wall=%1, mono=%2)")
                                  .arg(formatSeconds(state->wallUntil), formatSeconds(state->monoUntil)));
        return 0;
    }
    const double wallLeft = state->wallUntil - clocks.wallSeconds();
    const double monoLeft = state->monoUntil - clocks.monotonicSeconds();
    const QString left = QStringLiteral("(wallLeft=%1s, monoLeft=%2s)").arg(formatSeconds(wallLeft), formatSeconds(monoLeft));
    // The pause ends as soon as either clock says so.
    if (wallLeft <= 0 || monoLeft <= 0) {
        dropInvalid(defaults, QStringLiteral("Expired ") + left);
        return 0;
    }
    // A fresh pause has at most kPauseSeconds left, so more means that a clock moved back or the
    // record was changed. Setting the system time back an hour just after pausing leads here.
    if (wallLeft > kPauseSeconds || monoLeft > kPauseSeconds) {
        dropInvalid(defaults, QStringLiteral("Remaining time exceeds the %1s limit ").arg(formatSeconds(kPauseSeconds))
                                  + left);
        return 0;
    }
    // The stricter clock decides: after 180 s of suspend, 120 s left by the wall clock and 300 s
    // by the monotonic one give 120.
    return std::min(wallLeft, monoLeft);
}

void resumeEarly() { resumeEarly(sharedDefaults()); }

// The message is logged whether or not a pause was stored.
void resumeEarly(Defaults& defaults) {
    std::lock_guard guard(lock());
    defaults.remove(QString::fromLatin1(kDefaultsKey));
    AppLogger::log(QStringLiteral("[Watermark] Watermark resumed early"), LogLevel::info);
}

QString formatSeconds(double value) {
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    char buffer[64];
    // Shortest round-trip digits, in d.ddde±x form, then laid out the way the reasons read.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::abs(value), std::chars_format::scientific);
    if (ec != std::errc())
        return QStringLiteral("nan");
    const QString text = QString::fromLatin1(buffer, int(end - buffer));
    // Splits the scientific form: 1500 arrives as "1.5e+03" and becomes digits "15" and exponent
    // 3.
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    const QString digits = text.left(e).remove(QLatin1Char('.'));
    const int exponent = text.mid(e + 1).toInt();

    // Reads the sign bit rather than comparing with 0, so negative zero comes out as "-0.0".
    QString out = std::signbit(value) ? QStringLiteral("-") : QString();
    // Plain notation from 0.0001 up to, but not including, 1e16; everything else takes the
    // exponent form.
    if (exponent >= -4 && exponent < 16) {
        const int point = exponent + 1; // digits before the decimal point
        const int count = int(digits.size());
        // Three cases by where the point falls: 0.05 has its point before the digits and gets
        // zeros in front, 1500 has it after them and becomes "1500.0", and 59.75 has it inside.
        if (point <= 0)
            out += QStringLiteral("0.") + QString(-point, QLatin1Char('0')) + digits;
        else if (point >= count)
            out += digits + QString(point - count, QLatin1Char('0')) + QStringLiteral(".0");
        else
            out += digits.left(point) + QLatin1Char('.') + digits.mid(point);
    } else {
        out += digits.left(1);
        if (digits.size() > 1)
            out += QLatin1Char('.') + digits.mid(1);
        // The exponent has a sign and at least two digits, as in "1e+16" or "1.5e-07".
        out += QStringLiteral("e%1%2").arg(exponent < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                   .arg(std::abs(exponent), 2, 10, QLatin1Char('0'));
    }
    return out;
}

} // namespace vesk::WatermarkPause
