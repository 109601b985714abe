// Trims and speed regions, and the removed and kept ranges derived from the trims and
// the disabled recording segments.

#include "video/model/VideoEditorVM.h"

#include "video/RegionLists.h"

#include <algorithm>
#include <cmath>

namespace vesk {
namespace {

// A speed piece at least this long is kept when an overlap cuts it.
constexpr double kShortestSpeedPiece = 0.05;

bool finite(double a, double b) { return std::isfinite(a) && std::isfinite(b); }

} // namespace

std::optional<QUuid> VideoEditorVM::addTrimRegion(double start, double end) {
    if (!finite(start, end))
        return std::nullopt;
    const QUuid id = QUuid::createUuid();
    recordUndoStep();
    std::vector<TrimRegion> regions = m_trimRegions;
    // The range goes to the setter as given; no ordering or clipping happens in this method.
    regions.push_back(TrimRegion{id, start, end});
    setTrimRegions(std::move(regions));
    select(RegionKind::trim, id);
    return id;
}

std::optional<QUuid> VideoEditorVM::addSpeedRegion(double start, double end, double speed) {
    if (!finite(start, end))
        return std::nullopt;
    const QUuid id = QUuid::createUuid();
    recordUndoStep();
    std::vector<SpeedRegion> regions = m_speedRegions;
    regions.push_back(SpeedRegion{id, start, end, SpeedRegion::clampedSpeed(speed)});
    // Passing the new id as the one to keep lets the new region win: older regions are cut back
    // around it.
    setSpeedRegions(resolveSpeedOverlaps(regions, id));
    // Selected even when the region was too short to survive.
    select(RegionKind::speed, id);
    return id;
}

// Lays the regions out so that the one named by keeping stays whole and the others give way. With
// 2–8 in the list and 4–6 kept, the result before normalising is 2–4, 6–8 and 4–6. With no id to
// keep, the list is only normalised.
std::vector<SpeedRegion> VideoEditorVM::resolveSpeedOverlaps(const std::vector<SpeedRegion>& regions,
                                                             std::optional<QUuid> keeping) const {
    if (!keeping)
        return normalizedSpeedRegions(regions, m_duration);
    const double d = effectiveRegionDuration(m_duration);
    std::vector<SpeedRegion> cleaned;
    cleaned.reserve(regions.size());
    for (const SpeedRegion& region : regions) {
        if (!finite(region.startSec, region.endSec))
            continue;
        SpeedRegion copy = region;
        copy.startSec = clipRegionTime(region.startSec, d);
        copy.endSec = clipRegionTime(region.endSec, d);
        // Measured after clipping, so a region lying mostly beyond the end can drop out here. A
        // reversed range has a negative length and is dropped too.
        if (copy.endSec - copy.startSec < kShortestSpeedPiece)
            continue;
        copy.speed = SpeedRegion::clampedSpeed(copy.speed);
        cleaned.push_back(std::move(copy));
    }
    const auto kept = std::find_if(cleaned.begin(), cleaned.end(),
                                   [&](const SpeedRegion& region) { return region.id == *keeping; });
    // The region to keep was itself dropped or was never in the list, so nothing has to give way.
    if (kept == cleaned.end())
        return normalizedSpeedRegions(cleaned, m_duration);
    const SpeedRegion k = *kept;

    std::vector<SpeedRegion> laid;
    laid.reserve(cleaned.size() + 2);
    for (const SpeedRegion& e : cleaned) {
        if (e.id == k.id)
            continue;
        // Regions that merely touch do not overlap: one ending at 4 passes unchanged beside a kept
        // region starting at 4.
        if (!(e.startSec < k.endSec && k.startSec < e.endSec)) {
            laid.push_back(e);
            continue;
        }
        // Leftovers shorter than the minimum are dropped. If 3.97–8 meets a kept 4–6, the 0.03 s
        // on the left disappears and 6–8 remains. A region wholly inside the kept one vanishes.
        const bool hasLeft = k.startSec - e.startSec >= kShortestSpeedPiece;
        if (hasLeft)
            laid.push_back(SpeedRegion{e.id, e.startSec, k.startSec, e.speed});
        // The left piece keeps the old id, so the right one needs a new id only when both exist.
        // Otherwise two regions would share one id.
        if (e.endSec - k.endSec >= kShortestSpeedPiece)
            laid.push_back(SpeedRegion{hasLeft ? QUuid::createUuid() : e.id, k.endSec, e.endSec, e.speed});
    }
    laid.push_back(k);
    return normalizedSpeedRegions(laid, m_duration);
}

void VideoEditorVM::deleteTrimRegion(const QUuid& id) {
    recordUndoStep();
    std::vector<TrimRegion> regions = m_trimRegions;
    std::erase_if(regions, [&](const TrimRegion& region) { return region.id == id; });
    setTrimRegions(std::move(regions));
}

void VideoEditorVM::deleteSpeedRegion(const QUuid& id) {
    recordUndoStep();
    std::vector<SpeedRegion> regions = m_speedRegions;
    std::erase_if(regions, [&](const SpeedRegion& region) { return region.id == id; });
    setSpeedRegions(std::move(regions));
}

void VideoEditorVM::setSpeedRegionSpeed(const QUuid& id, double speed) {
    // Clamped before the comparison below, so asking for a speed past the limit when the region is
    // already at that limit changes nothing and records no undo step.
    const double clamped = SpeedRegion::clampedSpeed(speed);
    std::vector<SpeedRegion> regions = m_speedRegions;
    const auto found =
        std::find_if(regions.begin(), regions.end(), [&](const SpeedRegion& region) { return region.id == id; });
    if (found == regions.end() || found->speed == clamped)
        return;
    recordUndoStep();
    found->speed = clamped;
    setSpeedRegions(std::move(regions));
}

// Records no undo step of its own, and an unknown id is ignored.
void VideoEditorVM::updateTrimRegion(const QUuid& id, double start, double end) {
    if (!finite(start, end))
        return;
    std::vector<TrimRegion> regions = m_trimRegions;
    const auto found =
        std::find_if(regions.begin(), regions.end(), [&](const TrimRegion& region) { return region.id == id; });
    if (found == regions.end())
        return;
    found->startSec = start;
    found->endSec = end;
    setTrimRegions(std::move(regions));
}

std::vector<TrimRegion> VideoEditorVM::disabledSegmentRanges(double duration) const {
    // The vesk:: prefix is needed here and in the next two methods: inside the class, the member
    // of the same name hides the free function.
    return vesk::disabledSegmentRanges(m_recordingSegments, duration);
}

std::vector<TrimRegion> VideoEditorVM::removedRanges(double duration) const {
    // Combines both sources of removal, the trims and the disabled segments, for the given
    // duration.
    return vesk::removedRanges(m_trimRegions, m_recordingSegments, duration);
}

// Reads no editor state: the caller passes in the removed ranges, such as the result of
// removedRanges, with the duration they belong to.
std::vector<TimeSpan> VideoEditorVM::keptRanges(const std::vector<TrimRegion>& removed, double duration) {
    return vesk::keptRanges(removed, duration);
}

} // namespace vesk
