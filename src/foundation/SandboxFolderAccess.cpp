#include "foundation/SandboxFolderAccess.h"

#include "foundation/AppLogger.h"
#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "foundation/Localization.h"
#include "foundation/NotificationHub.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>
#include <utility>

namespace vesk {
namespace {

namespace fs = std::filesystem;

// Whether the path runs through a symbolic link that leads nowhere (its target is
// missing, it loops, or it cannot be followed). Such a link does not count as existing, so
// resolution would keep it as written, yet a file saved through it lands wherever the
// link points.
bool passesBrokenLink(const fs::path& absolute) {
    fs::path prefix;
    for (const fs::path& part : absolute) {
        prefix /= part;
        std::error_code error;
        const fs::file_status status = fs::symlink_status(prefix, error);
        if (error)
            return false; // from here on nothing exists that could lead elsewhere
        if (fs::is_symlink(status) && !fs::exists(fs::status(prefix, error)))
            return true;
    }
    return false;
}

// Symbolic links resolved for the part of the path that exists, the rest normalised
// lexically: a file about to be saved does not exist yet but still lies in its folder.
// Absent when the path runs through a link that leads nowhere.
std::optional<QStringList> resolvedComponents(const QString& path) {
    std::error_code error;
    // An empty path names the current folder, as a file URL made from it would.
    fs::path native(path.isEmpty() ? std::string(".") : QFile::encodeName(path).toStdString());
    fs::path absolute = fs::absolute(native, error);
    if (error)
        absolute = native;
    if (passesBrokenLink(absolute))
        return std::nullopt;
    fs::path resolved = fs::weakly_canonical(absolute, error);
    if (error)
        resolved = absolute.lexically_normal();
    return QFile::decodeName(QByteArray::fromStdString(resolved.string())).split(u'/', Qt::SkipEmptyParts);
}

} // namespace

SandboxFolderAccess& SandboxFolderAccess::shared() {
    static SandboxFolderAccess instance(Cfg::shared(), NotificationHub::shared());
    return instance;
}

SandboxFolderAccess::SandboxFolderAccess(Cfg& cfg, NotificationHub& hub, QObject* parent)
    : QObject(parent), m_cfg(cfg), m_hub(hub) {}

void SandboxFolderAccess::chooseSaveDirectory(std::function<void(bool picked)> done) {
    QPointer<SandboxFolderAccess> self(this);
    pickFolder(localized("Choose a new folder for Vesk"), [self, done = std::move(done)](const std::optional<QString>& folder) {
        if (!folder || !self) {
            done(false);
            return;
        }
        const QString chosen = QDir::cleanPath(*folder);
        if (const std::optional<QString> problem = writeProblem(chosen)) {
            AppLogger::log(QStringLiteral("[SaveFolder] Refused %1: %2").arg(chosen, *problem), LogLevel::warning);
            if (self->m_refusalAlert)
                self->m_refusalAlert(chosen, *problem);
            done(false);
            return;
        }
        if (chosen != QDir::cleanPath(self->m_cfg.saveDirectory())) {
            self->m_cfg.setSaveDirectory(chosen);
            self->m_hub.post(QString::fromLatin1(Notifications::kSaveDirectoryChanged), chosen);
        }
        done(true);
    });
}

std::optional<QString> SandboxFolderAccess::writeProblem(const QString& folder) {
    const QFileInfo info(folder);
    if (!info.exists())
        return localized("The folder does not exist.");
    if (!info.isDir())
        return localized("This is not a folder.");
    // Asking the file system is the only sure answer: permission bits say nothing of
    // read-only mounts, access lists or quotas. The name is made with an exclusive create,
    // so nothing already there is touched.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".vesk-write-check-XXXXXX")));
    if (!probe.open())
        return probe.errorString();
    probe.close();
    if (!probe.remove())
        return probe.errorString();
    return std::nullopt;
}

void SandboxFolderAccess::pickFolder(const QString& prompt, FolderPicker::Completion done) {
    if (!m_picker) {
        AppLogger::log("[SaveFolder] No folder chooser is available", LogLevel::warning);
        done(std::nullopt);
        return;
    }
    // Whatever the picker does, the caller hears back once.
    m_picker->pickFolder(prompt, startDirectory(), FolderPicker::answerOnce(std::move(done)));
}

std::optional<QString> SandboxFolderAccess::startDirectory() {
    const QString pictures = Cfg::picturesFolder();
    if (pictures.isEmpty())
        return std::nullopt;
    const QString vesk = pictures + QStringLiteral("/vesk");
    return QFileInfo(vesk).isDir() ? vesk : pictures;
}

std::optional<QString> SandboxFolderAccess::lastSaveAsDirectory(const Defaults& defaults) {
    const auto path = defaults.string(QString::fromLatin1(kLastSaveAsDirectoryKey));
    if (!path || path->isEmpty())
        return std::nullopt;
    return QFileInfo(*path).absoluteFilePath();
}

bool SandboxFolderAccess::isURL(const QString& file, const QString& folder) {
    const auto resolvedFile = resolvedComponents(file);
    const auto resolvedFolder = resolvedComponents(folder);
    if (!resolvedFile || !resolvedFolder)
        return false;
    const QStringList& fileParts = *resolvedFile;
    const QStringList& folderParts = *resolvedFolder;
    if (fileParts.size() < folderParts.size())
        return false;
    for (qsizetype i = 0; i < folderParts.size(); ++i)
        if (fileParts[i] != folderParts[i])
            return false;
    return true;
}

} // namespace vesk

#include "moc_SandboxFolderAccess.cpp"
