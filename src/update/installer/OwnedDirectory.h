#pragma once

#include "update/installer/InstallError.h"

#include <QString>

#include <memory>

namespace vesk {

// A working folder of one installer call: "<parent>/ruvo-install.XXXXXX", made with
// mode 0700, and removed with everything in it when the last owner lets go, whatever
// the outcome of the call. Links inside are removed, never followed.
class OwnedDirectory {
public:
    static constexpr const char* kPrefix = "ruvo-install.";

    // The POSIX error of mkdtemp when the folder cannot be made.
    static InstallResult<std::shared_ptr<OwnedDirectory>> create(const QString& parent);

    ~OwnedDirectory();
    OwnedDirectory(const OwnedDirectory&) = delete;
    OwnedDirectory& operator=(const OwnedDirectory&) = delete;

    const QString& path() const { return m_path; }

private:
    explicit OwnedDirectory(QString path) : m_path(std::move(path)) {}
    QString m_path;
};

} // namespace vesk
