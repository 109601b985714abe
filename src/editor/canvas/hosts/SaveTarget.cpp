/*
 * Chooses the save path that applies to the window's mode, decides whether it deserves a badge,
 * and shortens paths for display. Only badge() looks at the disk, and its answer holds for the
 * moment of the call; the other two work on their arguments alone.
 */
#include "editor/canvas/hosts/SaveTarget.h"

#include <QDir>
#include <QFileInfo>

namespace vesk {

std::optional<QString> SaveTarget::current(MainWindowMode mode, const std::optional<QString>& userSaved,
                                           const std::optional<QString>& approvedTarget) {
    switch (mode) {
    case MainWindowMode::image: return userSaved;
    case MainWindowMode::video: return approvedTarget;
    case MainWindowMode::loadingVideo:
    case MainWindowMode::empty: return std::nullopt;
    }
    // Reached only by a value outside the enumerators.
    return std::nullopt;
}

std::optional<SaveTarget::Badge> SaveTarget::badge(const std::optional<QString>& target, const QString& saveDirectory) {
    if (!target || target->isEmpty())
        return std::nullopt;
    const QFileInfo info(*target);
    // A folder at the path counts as missing, and so does a link whose target is gone.
    const bool fileExists = info.exists() && !info.isDir();
    const QString folder = QDir::cleanPath(info.path());
    // The comparison is textual: "/pics/" and "/pics/x/.." both become "/pics", but a symbolic
    // link to that folder counts as another one.
    const bool inDefault = !saveDirectory.isEmpty() && folder == QDir::cleanPath(saveDirectory);
    if (inDefault && fileExists)
        return std::nullopt;
    return Badge{*target, fileExists};
}

QString SaveTarget::abbreviated(const QString& path, const QString& home) {
    const QString cleanHome = QDir::cleanPath(home);
    if (cleanHome.isEmpty() || cleanHome == QStringLiteral("/"))
        return path;
    if (path == cleanHome)
        return QStringLiteral("~");
    // The added slash stops a partial name from matching: with home "/home/u", "/home/u/a.png"
    // becomes "~/a.png" while "/home/u2/a.png" stays whole.
    if (path.startsWith(cleanHome + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(cleanHome.size());
    return path;
}

} // namespace vesk
