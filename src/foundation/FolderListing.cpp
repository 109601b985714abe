#include "foundation/FolderListing.h"

#include <QFile>

#include <dirent.h>

namespace vesk {

std::optional<FolderListing> FolderListing::read(const QString& folder) {
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return std::nullopt;
    FolderListing listing;
    while (const dirent* item = ::readdir(dir)) {
        // Some file systems do not say; those names are looked at when asked about.
        const Kind kind = item->d_type == DT_LNK ? Kind::link : item->d_type == DT_UNKNOWN ? Kind::unknown : Kind::other;
        listing.m_kinds.insert(QFile::decodeName(item->d_name), kind);
    }
    ::closedir(dir);
    return listing;
}

} // namespace vesk
