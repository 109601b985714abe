#pragma once

#include "layers/CodableColor.h"
#include "layers/GradientFill.h"
#include "media/AudioWaveformSampler.h"
#include "video/AnnotationRegion.h"
#include "video/TimeRangeRecords.h"
#include "video/WebcamLayout.h"
#include "video/model/RegionRef.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>

#include <algorithm>
#include <cmath>
#include <optional>
#include <type_traits>
#include <vector>

// Whether a value of the editor's state holds only finite numbers. The project file cannot
// hold anything else, so one NaN or infinity let into the state would make every later
// save fail; the model refuses such values where they enter.
namespace vesk::editstate {

inline bool isFinite(double value) { return std::isfinite(value); }
inline bool isFinite(bool) { return true; }
inline bool isFinite(int) { return true; }
template <typename E>
    requires std::is_enum_v<E>
bool isFinite(E) {
    return true;
}
inline bool isFinite(const RegionRef&) { return true; }
// Levels drawn on the timeline and never saved.
inline bool isFinite(const media::AudioWaveform&) { return true; }
inline bool isFinite(const QSizeF& size) { return isFinite(size.width()) && isFinite(size.height()); }
bool isFinite(const QRectF& rect);
bool isFinite(const CodableColor& color);
bool isFinite(const QColor& color);
bool isFinite(const GradientFill& gradient);
bool isFinite(const WebcamLayout& layout);
bool isFinite(const TrimRegion& region);
bool isFinite(const SpeedRegion& region);
bool isFinite(const TrackDisabledRegion& region);
bool isFinite(const RecordingSegment& segment);
bool isFinite(const ChapterSegment& chapter);
bool isFinite(const AnnotationRegion& annotation);

template <typename T>
bool isFinite(const std::optional<T>& value) {
    return !value || isFinite(*value);
}

template <typename T>
bool isFinite(const std::vector<T>& list) {
    return std::all_of(list.begin(), list.end(), [](const T& item) { return isFinite(item); });
}

} // namespace vesk::editstate
