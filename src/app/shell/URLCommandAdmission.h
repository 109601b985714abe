#pragma once

#include <QString>

#include <optional>

namespace vesk::shell_model {

// Rate admission of URL commands: one token bucket per kind of host ("capture",
// "recording", anything else), each holding up to four tokens and refilled with two per
// second. A burst of four commands passes, then one every half second; a flood of one
// kind never starves the others. Times are seconds of a monotonic clock.
class URLCommandAdmission {
public:
    static constexpr double kCapacity = 4;
    static constexpr double kRefillPerSecond = 2;

    class Bucket {
    public:
        // True when a token was taken. A time that is not finite changes nothing.
        bool take(double now);
        double tokens() const { return m_tokens; }

    private:
        double m_tokens = kCapacity;
        std::optional<double> m_lastTime;
    };

    // Chooses the bucket by `host` (compared lowercased) and takes a token from it.
    bool admit(const QString& host, double now);

private:
    Bucket m_capture;
    Bucket m_recording;
    Bucket m_other;
};

} // namespace vesk::shell_model
