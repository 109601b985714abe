#pragma once

#include "update/installer/OwnedDirectory.h"

#include <QString>

#include <memory>

namespace vesk {

// A downloaded archive: "archive.zip" inside a working folder of its own, which goes away
// with the last owner. Keep it until the installation has finished.
class DownloadedArchive {
public:
    static constexpr const char* kFileName = "archive.zip";

    explicit DownloadedArchive(std::shared_ptr<OwnedDirectory> directory)
        : m_directory(std::move(directory)), m_filePath(m_directory->path() + u'/' + QString::fromLatin1(kFileName)) {}

    const QString& filePath() const { return m_filePath; }
    const OwnedDirectory& directory() const { return *m_directory; }

private:
    std::shared_ptr<OwnedDirectory> m_directory;
    QString m_filePath;
};

} // namespace vesk
