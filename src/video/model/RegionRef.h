#pragma once

#include <QHashFunctions>
#include <QUuid>

#include <cstddef>
#include <functional>

namespace vesk {

// The kinds of region list on the video timeline, in the order their index is hashed.
enum class RegionKind { trim, speed, annotation, chapter, recordingSegment, systemAudioMute, micMute, webcamHidden };

// Names the one record selected on the timeline: which list, and the record's id there.
// It does not promise that the record still exists; users look the id up in its list.
// Never saved.
struct RegionRef {
    RegionKind kind = RegionKind::trim;
    QUuid id;

    // Same kind and same id: a trim and a chapter that share an id are different records.
    bool operator==(const RegionRef&) const = default;
};

// Feeds the kind's index, then the id.
inline std::size_t qHash(const RegionRef& ref, std::size_t seed = 0) {
    return qHashMulti(seed, static_cast<int>(ref.kind), ref.id);
}

} // namespace vesk

template <>
struct std::hash<vesk::RegionRef> {
    std::size_t operator()(const vesk::RegionRef& ref) const { return vesk::qHash(ref); }
};
