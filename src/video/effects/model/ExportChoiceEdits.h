#pragma once

#include <QSizeF>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vesk {

class VideoEditorVM;

// What the Video section offers and shows: the export frame rates and output heights,
// each list with "Original" (value 0, stored as none) in front, and the texts of the
// output size and of the size estimate.
namespace ExportChoiceEdits {

struct ExportChoice {
    int value;
    QString title;
};

// Original, 5, 10, 15, 24, 30, 60.
const std::vector<ExportChoice>& frameRateChoices();
// Original, 720p, 1080p, 1440p, 2160p.
const std::vector<ExportChoice>& heightChoices();

// The selected value: the stored one, none as 0. A stored value that is not in the list
// (25 from a project file) is returned as it is and so selects no choice.
int selection(std::optional<int> stored);
// What choosing `value` stores: none for 0 and for a value that is not in `choices`.
std::optional<int> storedValue(const std::vector<ExportChoice>& choices, int value);

// "1280 × 720" (U+00D7), each side rounded half away from zero; "—" (U+2014) for none.
QString resolutionText(const std::optional<QSizeF>& size);
// "~" and the size in KB, MB or GB; "—" for none.
QString sizeEstimateText(const std::optional<std::int64_t>& bytes);
// The intensity × 100 rounded half away from zero, then "%".
QString percentText(double intensity);

// The section's two writes.
void chooseFrameRate(VideoEditorVM& vm, int value);
void chooseHeight(VideoEditorVM& vm, int value);

} // namespace ExportChoiceEdits
} // namespace vesk
