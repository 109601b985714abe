#pragma once

#include <QtGlobal>

namespace vesk {

// What a ZIP archive announces about itself before anything is extracted: its number of
// entries, the sum of the sizes its directory announces, and its size on disk (which
// bounds the compressed sizes of its entries from above).
struct ZipSummary {
    qint64 fileCount = 0;
    qint64 uncompressedBytes = 0;
    qint64 compressedBytes = 0;
};

} // namespace vesk
