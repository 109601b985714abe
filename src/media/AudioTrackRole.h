#pragma once

#include <QString>

#include <optional>

namespace vesk::media {

struct AudioInputSettings;

// Which source an audio track of a recording holds. System audio and the microphone are
// never mixed: each has its own track, told apart by the track's title, which the MP4
// muxer stores as the track's name ("udta/name").
enum class AudioTrackRole { system, microphone };

// "vesk.audio.microphone" or "vesk.audio.system".
QString audioTrackRoleTitle(bool isMicrophone);

// Gives the input the title of its role.
void setAudioTrackRoleTitle(AudioInputSettings& input, bool isMicrophone);

// The role a track title names; absent for any other title.
std::optional<AudioTrackRole> audioTrackRole(const QString& title);

} // namespace vesk::media
