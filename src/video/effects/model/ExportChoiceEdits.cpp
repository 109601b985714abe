/*
 * Builds the two export choice lists, translates between a choice's value and the optional setting
 * the view model stores, and formats the section's texts. A choice passes through storedValue
 * before it is written, so 0 and unlisted values reach the view model as none.
 */
#include "video/effects/model/ExportChoiceEdits.h"

#include "foundation/ByteCountText.h"
#include "foundation/Localization.h"
#include "video/model/VideoEditorVM.h"

#include <algorithm>
#include <cmath>

namespace vesk::ExportChoiceEdits {
namespace {

const QString kNone = QStringLiteral("\u2014");

std::vector<ExportChoice> withOriginal(std::initializer_list<int> values, const char* suffix) {
    // Original takes value 0, the same number selection returns for none, so an unset setting
    // selects this entry.
    std::vector<ExportChoice> choices{{0, localized("Original")}};
    for (const int value : values)
        choices.push_back({value, QString::number(value) + QLatin1StringView(suffix)});
    return choices;
}

} // namespace

const std::vector<ExportChoice>& frameRateChoices() {
    // Built on the first call and kept, so the title is localized once and the returned reference
    // stays valid.
    static const std::vector<ExportChoice> choices = withOriginal({5, 10, 15, 24, 30, 60}, "");
    return choices;
}

const std::vector<ExportChoice>& heightChoices() {
    static const std::vector<ExportChoice> choices = withOriginal({720, 1080, 1440, 2160}, "p");
    return choices;
}

int selection(std::optional<int> stored) { return stored.value_or(0); }

std::optional<int> storedValue(const std::vector<ExportChoice>& choices, int value) {
    if (value == 0)
        return std::nullopt;
    for (const ExportChoice& choice : choices)
        if (choice.value == value)
            return value;
    return std::nullopt;
}

QString resolutionText(const std::optional<QSizeF>& size) {
    // Checked before the conversions below, because casting NaN or an infinity to an integer is
    // undefined.
    if (!size || !std::isfinite(size->width()) || !std::isfinite(size->height()))
        return kNone;
    return QStringLiteral("%1 \u00D7 %2")
        .arg(qint64(std::round(size->width())))
        .arg(qint64(std::round(size->height())));
}

QString sizeEstimateText(const std::optional<std::int64_t>& bytes) {
    if (!bytes)
        return kNone;
    return QLatin1Char('~') + formatFileByteCount(*bytes, ByteCountUnits::kilobytesToGigabytes);
}

QString percentText(double intensity) {
    const double percent = std::round(intensity * 100);
    // The clamp keeps a huge finite percentage within qint64, and a product that is not finite
    // reads "0%".
    return QStringLiteral("%1%").arg(std::isfinite(percent) ? qint64(std::clamp(percent, -1e15, 1e15)) : 0);
}

void chooseFrameRate(VideoEditorVM& vm, int value) { vm.setExportFps(storedValue(frameRateChoices(), value)); }

void chooseHeight(VideoEditorVM& vm, int value) {
    vm.setExportResolutionHeight(storedValue(heightChoices(), value));
}

} // namespace vesk::ExportChoiceEdits
