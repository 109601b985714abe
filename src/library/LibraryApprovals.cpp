/*
 * Passes the library's approval questions to ExportTargetAuthorizations, which is built afresh
 * over the given Defaults for each call that needs the stored value. One isAuthorized goes through
 * Defaults, the other checks a map from load and suits loops over many entries. Removal is a load,
 * erase and save of the whole map.
 */
#include "library/LibraryApprovals.h"

#include "export/ExportTargetAuthorizations.h"
#include "foundation/AppLogger.h"

namespace vesk::LibraryApprovals {

Map load(Defaults& defaults) { return ExportTargetAuthorizations(defaults).load().records; }

bool isAuthorized(Defaults& defaults, const QString& entryID, const QString& source, const QString& target) {
    return ExportTargetAuthorizations(defaults).isAuthorized(entryID, source, target);
}

bool isAuthorized(const Map& approvals, const QString& entryID, const QString& source, const QString& target) {
    return ExportTargetAuthorizations::isAuthorized(approvals, entryID, source, target);
}

void remove(Defaults& defaults, const QSet<QString>& ids) {
    ExportTargetAuthorizations approvals(defaults);
    ExportTargetAuthorizations::Loaded loaded = approvals.load();
    if (!loaded.complete) {
        AppLogger::log(QStringLiteral("[History] Export authorizations could not be read whole; leaving them unchanged"),
                       LogLevel::warning);
        return;
    }
    for (const QString& id : ids)
        loaded.records.erase(id);
    // Saved once, after the whole set of ids has been erased.
    approvals.save(loaded.records);
}

} // namespace vesk::LibraryApprovals
