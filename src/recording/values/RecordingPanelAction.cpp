/*
 * Maps each kind of panel action to its text through one constant table, which toRaw reads.
 */
#include "recording/values/RecordingPanelAction.h"

#include "foundation/RawValueTable.h"

namespace vesk {
namespace {

using K = RecordingPanelAction::Kind;

// The size 18 equals the number of rows, one for each kind. A new kind needs its own row here and
// a size raised to match; the texts equal the enumerator names.
constexpr RawValueTable<K, 18> kKinds{{{
    {K::toggleSystemAudio, "toggleSystemAudio"},
    {K::toggleMicrophone, "toggleMicrophone"},
    {K::selectMicDevice, "selectMicDevice"},
    {K::selectCameraDevice, "selectCameraDevice"},
    {K::toggleWebcam, "toggleWebcam"},
    {K::toggleCursorTrail, "toggleCursorTrail"},
    {K::toggleClickRipple, "toggleClickRipple"},
    {K::setWebcamPosition, "setWebcamPosition"},
    {K::setWebcamScale, "setWebcamScale"},
    {K::setVideoCodec, "setVideoCodec"},
    {K::setQuality, "setQuality"},
    {K::setFps, "setFps"},
    {K::stop, "stop"},
    {K::pauseResume, "pauseResume"},
    {K::restart, "restart"},
    {K::cancel, "cancel"},
    {K::selectRecordingSource, "selectRecordingSource"},
    {K::startRecording, "startRecording"},
}}};

} // namespace

QString toRaw(RecordingPanelAction::Kind kind) { return kKinds.toRaw(kind); }

} // namespace vesk
