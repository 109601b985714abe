#pragma once

#include "editor/canvas/MainWindowPort.h"

#include <QString>

#include <optional>

namespace vesk {

// Where the media shown is saved, as the container's badge tells it: the image the user
// saved with Save As in image mode, the library entry's approved save target in video
// mode, and nothing while a video loads or nothing is shown.
struct SaveTarget {
    // The badge for `target`: none (hidden) when there is no target, or when it is a file
    // that exists in the default save folder; otherwise the path and whether a file (not
    // a folder) is there. Folders compare after QDir::cleanPath.
    struct Badge {
        QString path;
        bool fileExists = false;
    };

    static std::optional<QString> current(MainWindowMode mode, const std::optional<QString>& userSaved,
                                          const std::optional<QString>& approvedTarget);
    static std::optional<Badge> badge(const std::optional<QString>& target, const QString& saveDirectory);
    // `path` with the home folder written as "~".
    static QString abbreviated(const QString& path, const QString& home);
};

} // namespace vesk
