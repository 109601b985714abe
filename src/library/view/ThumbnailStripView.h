#pragma once

// ThumbnailStripView: the capture library as one row of thumbnails, newest first, along the
// bottom of the main window.
//
//   ThumbnailStripView(HistoryStore& store, ThumbnailCache& cache, QWidget* parent = nullptr);
//       Follows store.entriesChanged (the whole list, reloaded) and cache.thumbnailReady
//       (one thumbnail repainted). Fixed height kStripHeight; the window pins it to the
//       leading, trailing and bottom edges of its content.
//   void setCurrentEntryId(const std::optional<QString>& id);
//       The main window model's current entry: its thumbnail is selected and scrolled to
//       the centre, now and after every reload of the list; none, or an id not in the
//       list, selects nothing. Emits nothing.
//   void setSaveAsOffered(std::function<bool(const HistoryEntry&)> offered);
//       Shows "Save As..." in the context menu of the entries `offered` accepts (of none
//       without it).
//   void setFileManagerReveal(FileManagerReveal* reveal);
//       What "Show in Folder" uses; without one, a FileManagerReveal on the session bus.
//
//   signals (GUI thread):
//   void openRequested(const vesk::HistoryEntry& entry);
//       The user selected a thumbnail (click, or arrow keys in the strip), on a later turn
//       of the event loop. The receiver opens the entry as a user's choice and gives the
//       canvas the keyboard focus. Selecting from setCurrentEntryId never emits it.
//   void saveAsRequested(const vesk::HistoryEntry& entry);   context menu "Save As..."
//   void deleteRequested(const vesk::HistoryEntry& entry);   context menu "Delete"; no
//       confirmation is asked here.
//
// A right click on a thumbnail opens its menu ("Save As...", "Show in Folder", "Delete")
// without selecting it; between thumbnails it opens nothing. "Show in Folder" is handled
// here: the approved Save As copy when it is there, else the library file.

#include "library/HistoryEntry.h"
#include "library/ThumbnailStripModel.h"

#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>


namespace vesk {

class FileManagerReveal;
class HistoryStore;
class ThumbnailCache;
class ThumbnailItemDelegate;

class ThumbnailStripView : public QListView {
    Q_OBJECT

public:
    static constexpr int kStripHeight = 110;

    ThumbnailStripView(HistoryStore& store, ThumbnailCache& cache, QWidget* parent = nullptr);
    ~ThumbnailStripView() override;

    void setCurrentEntryId(const std::optional<QString>& id);
    const std::optional<QString>& currentEntryId() const { return m_currentEntryId; }
    void setSaveAsOffered(std::function<bool(const HistoryEntry&)> offered) { m_saveAsOffered = std::move(offered); }
    void setFileManagerReveal(FileManagerReveal* reveal) { m_reveal = reveal; }

    ThumbnailStripModel& stripModel() { return m_model; }
    // Where the thumbnail of `row` lies in the viewport (empty when the row is unknown).
    QRect itemRect(int row) const;
    // The context menu while it is open.
    QMenu* openMenu() const { return m_menu; }

signals:
    void openRequested(const vesk::HistoryEntry& entry);
    void saveAsRequested(const vesk::HistoryEntry& entry);
    void deleteRequested(const vesk::HistoryEntry& entry);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    void syncSelection();
    void openSelection(const QModelIndex& index);
    void _ctxSaveAs();
    void _ctxReveal();
    void _ctxDelete();
    FileManagerReveal& reveal();

    ThumbnailStripModel m_model;
    ThumbnailItemDelegate* m_delegate;
    std::optional<QString> m_currentEntryId;
    // The entry whose menu opened last; the menu's actions act on it.
    std::optional<HistoryEntry> m_rightClickedEntry;
    QPointer<QMenu> m_menu;
    std::function<bool(const HistoryEntry&)> m_saveAsOffered;
    bool m_syncing = false;
    FileManagerReveal* m_reveal = nullptr;
    std::unique_ptr<FileManagerReveal> m_ownReveal;
};

} // namespace vesk
