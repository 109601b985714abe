#include "library/VideoStore.h"

#include "foundation/Cfg.h"
#include "foundation/FileRules.h"
#include "library/FileNameTemplate.h"
#include "library/LibraryErrors.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace vesk {

VideoStore& VideoStore::shared() {
    static VideoStore store(Cfg::shared());
    return store;
}

VideoStore::VideoStore(const Cfg& cfg, std::chrono::milliseconds timeLimit) : m_cfg(cfg), m_timeLimit(timeLimit) {}

Result<QString> VideoStore::makeRecordingURL(const QDateTime& date, const std::optional<QString>& directory) const {
    QString folder = directory.value_or(m_cfg.saveDirectory());
    std::error_code created;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()), created);
    if (created)
        return fail(LibraryErrors::writeError(created.value()));

    const QString name = formatFileNameTemplate(m_cfg.filenameTemplate(), date);
    if (!isSafeFileName(name))
        return fail(LibraryErrors::writeInvalidFileName());

    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    for (qint64 n = 0;; ++n) {
        const QString candidate =
            folder + (n == 0 ? name + QStringLiteral(".mp4") : QStringLiteral("%1-%2.mp4").arg(name).arg(n));
        // Exclusive creation claims the name: a file, folder or link (even one that
        // leads nowhere) already there makes it fail with EEXIST.
        const int fd = ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST)
            return fail(LibraryErrors::writeError(errno));
    }
}

} // namespace vesk
