#include "video/view/PlaybackTimeText.h"

#include <cmath>
#include <cstdint>

namespace vesk {

QString formatPlaybackTime(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0)
        return QStringLiteral("0:00");
    // A damaged duration can be far beyond what an integer holds; converting it would be
    // undefined. No movie comes near 2^53 seconds.
    constexpr double kLargest = 9007199254740991.0; // 2^53 - 1
    const auto n = static_cast<std::int64_t>(std::floor(std::min(seconds, kLargest)));
    if (n < 3600)
        return QString::asprintf("%d:%02d", static_cast<int>(n / 60), static_cast<int>(n % 60));
    return QString::asprintf("%lld:%02d:%02d", static_cast<long long>(n / 3600), static_cast<int>((n % 3600) / 60),
                             static_cast<int>(n % 60));
}

} // namespace vesk
