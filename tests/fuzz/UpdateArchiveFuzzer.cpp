// Feeds arbitrary bytes, as a ZIP archive, through the preflight and the extraction of the
// update installer at small limits. The signature check, which stands in front of both in
// a real installation, is left out so that the fuzzer reaches them. Whatever happens, the
// extraction folder may hold only files and folders within the limits, and nothing may
// appear beside it.

#include "FuzzSupport.h"
#include "update/installer/AppInstaller.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr qint64 kMaxBytes = 64 * 1024;
    constexpr qint64 kMaxEntries = 64;
    QTemporaryDir base;
    if (!base.isValid())
        return 0;
    const QString archive = base.filePath("a.zip");
    const QString folder = base.filePath("out");
    {
        QFile file(archive);
        if (!file.open(QIODevice::WriteOnly) || file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            return 0;
    }
    if (!QDir().mkdir(folder))
        return 0;

    const vesk::InstallLimits limits{kMaxBytes, kMaxEntries, 100};
    if (vesk::AppInstaller::checkArchiveSummary(archive, limits))
        (void)vesk::AppInstaller::extractArchive(archive, folder, kMaxBytes, kMaxEntries);

    if (QDir(base.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size() != 2)
        vesk::fuzz::failCheck("something was written beside the extraction folder");
    qint64 bytes = 0;
    qint64 entries = 0;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            continue;
        if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
            vesk::fuzz::failCheck("the extraction made something other than a file or a folder", path);
        ++entries;
        bytes += S_ISREG(info.st_mode) ? info.st_size : 0;
    }
    if (bytes > kMaxBytes)
        vesk::fuzz::failCheck("the extraction wrote past its byte limit");
    if (entries > kMaxEntries)
        vesk::fuzz::failCheck("the extraction made more items than its entry limit");
    return 0;
}
