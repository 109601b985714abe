#pragma once

#include "library/HistoryEntry.h"

#include <QAbstractListModel>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace vesk {

class HistoryStore;
class ThumbnailCache;

// The library as the thumbnail strip lists it: one row per entry of the store, newest
// first, taken whole at every publication of the list. Each row answers the entry's
// picture from the thumbnail cache (Qt::DecorationRole), its tooltip and the marks the
// strip draws over it. A picture the cache rebuilt changes only its row.
// GUI thread only.
class ThumbnailStripModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        // QString: the entry's id.
        EntryIdRole = Qt::UserRole + 1,
        // QString: "Ctrl+1" … "Ctrl+9" for the first nine rows (the main window's keys), else none.
        ShortcutRole,
        // bool: the entry is a recording (play symbol).
        VideoRole,
        // QString: the recording's length, " m:ss "; none without a finite length.
        DurationRole,
        // QString: the folder of the Save As copy, shortened; none unless that copy is an
        // approved regular file.
        SaveTargetLabelRole,
    };

    ThumbnailStripModel(HistoryStore& store, ThumbnailCache& cache, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const std::vector<HistoryEntry>& entries() const { return m_entries; }
    const HistoryEntry* entryAt(int row) const;
    std::optional<int> rowOf(const QString& id) const;
    // The file "Show in Folder" selects: the approved Save As copy when it is there, else
    // the library file.
    QString revealPath(const HistoryEntry& entry) const;

    // " %d:%02d " of the whole seconds (minutes not limited); none for no length, a
    // negative one or one that is not a finite number of seconds a 64-bit count can hold.
    static std::optional<QString> durationText(std::optional<double> seconds);
    // The last component of the file's folder: "/" for the root, the first 7 characters
    // and "…" when it has more than 8.
    static QString saveTargetBadgeLabel(const QString& filePath);
    // The key text of the main window's shortcut for `row`, in the desktop's notation.
    static std::optional<QString> shortcutText(int row);

signals:
    // After every reload of the list.
    void reloaded();

private:
    struct RowFacts {
        QString tooltip;
        std::optional<QString> saveTargetLabel;
    };
    void reload();
    const RowFacts& factsOf(int row) const;

    HistoryStore& m_store;
    ThumbnailCache& m_cache;
    std::vector<HistoryEntry> m_entries;
    QHash<QString, int> m_rows;
    // Worked out when a row is first shown after a reload (a Save As copy costs a look at
    // the disk and at the approvals).
    mutable std::vector<std::optional<RowFacts>> m_facts;
};

} // namespace vesk
