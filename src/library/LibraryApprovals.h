#pragma once

#include "export/ExportTargetAuthorizations.h"

#include <QSet>
#include <QString>

namespace vesk {

class Defaults;

// The library's side of the export approvals: whether an entry's save target is still
// the file the user approved, and dropping the approvals of entries that leave.
namespace LibraryApprovals {

using Map = ExportTargetAuthorizations::Map;

// The stored approvals as far as they can be read, for checking many entries at once.
Map load(Defaults& defaults);

bool isAuthorized(Defaults& defaults, const QString& entryID, const QString& source, const QString& target);
bool isAuthorized(const Map& approvals, const QString& entryID, const QString& source, const QString& target);

// Removes the approvals of `ids` and stores the map again. When the stored map could not
// be read whole (too large, a record that does not decode, too many records), nothing is
// stored: saving what was read would wipe every other entry's approval. A warning is
// logged instead and the stored value stays as it is.
void remove(Defaults& defaults, const QSet<QString>& ids);

} // namespace LibraryApprovals

} // namespace vesk
