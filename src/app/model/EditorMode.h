#pragma once

#include "editor/canvas/MainWindowPort.h"

#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace vesk {

class EditorVM;
class VideoEditorVM;

// A recording being opened: the library entry it belongs to, none for a movie from
// outside the library. The window shows a loading placeholder meanwhile.
struct LoadingVideo {
    std::optional<QString> entryId;
    bool operator==(const LoadingVideo&) const = default;
};

// Nothing is open; the window shows its empty state.
struct Empty {
    bool operator==(const Empty&) const = default;
};

// What the main window edits. The mode owns its editor: the editor lives until the mode
// is replaced, and everything else holds it weakly, so its identity is the pointer.
using EditorMode = std::variant<LoadingVideo, std::shared_ptr<EditorVM>, std::shared_ptr<VideoEditorVM>, Empty>;

// The kind of a mode, as the readers that need no payload see it.
inline MainWindowMode modeKindOf(const EditorMode& mode) {
    static_assert(std::variant_size_v<EditorMode> == 4);
    switch (mode.index()) {
    case 0:
        return MainWindowMode::loadingVideo;
    case 1:
        return MainWindowMode::image;
    case 2:
        return MainWindowMode::video;
    default:
        return MainWindowMode::empty;
    }
}

// The editor in the mode, or null when the mode holds none of that kind.
inline const std::shared_ptr<EditorVM>& imageEditorOf(const EditorMode& mode) {
    static const std::shared_ptr<EditorVM> none;
    const auto* editor = std::get_if<std::shared_ptr<EditorVM>>(&mode);
    return editor ? *editor : none;
}

inline const std::shared_ptr<VideoEditorVM>& videoEditorOf(const EditorMode& mode) {
    static const std::shared_ptr<VideoEditorVM> none;
    const auto* editor = std::get_if<std::shared_ptr<VideoEditorVM>>(&mode);
    return editor ? *editor : none;
}

// The identity of a mode: "image-" or "video-" and the editor's address, "empty",
// "loadingVideo-" and the library entry's id or "transient". Equal keys mean the same
// editor only while that editor lives, so whoever keys on it keeps the editor alive as
// long as it keeps what it made for the key. The inspector pane and its host both use this
// one rule, so the two never disagree on when a pane is new.
inline QString modeKey(const EditorMode& mode) {
    if (const auto& image = imageEditorOf(mode))
        return QStringLiteral("image-") + QString::number(reinterpret_cast<quintptr>(image.get()));
    if (const auto& video = videoEditorOf(mode))
        return QStringLiteral("video-") + QString::number(reinterpret_cast<quintptr>(video.get()));
    if (const auto* loading = std::get_if<LoadingVideo>(&mode))
        return QStringLiteral("loadingVideo-") + loading->entryId.value_or(QStringLiteral("transient"));
    return QStringLiteral("empty");
}

} // namespace vesk
