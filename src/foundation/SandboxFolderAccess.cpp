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

#include <filesystem>
#include <system_error>
#include <utility>

namespace vesk {
namespace {

// Symbolic links resolved for the part of the path that exists, the rest normalised
// lexically: a file about to be saved does not exist yet but still lies in its folder.
QStringList resolvedComponents(const QString& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    // An empty path names the current folder, as a file URL made from it would.
    fs::path native(path.isEmpty() ? std::string(".") : QFile::encodeName(path).toStdString());
    fs::path absolute = fs::absolute(native, error);
    if (error)
        absolute = native;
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
        if (chosen != QDir::cleanPath(self->m_cfg.saveDirectory())) {
            self->m_cfg.setSaveDirectory(chosen);
            self->m_hub.post(QString::fromLatin1(Notifications::kSaveDirectoryChanged), chosen);
        }
        done(true);
    });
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
    const QStringList fileParts = resolvedComponents(file);
    const QStringList folderParts = resolvedComponents(folder);
    if (fileParts.size() < folderParts.size())
        return false;
    for (qsizetype i = 0; i < folderParts.size(); ++i)
        if (fileParts[i] != folderParts[i])
            return false;
    return true;
}

} // namespace vesk
