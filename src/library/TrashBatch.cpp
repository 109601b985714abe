/*
 * Moves files to the Trash and remembers where each one landed, so that rollback() can restore
 * them in reverse order.
 */
#include "library/TrashBatch.h"

#include <QFileInfo>

namespace vesk {

std::expected<void, Trash::Failure> TrashBatch::move(const QString& path) {
    auto inTrash = Trash::moveToTrash(path);
    if (!inTrash)
        return std::unexpected(inTrash.error());
    // Recorded only after a successful move, so rollback() skips files that never left their
    // place.
    m_moved.emplace_back(path, *inTrash);
    return {};
}

QStringList TrashBatch::rollback() {
    QStringList stranded;
    for (auto it = m_moved.rbegin(); it != m_moved.rend(); ++it) {
        if (!Trash::restore(it->second, it->first))
            stranded << QFileInfo(it->first).fileName();
    }
    m_moved.clear();
    return stranded;
}

} // namespace vesk
