/*
 * Maps the two kinds of recorded audio to fixed track titles and back, so that a title put on an
 * input's settings can later be recognised as a role.
 */
#include "media/AudioTrackRole.h"

#include "media/MediaWriter.h"

namespace vesk::media {
namespace {
constexpr const char* kSystemTitle = "vesk.audio.system";
constexpr const char* kMicrophoneTitle = "vesk.audio.microphone";
} // namespace

QString audioTrackRoleTitle(bool isMicrophone) {
    return QString::fromLatin1(isMicrophone ? kMicrophoneTitle : kSystemTitle);
}

void setAudioTrackRoleTitle(AudioInputSettings& input, bool isMicrophone) { input.title = audioTrackRoleTitle(isMicrophone); }

std::optional<AudioTrackRole> audioTrackRole(const QString& title) {
    // The match is exact and case-sensitive.
    if (title == QLatin1String(kSystemTitle))
        return AudioTrackRole::system;
    if (title == QLatin1String(kMicrophoneTitle))
        return AudioTrackRole::microphone;
    return std::nullopt;
}

} // namespace vesk::media
