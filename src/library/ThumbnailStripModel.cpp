/*
 * Copies the store's entries into a flat list model and answers each role from that copy, from the
 * thumbnail cache or from facts worked out on demand. reload() replaces the entries, the id-to-row
 * map and the facts together, so the same row number is valid in all three. When the cache reports
 * a picture, its id is mapped back to a row and only that row's decoration is announced as
 * changed, which leads a view to ask data() again.
 */
#include "library/ThumbnailStripModel.h"

#include "library/HistoryStore.h"
#include "library/ThumbnailCache.h"

#include <QFileInfo>
#include <QKeySequence>
#include <QTextBoundaryFinder>

#include <cmath>
#include <limits>

namespace vesk {

ThumbnailStripModel::ThumbnailStripModel(HistoryStore& store, ThumbnailCache& cache, QObject* parent)
    : QAbstractListModel(parent), m_store(store), m_cache(cache) {
    connect(&m_store, &HistoryStore::entriesChanged, this, &ThumbnailStripModel::reload);
    connect(&m_cache, &ThumbnailCache::thumbnailReady, this, [this](const QString& id) {
        // The entry may have left the list by the time its picture is ready; then there is no row
        // to announce.
        if (const auto row = rowOf(id)) {
            const QModelIndex at = index(*row);
            emit dataChanged(at, at, {Qt::DecorationRole});
        }
    });
    // The signals only report later changes, so the first list is fetched here.
    reload();
}

void ThumbnailStripModel::reload() {
    beginResetModel();
    m_entries = m_store.entries();
    m_rows.clear();
    for (int row = 0; row < int(m_entries.size()); ++row)
        m_rows.insert(m_entries[std::size_t(row)].id, row);
    // Emptying the facts makes the approvals and the disk be consulted again for every row shown
    // after the reload.
    m_facts.assign(m_entries.size(), std::nullopt);
    endResetModel();
    // Sent after the reset has ended, so listeners already see the new rows.
    emit reloaded();
}

int ThumbnailStripModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : int(m_entries.size());
}

const HistoryEntry* ThumbnailStripModel::entryAt(int row) const {
    if (row < 0 || row >= int(m_entries.size()))
        return nullptr;
    return &m_entries[std::size_t(row)];
}

std::optional<int> ThumbnailStripModel::rowOf(const QString& id) const {
    const auto found = m_rows.constFind(id);
    if (found == m_rows.cend())
        return std::nullopt;
    return *found;
}

QString ThumbnailStripModel::revealPath(const HistoryEntry& entry) const {
    if (const auto target = m_store.approvedSaveTargetURL(entry); target && m_store.hasApprovedSaveTargetFile(entry))
        return *target;
    return m_store.libraryFileURL(entry);
}

// Fills the row's slot on first use and answers from it afterwards. The row must be in range,
// which data() checks through entryAt(). The reference lasts only until the next reload.
const ThumbnailStripModel::RowFacts& ThumbnailStripModel::factsOf(int row) const {
    std::optional<RowFacts>& facts = m_facts[std::size_t(row)];
    if (!facts) {
        const HistoryEntry& entry = m_entries[std::size_t(row)];
        RowFacts made;
        const auto target = m_store.approvedSaveTargetURL(entry);
        const bool present = target && m_store.hasApprovedSaveTargetFile(entry);
        if (!target)
            made.tooltip = m_store.libraryFileURL(entry);
        else
            made.tooltip = present ? *target : QStringLiteral("X ") + *target;
        if (present)
            made.saveTargetLabel = saveTargetBadgeLabel(*target);
        facts = std::move(made);
    }
    return *facts;
}

QVariant ThumbnailStripModel::data(const QModelIndex& index, int role) const {
    const HistoryEntry* entry = index.isValid() ? entryAt(index.row()) : nullptr;
    if (!entry)
        return {};
    switch (role) {
    case Qt::DecorationRole: {
        const QImage picture = m_cache.thumbnail(*entry);
        return picture.isNull() ? QVariant() : QVariant(picture);
    }
    case Qt::ToolTipRole:
        return factsOf(index.row()).tooltip;
    case EntryIdRole:
        return entry->id;
    case ShortcutRole:
        if (const auto text = shortcutText(index.row()))
            return *text;
        return {};
    case VideoRole:
        return entry->isVideo();
    case DurationRole:
        if (!entry->isVideo())
            return {};
        if (const auto text = durationText(entry->durationSec))
            return *text;
        return {};
    case SaveTargetLabelRole:
        if (const auto& label = factsOf(index.row()).saveTargetLabel)
            return *label;
        return {};
    default:
        return {};
    }
}

std::optional<QString> ThumbnailStripModel::durationText(std::optional<double> seconds) {
    // 2^63 is the first double a 64-bit count cannot hold.
    constexpr double kLimit = 9223372036854775808.0;
    // The range is checked before the cast because converting a double that does not fit in a
    // qint64 is undefined.
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0 || *seconds >= kLimit)
        return std::nullopt;
    const auto whole = static_cast<qint64>(std::trunc(*seconds));
    // 125.9 seconds are cut to 125, giving " 2:05 "; 3600 give " 60:00 ".
    return QStringLiteral(" %1:%2 ").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString ThumbnailStripModel::saveTargetBadgeLabel(const QString& filePath) {
    // "/home/a/Pictures/x.png" gives "Pictures". A file directly in the root has the folder "/",
    // whose file name is empty.
    const QString folder = QFileInfo(QFileInfo(filePath).path()).fileName();
    if (folder.isEmpty())
        return QStringLiteral("/");
    // Counting graphemes rather than UTF-16 units keeps the cut from splitting an accented letter
    // or an emoji.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, folder);
    QList<qsizetype> ends;
    while (graphemes.toNextBoundary() != -1)
        ends.append(graphemes.position());
    if (ends.size() <= 8)
        return folder;
    // ends[6] is where the seventh grapheme ends, so the 11 letters of "Screenshots" become
    // "Screens…", while an eight-letter name stays whole.
    return folder.left(ends[6]) + QChar(0x2026);
}

std::optional<QString> ThumbnailStripModel::shortcutText(int row) {
    if (row < 0 || row > 8)
        return std::nullopt;
    // Key_1 to Key_9 are consecutive, so row 0 gives the key 1 and row 8 the key 9.
    return QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + row)).toString(QKeySequence::NativeText);
}

} // namespace vesk

#include "moc_ThumbnailStripModel.cpp"
