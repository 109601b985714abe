#pragma once

#include <QString>

#include <functional>
#include <mutex>

namespace vesk {

class Defaults;

// The user's five-minute pause of the watermark. The end is kept on two clocks, the wall
// clock and the raw monotonic clock, with the boot session's identifier, in the defaults
// under "vesk.watermarkPause" (compact JSON data {"bootUUID", "monoUntil", "wallUntil"}):
// a pause survives a restart of the application but not of the computer, and neither an
// edited value nor a moved system clock stretches it past 300 s. Any stored state that does
// not fit is removed, with a line saying why, and the watermark is back at once.
//
// pause(), remainingSeconds() and resumeEarly() hold one process-wide lock while they read
// or change the state. They use the defaults, which belong to the GUI thread: export work
// on other threads reads remainingSeconds() on the GUI thread before it starts.
namespace WatermarkPause {

inline constexpr const char* kDefaultsKey = "vesk.watermarkPause";
inline constexpr double kPauseSeconds = 300;

// The clocks and the boot identifier the pause is measured with; tests inject their own.
struct Clocks {
    std::function<double()> wallSeconds;      // seconds since 1970-01-01 00:00 UTC
    std::function<double()> monotonicSeconds; // CLOCK_MONOTONIC_RAW, never adjusted
    std::function<QString()> bootSessionID;   // "" when it cannot be read
};
// The system's: the real-time clock, CLOCK_MONOTONIC_RAW and the kernel's boot_id.
const Clocks& systemClocks();

// Starts a pause of 300 s from now, replacing any running one.
void pause();
void pause(Defaults& defaults, const Clocks& clocks);

// Seconds of pause left; 0 means the watermark applies. Removes (and logs) a state that
// has expired or is invalid.
double remainingSeconds();
double remainingSeconds(Defaults& defaults, const Clocks& clocks);

// Ends a running pause now (the settings page's "Resume watermark now").
void resumeEarly();
void resumeEarly(Defaults& defaults);

// The kernel's identifier of this boot (/proc/sys/kernel/random/boot_id), or "" with an
// error line when it cannot be read.
QString bootSessionID();

// The lock the three operations above hold; not re-entrant.
std::mutex& lock();

// A number as the reasons in the log write it: the shortest text that reads back as the
// same double, whole numbers ending in ".0", exponent form below 1e-4 and from 1e16 on
// ("1e-05", "1e+16"), and "inf", "-inf", "nan".
QString formatSeconds(double value);

} // namespace WatermarkPause
} // namespace vesk
