/*
 * Makes a uniquely named folder and removes its whole tree on destruction; a failed removal is
 * only logged, as a destructor has no caller to report to.
 */
#include "update/installer/OwnedDirectory.h"

#include "foundation/AppLogger.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace vesk {

InstallResult<std::shared_ptr<OwnedDirectory>> OwnedDirectory::create(const QString& parent) {
    // mkdtemp replaces the six X characters in place, so afterwards this buffer holds the real
    // path.
    QByteArray pattern = QFile::encodeName(parent) + '/' + kPrefix + "XXXXXX";
    // mkdtemp makes the folder 0700, so nobody else can plant files in it meanwhile.
    if (!::mkdtemp(pattern.data()))
        return installFailure(InstallError::platform(posixError(errno != 0 ? errno : EIO)));
    // make_shared cannot reach the private constructor.
    return std::shared_ptr<OwnedDirectory>(new OwnedDirectory(QFile::decodeName(pattern)));
}

OwnedDirectory::~OwnedDirectory() {
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(m_path).toStdString()), error);
    if (error)
        AppLogger::log(QStringLiteral("[AppInstaller] Temporary directory cleanup failed [system details unavailable]"),
                       LogLevel::warning);
}

} // namespace vesk
