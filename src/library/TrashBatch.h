#pragma once

#include "platform/Trash.h"

#include <QString>
#include <QStringList>

#include <expected>
#include <utility>
#include <vector>

namespace vesk {

// The files one deletion moves to the Trash, so that a deletion that fails part-way can
// put back what it already moved and leave the capture whole. Any thread.
class TrashBatch {
public:
    std::expected<void, Trash::Failure> move(const QString& path);
    // Puts every moved item back, last first; answers the names it could not put back
    // (something else has taken their place meanwhile), which stay in the Trash.
    QStringList rollback();

private:
    std::vector<std::pair<QString, QString>> m_moved; // original path, path in the Trash
};

} // namespace vesk
