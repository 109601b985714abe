/*
 * Converts between the recording panel's choices and the values, texts and rectangles behind them,
 * with no state kept between calls. The index functions come in pairs over the same ordered lists,
 * so a selector filled in another order would pick the wrong value. Most lookups answer an index
 * out of range with nothing, while the codec and preset lookups fall back to a default.
 */
#include "recording/controls/PanelValues.h"

#include "foundation/Localization.h"
#include "recording/values/RecordingBitRate.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk::panel {

namespace {
// Counted once per audio source: system audio and microphone together add 384,000 bits per second,
// or 2,966,400 bytes to the estimate for a minute.
constexpr std::int64_t kAudioBitsPerSecond = 192'000;
constexpr std::array<WebcamPosition, 4> kPositions{WebcamPosition::topLeft, WebcamPosition::topRight,
                                                   WebcamPosition::bottomLeft, WebcamPosition::bottomRight};
constexpr std::array<QualityPreset, 3> kQualities{QualityPreset::standard, QualityPreset::high, QualityPreset::original};
} // namespace

std::optional<std::int64_t> estimatedBytesPerMinute(QSize size, int fps, QualityPreset quality, bool systemAudio,
                                                    bool microphone) {
    if (size.width() <= 0 || size.height() <= 0)
        return std::nullopt;
    // The audio constant is 64-bit, so the sum and the later multiplication by 309 are too. A
    // total of 8,000,000 bits per second comes to 61,800,000 bytes a minute.
    const std::int64_t bits = recordingBitRate(size.width(), size.height(), fps, quality) +
                              kAudioBitsPerSecond * (int(systemAudio) + int(microphone));
    // bits/s × 60 s × 1/8 byte × 1.03 = bits × 309 / 40, rounded half away from zero,
    // in integers so that large sizes come out to the byte.
    return (bits * 309 + 20) / 40;
}

std::optional<QSize> wholePixelSize(const std::optional<QSizeF>& size) {
    if (!size || !std::isfinite(size->width()) || !std::isfinite(size->height()))
        return std::nullopt;
    // A size beyond any screen is not a movie we could write; it also keeps the cast defined.
    constexpr double kLimit = 1'000'000;
    // Fractions are cut off before the range check, so 1920.7 becomes 1920 and 0.9 becomes 0,
    // which is refused.
    const double w = std::trunc(size->width());
    const double h = std::trunc(size->height());
    if (w <= 0 || h <= 0 || w > kLimit || h > kLimit)
        return std::nullopt;
    return QSize(int(w), int(h));
}

QString resolutionText(const std::optional<QSize>& size) {
    if (!size)
        return QStringLiteral("—");
    return QStringLiteral("%1 × %2").arg(size->width()).arg(size->height());
}

QString estimateText(const std::optional<std::int64_t>& bytesPerMinute) {
    if (!bytesPerMinute)
        return localized("Estimated size: unavailable");
    return localized("Estimated size: ~%1 per minute")
        .arg(QLocale().formattedDataSize(*bytesPerMinute, 1, QLocale::DataSizeSIFormat));
}

QString elapsedText(int seconds) {
    // Minutes run on past an hour: 3725 seconds read 62:05. Negative input reads 00:00.
    const int s = std::max(seconds, 0);
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

std::optional<WebcamPosition> positionAt(int index) {
    if (index < 0 || index >= int(kPositions.size()))
        return std::nullopt;
    return kPositions[std::size_t(index)];
}

std::optional<QString> qualityAt(int index) {
    if (index < 0 || index >= int(kQualities.size()))
        return std::nullopt;
    return toRaw(kQualities[std::size_t(index)]);
}

std::optional<int> fpsAt(int index) {
    const auto& rates = supportedFrameRates();
    if (index < 0 || index >= int(rates.size()))
        return std::nullopt;
    return rates[std::size_t(index)];
}

// Any index but 1 means h264, including the -1 of a selector with nothing chosen.
QString codecAt(int index) { return index == 1 ? QStringLiteral("hevc") : QStringLiteral("h264"); }

QualityPreset qualityPresetAt(int index) {
    // Unlike qualityAt, this gives a preset for any index, so callers have no empty case to
    // handle.
    if (index < 0 || index >= int(kQualities.size()))
        return QualityPreset::standard;
    return kQualities[std::size_t(index)];
}

int positionIndex(WebcamPosition position) {
    // A position missing from the list would give 4, one past the end, which positionAt answers
    // with nothing.
    return int(std::ranges::find(kPositions, position) - kPositions.begin());
}

int qualityIndex(const QString& quality) {
    const auto preset = qualityPresetFromRaw(quality);
    // Text that names no preset gives -1, an index that qualityAt refuses in turn.
    return preset ? int(std::ranges::find(kQualities, *preset) - kQualities.begin()) : -1;
}

int fpsIndex(int fps) {
    const auto& rates = supportedFrameRates();
    const auto it = std::ranges::find(rates, fps);
    return it == rates.end() ? -1 : int(it - rates.begin());
}

// Mirrors codecAt: an unknown codec name selects index 0, the h264 entry.
int codecIndex(const QString& codec) { return codec == QLatin1String("hevc") ? 1 : 0; }

std::optional<QString> deviceIdOf(const QVariant& itemData) {
    // toString() would also turn a number into text, so the type is checked first. Unset item data
    // gives nothing.
    if (itemData.typeId() != QMetaType::QString)
        return std::nullopt;
    return itemData.toString();
}

float safeLevel(float level) {
    // std::clamp would pass NaN through. Infinity also becomes 0 here, not 1.
    if (!std::isfinite(level))
        return 0.0f;
    return std::clamp(level, 0.0f, 1.0f);
}

std::optional<StartEnablement> startEnablement(RecordingState state, bool microphonePending, bool cameraPending) {
    if (state != RecordingState::idle)
        return std::nullopt;
    // The first flag needs both devices settled, the others one each: with the microphone alone
    // pending, the result is false, false, true.
    return StartEnablement{!microphonePending && !cameraPending, !microphonePending, !cameraPending};
}

QRect clampedToScreen(const QRect& frame, const QRect& available, int margin) {
    const int left = available.left() + margin;
    const int top = available.top() + margin;
    // Computed from the width because QRect::right() is one less than left plus width.
    const int right = available.left() + available.width() - margin;   // exclusive
    const int bottom = available.top() + available.height() - margin; // exclusive
    // With limits of 10 and 990 and a width of 300, x = 800 becomes 690 and x = -50 becomes 10.
    // Both terms are at least left, so a frame too wide for the space starts at the left margin
    // and overflows to the right.
    const int x = std::min(std::max(left, right - frame.width()), std::max(left, frame.x()));
    const int y = std::min(std::max(top, bottom - frame.height()), std::max(top, frame.y()));
    return QRect(QPoint(x, y), frame.size());
}

// The bottom edge stays put, so a height change moves the top. For x = 100 and a width growing
// from 200 to 300, keeping the right edge at 300 gives x = 0; keeping the centre at 200 gives x =
// 50.
QRect refittedFrame(const QRect& old, QSize newSize, bool keepRightEdge) {
    const int oldRight = old.x() + old.width();
    const int oldBottom = old.y() + old.height();
    const int x = keepRightEdge ? oldRight - newSize.width()
                                : int(std::lround(old.x() + old.width() / 2.0 - newSize.width() / 2.0));
    return QRect(QPoint(x, oldBottom - newSize.height()), newSize);
}

} // namespace vesk::panel
