// Feeds arbitrary bytes to the reader of the approved export targets, the value another
// program (or a damaged settings file) can put under "vesk.approvedExportTargets". Whatever
// it reads must respect the limits, and must write and read back to the same map: an
// approval that loaded once must survive the next save.

#include "FuzzSupport.h"
#include "export/ExportTargetAuthorizations.h"
#include "foundation/AppLogger.h"

#include <QCoreApplication>

#include <cstdint>

using vesk::ExportTargetAuthorizations;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Dropped records are logged as warnings; keep them out of the system log and let
    // the ring take them now rather than piling up unprocessed.
    static const bool quiet = [] {
        vesk::AppLogger::shared().setSystemLogWriter([](vesk::SystemLogType, const QString&) {});
        return true;
    }();
    (void)quiet;

    const QByteArrayView input(data, qsizetype(size));
    const auto loaded = ExportTargetAuthorizations::decode(input);
    QCoreApplication::processEvents();
    if (loaded.records.size() > ExportTargetAuthorizations::kMaxRecords)
        vesk::fuzz::failCheck("more records than the limit were read");
    if (input.size() > ExportTargetAuthorizations::kMaxStoredBytes && !loaded.records.empty())
        vesk::fuzz::failCheck("a value over the size limit was read");

    const auto text = ExportTargetAuthorizations::encode(loaded.records);
    if (!text)
        vesk::fuzz::failCheck("a read map could not be written:", text.error().description);
    // Escaping can make the text longer than what was read; save refuses such a map.
    if (text->size() > ExportTargetAuthorizations::kMaxStoredBytes)
        return 0;
    const auto again = ExportTargetAuthorizations::decode(*text);
    if (!again.complete || again.records != loaded.records)
        vesk::fuzz::failCheck("a written map reads back differently");
    return 0;
}
