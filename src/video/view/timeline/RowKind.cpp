/*
 * Turns a row kind into its title and its colour with plain switches that keep no state. A title
 * starts as an English key and goes through the localisation lookup; the mic row alone can swap
 * its key for "Audio".
 */
#include "video/view/timeline/RowKind.h"

#include "foundation/Localization.h"

namespace vesk::RowKinds {

const char* titleKey(RowKind kind) {
    switch (kind) {
    case RowKind::chapters: return "Chapter";
    case RowKind::recording: return "Recording";
    case RowKind::webcam: return "Cam";
    case RowKind::systemAudio: return "Sys";
    case RowKind::mic: return "Mic";
    case RowKind::trim: return "Trim";
    case RowKind::speed: return "Speed";
    case RowKind::annotations: return "Anno";
    }
    // The switch names all eight kinds, so only a value outside the enum gets here.
    return "";
}

QString baseTitle(RowKind kind) { return localized(titleKey(kind)); }

QString title(RowKind kind, bool hasAudioTrack, bool hasSeparateAudioTracks) {
    // With audio but no separate tracks the row reads "Audio"; with separate tracks, or with no
    // audio, it stays "Mic".
    if (kind == RowKind::mic && hasAudioTrack && !hasSeparateAudioTracks)
        return localized("Audio");
    return baseTitle(kind);
}

SystemColor systemColor(RowKind kind) {
    switch (kind) {
    case RowKind::chapters: return SystemColor::teal;
    case RowKind::recording: return SystemColor::gray;
    case RowKind::webcam: return SystemColor::indigo;
    case RowKind::systemAudio: return SystemColor::cyan;
    case RowKind::mic: return SystemColor::pink;
    case RowKind::trim: return SystemColor::red;
    case RowKind::speed: return SystemColor::blue;
    case RowKind::annotations: return SystemColor::orange;
    }
    return SystemColor::gray;
}

} // namespace vesk::RowKinds
