/*
 * Shows the library as a single row in a list view and turns the user's input into signals.
 * Selection comes from two sides: syncSelection applies the owner's current entry, and clicks or
 * keys arrive in selectionChanged. The m_syncing flag tells them apart, so that only the user's
 * choice asks for an entry to be opened. A reload of the model applies the stored id again. The
 * context menu works on its own copy of an entry, apart from the selection.
 */
#include "library/view/ThumbnailStripView.h"

#include "foundation/Localization.h"
#include "library/HistoryStore.h"
#include "library/ThumbnailCache.h"
#include "library/view/ThumbnailItemDelegate.h"
#include "platform/dbus/FileManagerReveal.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

namespace vesk {
namespace {

const QColor kStripBackground = QColor::fromRgbF(0.38f, 0.29f, 0.19f, 1.0f);
// Space between thumbnails; with the viewport margins it leaves 14 on the left and right
// and 12 above the first row.
constexpr int kSpacing = 8;
constexpr QMargins kViewportMargins(6, 4, 6, 4);

} // namespace

ThumbnailStripView::ThumbnailStripView(HistoryStore& store, ThumbnailCache& cache, QWidget* parent)
    : QListView(parent), m_model(store, cache), m_delegate(new ThumbnailItemDelegate(this)) {
    setViewMode(QListView::IconMode);
    // Icon mode by default lets the user drag items about; Static keeps them where the layout puts
    // them.
    setMovement(QListView::Static);
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    // The view may measure one item for all; this holds only while the delegate gives every index
    // the same size.
    setUniformItemSizes(true);
    setSpacing(kSpacing);
    setResizeMode(QListView::Adjust);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setDragEnabled(false);
    // The scroll bar's value then counts pixels, which wheelEvent relies on when it subtracts a
    // wheel delta from it.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A scroll bar would take a third of the strip's height; the wheel and the selection
    // scroll it instead.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setViewportMargins(kViewportMargins);
    setFixedHeight(kStripHeight);

    QPalette colours = palette();
    colours.setColor(QPalette::Base, kStripBackground);
    colours.setColor(QPalette::Window, kStripBackground);
    setPalette(colours);
    setAutoFillBackground(true);
    viewport()->setAutoFillBackground(true);

    setItemDelegate(m_delegate);
    // Gives the view its selection model, so the first syncSelection has to come after this.
    setModel(&m_model);
    connect(&m_model, &ThumbnailStripModel::reloaded, this, &ThumbnailStripView::syncSelection);
    syncSelection();
}

ThumbnailStripView::~ThumbnailStripView() = default;

// A revealer set from outside wins and is not owned, so it must outlive its use here. Otherwise
// one is made on first need and kept as long as the view.
FileManagerReveal& ThumbnailStripView::reveal() {
    if (m_reveal)
        return *m_reveal;
    if (!m_ownReveal)
        m_ownReveal = std::make_unique<FileManagerReveal>();
    return *m_ownReveal;
}

QRect ThumbnailStripView::itemRect(int row) const {
    if (!m_model.entryAt(row))
        return {};
    return visualRect(m_model.index(row));
}

// The id is kept even when the list does not hold it, so a later reload that brings the entry in
// selects it.
void ThumbnailStripView::setCurrentEntryId(const std::optional<QString>& id) {
    m_currentEntryId = id;
    syncSelection();
}

void ThumbnailStripView::syncSelection() {
    // The selection model calls selectionChanged before the calls below return, and the flag makes
    // it ignore them. Leaving this function without clearing the flag would make the strip deaf to
    // the user's clicks.
    m_syncing = true;
    const std::optional<int> row = m_currentEntryId ? m_model.rowOf(*m_currentEntryId) : std::nullopt;
    if (row) {
        const QModelIndex at = m_model.index(*row);
        selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
        scrollTo(at, QAbstractItemView::PositionAtCenter);
    } else {
        selectionModel()->clearSelection();
        selectionModel()->clearCurrentIndex();
    }
    m_syncing = false;
}

void ThumbnailStripView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QListView::selectionChanged(selected, deselected);
    // A change that only deselects has nothing in `selected` and opens nothing.
    if (m_syncing || selected.indexes().isEmpty())
        return;
    openSelection(selected.indexes().constFirst());
}

// The timer keeps a copy of the entry, since the list may be reloaded before it fires and the
// model's pointer cannot be relied on by then. With the view as its context, the call is dropped
// if the view is destroyed first.
void ThumbnailStripView::openSelection(const QModelIndex& index) {
    const HistoryEntry* entry = m_model.entryAt(index.row());
    if (!entry)
        return;
    // The selection is still being changed here; the entry opens on a later turn.
    QTimer::singleShot(0, this, [this, entry = *entry] { emit openRequested(entry); });
}

void ThumbnailStripView::mousePressEvent(QMouseEvent* event) {
    // A right click only opens the menu; it selects nothing.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void ThumbnailStripView::mouseReleaseEvent(QMouseEvent* event) {
    // The base class never saw the press, so it must not see the release either.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void ThumbnailStripView::contextMenuEvent(QContextMenuEvent* event) {
    // Taken in every case, so that nothing behind the strip offers a menu of its own.
    event->accept();
    const QModelIndex at = indexAt(event->pos());
    const HistoryEntry* entry = at.isValid() ? m_model.entryAt(at.row()) : nullptr;
    if (!entry)
        return;
    // A copy, because popup returns at once and the actions run later, when the list may have been
    // reloaded.
    m_rightClickedEntry = *entry;
    // Closing deletes the old menu through WA_DeleteOnClose, and the QPointer then clears itself.
    if (m_menu)
        m_menu->close();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* saveAs = menu->addAction(localized("Save As..."), this, &ThumbnailStripView::_ctxSaveAs);
    // Decided once, as the menu opens; with no function set the action stays hidden.
    saveAs->setVisible(m_saveAsOffered && m_saveAsOffered(*entry));
    menu->addAction(localized("Show in Folder"), this, &ThumbnailStripView::_ctxReveal);
    menu->addSeparator();
    menu->addAction(localized("Delete"), this, &ThumbnailStripView::_ctxDelete);
    m_menu = menu;
    menu->popup(event->globalPos());
}

void ThumbnailStripView::wheelEvent(QWheelEvent* event) {
    // The strip scrolls only sideways: an ordinary wheel moves it along the row.
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() : event->pixelDelta();
    // A sideways delta wins over a vertical one. A notch down with a delta of -120 raises the
    // value by 120 and moves towards the end of the row; the hidden scroll bar still holds the
    // position and clamps it at both ends.
    const int along = delta.x() != 0 ? delta.x() : delta.y();
    QScrollBar* bar = horizontalScrollBar();
    bar->setValue(bar->value() - along);
    event->accept();
}

// The menu handlers read the stored entry, not the selection, which a right click leaves alone. It
// stays set after the menu closes, until a right click on another thumbnail replaces it.
void ThumbnailStripView::_ctxSaveAs() {
    if (m_rightClickedEntry)
        emit saveAsRequested(*m_rightClickedEntry);
}

void ThumbnailStripView::_ctxReveal() {
    if (m_rightClickedEntry)
        reveal().showItem(m_model.revealPath(*m_rightClickedEntry));
}

void ThumbnailStripView::_ctxDelete() {
    if (m_rightClickedEntry)
        emit deleteRequested(*m_rightClickedEntry);
}

} // namespace vesk

#include "moc_ThumbnailStripView.cpp"
