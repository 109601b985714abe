/*
 * Shows the stamp library as a search field, a strip of category chips and a grid of tiles. The
 * search text lives in the shared tool options and the category goes through the model, which
 * filters the stamps; the panel then rebuilds its tiles from the result. Chips are made once and
 * only shown, hidden or marked, while tiles are thrown away and made again with each grid build. A
 * click on a tile only moves the selection mark. Pictures of custom stamps come from a cache
 * shared by all panels, so frequent rebuilding stays cheap.
 */
#include "inspector/panels/StampLibraryPanel.h"

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "foundation/Localization.h"
#include "inspector/StampFilePicker.h"
#include "inspector/ToolOptionsState.h"
#include "inspector/view/InspectorAccent.h"
#include "layers/StampImageCache.h"
#include "layers/SymbolCatalog.h"
#include "ui/ControlSize.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace vesk {

namespace {

constexpr int kTileFrame = 36;
constexpr int kGridColumns = 4;
constexpr int kGridColumnWidth = 40;

QColor stampSecondaryColor(const QWidget& widget) { return widget.palette().color(QPalette::PlaceholderText); }

// A symbol rendered for the widget's screen, so it stays sharp at any scale.
QImage renderStampSymbol(const QWidget& widget, const QString& name, int size, const QColor& color) {
    const qreal dpr = widget.devicePixelRatioF();
    QImage image = SymbolCatalog::render(name, QSize(size, size) * dpr, color);
    image.setDevicePixelRatio(dpr);
    return image;
}

// The scaled pictures of custom stamps, keyed by path and the file's state: a replaced
// or damaged file changes its state and is read again, an unchanged one is never read,
// so building the grid after a keystroke reads no file the user already sees.
struct ScaledPicture {
    // Device and inode reveal a file swapped for another under the same name, size and time an
    // edit in place. The ratio is kept as well, because a picture scaled for one screen would be
    // the wrong size on another.
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedNs = 0;
    qreal dpr = 1;
    QPixmap pixmap;
};
// Lives as long as the program and not the panel, so a panel built anew finds the pictures of the
// one before.
std::unordered_map<QString, ScaledPicture>& scaledPictures() {
    static std::unordered_map<QString, ScaledPicture> pictures;
    return pictures;
}
// A bound on memory: customPicture() empties the whole cache when it is reached, and the pictures
// still wanted are made again on demand.
constexpr std::size_t kMaxScaledPictures = 2048;

// Opens the Remove menu on a right click (or the context-menu key) of a custom tile.
class ContextMenuFilter final : public QObject {
public:
    ContextMenuFilter(std::function<void(QPoint)> show, QObject* parent) : QObject(parent), m_show(std::move(show)) {}

protected:
    // Returning true ends the event here, so neither the tile nor its parents handle the same
    // right click again. Other events pass through untouched. The cast is valid only because the
    // type was checked first.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::ContextMenu)
            return false;
        m_show(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }

private:
    std::function<void(QPoint)> m_show;
};

// Drops the picker's answer when the panel has gone meanwhile (a tool switch while the
// dialog was open), and lets the panel show what the import chose.
class GuardedPicker final : public StampFilePicker {
public:
    GuardedPicker(StampFilePicker& inner, QPointer<StampLibraryPanel> panel, std::function<void()> after)
        : m_inner(inner), m_panel(std::move(panel)), m_after(std::move(after)) {}
    void pickPng(const QString& prompt, std::function<void(std::optional<QString>)> completion) override {
        // The lambda copies the members instead of capturing this: the GuardedPicker is a local of
        // importStamp() and is gone by the time a dialog that does not block answers.
        m_inner.pickPng(prompt, [panel = m_panel, after = m_after, completion = std::move(completion)](
                                    std::optional<QString> path) {
            // The completion comes from the model, which is a member of the panel, so it must not
            // run once the panel has been destroyed.
            if (!panel)
                return;
            completion(std::move(path));
            // Checked again, because the completion itself may have led to the panel's
            // destruction.
            if (panel)
                after();
        });
    }

private:
    StampFilePicker& m_inner;
    QPointer<StampLibraryPanel> m_panel;
    std::function<void()> m_after;
};

} // namespace

// ----- Chip ----------------------------------------------------------------------------

StampCategoryChip::StampCategoryChip(std::optional<QString> key, const QString& title, QWidget* parent)
    : HoverPlainStyle(title, parent), m_key(std::move(key)) {
    setFont(captionFont(font()));
    setFocusPolicy(Qt::TabFocus);
    // Fixed in both directions, so the row layout neither stretches nor squeezes a chip and the
    // strip scrolls instead.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StampCategoryChip::setSelected(bool selected) {
    // rebuildChips() calls this for every chip, so an unchanged state returns early and costs no
    // repaint.
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

// Leaves 8 px on each side of the title plus 2 for the ring, and 3 above and below. A title 30
// wide and 14 high gives 48 × 20, for which the corner radius of 10 makes round ends.
QSize StampCategoryChip::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 2 * 8 + 2, metrics.height() + 2 * 3};
}

void StampCategoryChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(labelOpacity(isDown(), isHovered()));
    const QColor accent = inspectorAccentColor();
    const QColor secondary = stampSecondaryColor(*this);
    // The chips are built again with every switch to the stamp tool; laying out their
    // titles is most of their cost, so their faces are kept.
    const QString look = QStringLiteral("stamp chip %1 %2 %3 %4")
                             .arg(text(), font().key())
                             .arg(m_selected)
                             .arg(quint64(secondary.rgba64()), 0, 16);
    // Title, font, selection and the secondary colour are all part of the key, so changing one of
    // them asks for a different face. Hover and press act through the opacity set above and need
    // none.
    p.drawImage(QPointF(0, 0), keptFace(look, *this, [&](QPainter& face, QSizeF size) {
                    face.setRenderHint(QPainter::Antialiasing);
                    // The fill, ring and title lie inside the chip; an antialiased clip to the
                    // capsule would cost a mask and only shave the outer half of the 1 px ring.
                    QPainterPath shape;
                    shape.addRoundedRect(QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
                    if (m_selected) {
                        QColor fill = accent;
                        fill.setAlphaF(0.25f);
                        face.fillPath(shape, fill);
                    }
                    QColor ring = m_selected ? accent : secondary;
                    if (!m_selected)
                        ring.setAlphaF(0.4f);
                    face.setPen(QPen(ring, 1));
                    face.drawPath(shape);
                    face.setFont(font());
                    face.setPen(m_selected ? accent : secondary);
                    face.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter, text());
                }));
    // The focus outline is drawn on the widget, outside the kept face, so moving the focus along
    // the chips reuses their faces.
    if (hasFocus()) {
        p.setPen(QPen(accent, 1, Qt::DotLine));
        p.drawRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), 8, 8);
    }
}

// ----- Tile ----------------------------------------------------------------------------

StampTile::StampTile(const QString& symbol, const QString& label, QWidget* parent)
    : HoverPlainStyle(QString(), parent), m_symbol(symbol) {
    // This constructor leaves m_custom empty, and that is what marks the tile as built-in for
    // painting and for the panel's lookups.
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
    setToolTip(label);
    setAccessibleName(label);
}

// The picture may be null when the file is missing or cannot be read; the tile is still made, so
// that the stamp can be selected or removed, and paints a placeholder symbol.
StampTile::StampTile(const CustomStampMgr::CustomStamp& stamp, QPixmap picture, QWidget* parent)
    : HoverPlainStyle(QString(), parent), m_custom(stamp), m_picture(std::move(picture)) {
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
    setToolTip(stamp.label);
    setAccessibleName(stamp.label);
}

void StampTile::setSelected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void StampTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(labelOpacity(isDown(), isHovered()));
    const QColor accent = inspectorAccentColor();
    // The picture area is a 36 px square centred in the widget, whatever the widget's own size;
    // symbols, pictures and the selection ring are all placed from it.
    const QRectF frame((width() - kTileFrame) / 2.0, (height() - kTileFrame) / 2.0, kTileFrame, kTileFrame);
    const auto drawCentred = [&](const QImage& image) {
        const QSizeF size = image.deviceIndependentSize();
        p.drawImage(QPointF(frame.center().x() - size.width() / 2, frame.center().y() - size.height() / 2), image);
    };
    if (!m_custom) {
        // Forty of these are built with every switch to the stamp tool; their faces are kept.
        const QColor ink = m_selected ? accent : stampSecondaryColor(*this);
        // The selection needs no entry of its own in the key: it acts only through the ink colour,
        // which is there.
        const QString look = QStringLiteral("stamp %1 %2").arg(m_symbol).arg(quint64(ink.rgba64()), 0, 16);
        p.drawImage(QPointF(0, 0), keptFace(look, *this, [&](QPainter& face, QSizeF) {
                        face.setRenderHint(QPainter::SmoothPixmapTransform);
                        const QImage symbol = renderStampSymbol(*this, m_symbol, 20, ink);
                        const QSizeF size = symbol.deviceIndependentSize();
                        face.drawImage(QPointF(frame.center().x() - size.width() / 2,
                                               frame.center().y() - size.height() / 2),
                                       symbol);
                    }));
    } else {
        if (m_picture.isNull()) {
            drawCentred(renderStampSymbol(*this, QStringLiteral("questionmark.square.dashed"), 20, stampSecondaryColor(*this)));
        } else {
            const QSizeF size = m_picture.deviceIndependentSize();
            p.drawPixmap(QPointF(frame.center().x() - size.width() / 2, frame.center().y() - size.height() / 2),
                         m_picture);
        }
        // A custom picture keeps its own colours, so its selection shows as an accent ring, where
        // a built-in symbol is drawn in the accent colour itself.
        if (m_selected) {
            p.setPen(QPen(accent, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(frame.adjusted(1, 1, -1, -1), 4, 4);
        }
    }
    if (hasFocus()) {
        // Undoes the hover and press opacity, so the focus outline stays at full strength.
        p.setOpacity(1);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(accent, 1, Qt::DotLine));
        p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 0.5, -1.5, -0.5), 4, 4);
    }
}

// ----- Panel ---------------------------------------------------------------------------

StampLibraryPanel::StampLibraryPanel(EditorVM& vm, ToolOptionsState& state, CustomStampMgr& store,
                                     std::shared_ptr<StampFilePicker> picker, Alert alert, QWidget* parent)
    : QWidget(parent), m_vm(vm), m_state(state), m_model(vm, state, store), m_picker(std::move(picker)),
      m_alert(std::move(alert)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(6);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("stampSearch"));
    m_search->setPlaceholderText(localized("Search stamps…"));
    m_search->setFont(controlFont(font(), ControlSize::small));
    m_search->setClearButtonEnabled(false);
    // Set before textChanged is connected: the signal would otherwise reach for a grid that does
    // not exist yet. This restores the search kept from an earlier panel.
    m_search->setText(state.stampSearch);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Skips the rebuild when the stored search already matches. Typing rebuilds only the grid;
        // the chips stay as they are.
        if (text == m_state.stampSearch)
            return;
        m_state.stampSearch = text;
        rebuildGrid();
    });
    searchRow->addWidget(m_search, 1);
    auto* import = new QPushButton(localized("Import"), this);
    import->setObjectName(QStringLiteral("stampImport"));
    import->setFont(controlFont(font(), ControlSize::small));
    import->setToolTip(localized("Import a custom PNG stamp"));
    import->setFocusPolicy(Qt::TabFocus);
    {
        const qreal dpr = devicePixelRatioF();
        QImage icon = SymbolCatalog::render(QStringLiteral("square.and.arrow.down"), QSize(11, 11) * dpr,
                                            palette().color(QPalette::ButtonText));
        icon.setDevicePixelRatio(dpr);
        import->setIcon(QIcon(QPixmap::fromImage(icon)));
        import->setIconSize(QSize(11, 11));
    }
    connect(import, &QAbstractButton::clicked, this, &StampLibraryPanel::importStamp);
    m_import = import;
    searchRow->addWidget(import);
    column->addLayout(searchRow);

    m_chipStrip = new QScrollArea(this);
    m_chipStrip->setFrameShape(QFrame::NoFrame);
    m_chipStrip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipStrip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The host keeps the width its chips need instead of being fitted to the viewport, which
    // leaves something to scroll when they do not fit.
    m_chipStrip->setWidgetResizable(false);
    m_chipStrip->viewport()->setAutoFillBackground(false);
    m_chipHost = new QWidget;
    m_chipHost->setAutoFillBackground(false);
    m_chipRow = new QHBoxLayout(m_chipHost);
    m_chipRow->setContentsMargins(0, 0, 0, 0);
    m_chipRow->setSpacing(4);
    // Ties the host's size to the layout's size hint, so it grows and shrinks when a chip is shown
    // or hidden.
    m_chipRow->setSizeConstraint(QLayout::SetFixedSize);
    m_chipStrip->setWidget(m_chipHost);
    column->addWidget(m_chipStrip);

    m_gridHost = new QWidget(this);
    m_grid = new QGridLayout(m_gridHost);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(8);
    m_grid->setVerticalSpacing(8);
    for (int c = 0; c < kGridColumns; ++c)
        m_grid->setColumnMinimumWidth(c, kGridColumnWidth);
    column->addWidget(m_gridHost, 0, Qt::AlignHCenter);

    m_empty = new QLabel(localized("No matching stamps."), this);
    m_empty->setFont(captionFont(font()));
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    m_empty->setContentsMargins(0, 6, 0, 6);
    column->addWidget(m_empty);

    // An import or a removal can change the chips as well as the tiles, hence the full rebuild.
    connect(&store, &CustomStampMgr::customStampsChanged, this, &StampLibraryPanel::rebuild);
    // Has to follow the creation of the strip, the grid and the empty notice, as it fills or
    // toggles all of them.
    rebuild();
}

StampLibraryPanel::~StampLibraryPanel() = default;

// Tests isHidden() and not isVisible(): the latter is false for every chip until the panel itself
// is on screen.
std::vector<StampCategoryChip*> StampLibraryPanel::chips() const {
    std::vector<StampCategoryChip*> shown;
    for (StampCategoryChip* c : m_chips)
        if (!c->isHidden())
            shown.push_back(c);
    return shown;
}

// An empty key finds the "All" chip. A chip that exists but is hidden counts as absent and gives
// nullptr.
StampCategoryChip* StampLibraryPanel::chip(const std::optional<QString>& key) const {
    for (StampCategoryChip* c : m_chips)
        if (c->key() == key && !c->isHidden())
            return c;
    return nullptr;
}

StampTile* StampLibraryPanel::builtInTile(const QString& symbol) const {
    for (StampTile* tile : m_tiles)
        if (!tile->isCustom() && tile->symbol() == symbol)
            return tile;
    return nullptr;
}

// The pointer is good only until the next grid build, which replaces all tiles.
StampTile* StampLibraryPanel::customTile(const QString& id) const {
    for (StampTile* tile : m_tiles)
        if (tile->isCustom() && tile->customStamp()->id == id)
            return tile;
    return nullptr;
}

void StampLibraryPanel::rebuild() {
    rebuildChips();
    rebuildGrid();
}

void StampLibraryPanel::rebuildChips() {
    // The chips are made once; only the "Custom" chip comes and goes with the store.
    if (m_chips.empty()) {
        // An empty key stands for "All" and comes first, then the built-in categories in their own
        // order, then "Custom"; the row shows them in this order.
        std::vector<std::optional<QString>> keys{std::nullopt};
        for (const StampCategory& c : builtInStampCategories())
            keys.emplace_back(c.name);
        keys.emplace_back(StampLibraryModel::customCategory());
        for (const std::optional<QString>& key : keys) {
            const QString title = !key ? localized("All") : localized(key->toUtf8().constData());
            auto* c = new StampCategoryChip(key, title, m_chipHost);
            // Choosing the current category again does nothing. Otherwise everything is refreshed
            // from inside the chip's own click, which works because rebuildChips() reuses the
            // chips and deletes none.
            connect(c, &QAbstractButton::clicked, this, [this, key] {
                if (m_state.stampCategory == key)
                    return;
                m_model.setStampCategory(key);
                rebuild();
            });
            m_chipRow->addWidget(c);
            m_chips.push_back(c);
        }
        // A chip's height depends only on its font, which all chips share, so the first one can
        // speak for the row.
        m_chipStrip->setFixedHeight(m_chips.front()->sizeHint().height());
    }
    const std::vector<std::optional<QString>> shown = m_model.chipKeys();
    for (StampCategoryChip* c : m_chips) {
        // A chip the model does not list is hidden but kept, ready to come back without being made
        // again.
        c->setHidden(std::find(shown.begin(), shown.end(), c->key()) == shown.end());
        c->setSelected(m_model.isChipSelected(c->key()));
    }
    // The host takes its new size before the scrolling below, which has to reach a chip that has
    // only just been shown.
    m_chipHost->adjustSize();
    // The strip has no scroll bars: the chosen chip is scrolled into view, so "Custom"
    // chosen by an import is seen.
    for (StampCategoryChip* c : m_chips)
        if (c->isSelected() && !c->isHidden())
            m_chipStrip->ensureWidgetVisible(c, 8, 0);
}

// Returns the picture scaled for the given ratio, or a null pixmap when there is none to show.
// Each call costs one stat(); the image is asked for only when the file's state or the ratio
// differs from the cached entry.
QPixmap StampLibraryPanel::customPicture(const QString& path, qreal dpr) {
    auto& pictures = scaledPictures();
    struct stat info {};
    // A missing path, a folder or another special file loses its cached picture at once. stat()
    // follows symbolic links, so a link to a regular file is accepted.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        pictures.erase(path);
        return {};
    }
    // Seconds and nanoseconds are joined into one number: 2 s and 5 ns become 2,000,000,005. Two
    // writes within the same second can thus still be told apart.
    const std::int64_t modifiedNs = std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    if (const auto found = pictures.find(path); found != pictures.end()) {
        const ScaledPicture& p = found->second;
        if (p.device == info.st_dev && p.inode == info.st_ino && p.size == info.st_size &&
            p.modifiedNs == modifiedNs && p.dpr == dpr)
            return p.pixmap;
    }
    QPixmap pixmap;
    if (const std::optional<QImage> image = StampImageCache::shared().image(path); image && !image->isNull()) {
        // The side is in device pixels: 36 at a ratio of 1.25 gives 45. At a ratio of 2 a 200 ×
        // 100 image is scaled to 72 × 36 pixels and then counts as 36 × 18.
        const int side = int(std::lround(kTileFrame * dpr));
        QImage scaled = image->scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(dpr);
        pixmap = QPixmap::fromImage(scaled);
    }
    if (pictures.size() >= kMaxScaledPictures)
        pictures.clear();
    // Replaces an outdated entry for the same path. A null pixmap is stored as well, so an image
    // that could not be loaded is not tried again until its file changes.
    pictures[path] = ScaledPicture{info.st_dev, info.st_ino, info.st_size, modifiedNs, dpr, pixmap};
    return pixmap;
}

void StampLibraryPanel::rebuildGrid() {
    ++m_gridBuilds;
    for (StampTile* tile : m_tiles) {
        // Taken out of the layout right away, because deleteLater() waits for the event loop and
        // the new tiles are about to use the same cells.
        m_grid->removeWidget(tile);
        // A tile may be the sender of what rebuilt the grid (its menu's Remove).
        tile->hide();
        tile->deleteLater();
    }
    // Emptied before the new tiles are added, since each tile's cell follows from the number of
    // tiles already in the list.
    m_tiles.clear();

    const qreal dpr = devicePixelRatioF();
    const auto add = [this](StampTile* tile) {
        // Cells fill row by row: with 4 columns the sixth tile has index 5 and goes to row 1,
        // column 1, both counted from 0.
        const int index = int(m_tiles.size());
        m_grid->addWidget(tile, index / kGridColumns, index % kGridColumns, Qt::AlignCenter);
        m_tiles.push_back(tile);
    };
    for (const StampPreset& preset : m_model.filteredBuiltInStamps()) {
        auto* tile = new StampTile(preset.symbol, preset.label, m_gridHost);
        // The symbol is captured by value, because the handler runs long after the loop's preset
        // is gone. It only marks the selection again, so the clicked tile is not replaced under
        // the pointer.
        connect(tile, &QAbstractButton::clicked, this, [this, symbol = preset.symbol] {
            m_model.selectBuiltInStamp(symbol);
            refreshSelection();
        });
        add(tile);
    }
    // Custom stamps follow the built-in ones without a gap, as both loops share the same running
    // index.
    for (const CustomStampMgr::CustomStamp& stamp : m_model.filteredCustomStamps()) {
        auto* tile = new StampTile(stamp, customPicture(m_model.customStampPath(stamp), dpr), m_gridHost);
        connect(tile, &QAbstractButton::clicked, this, [this, stamp] {
            m_model.selectCustomStamp(stamp);
            refreshSelection();
        });
        // The tile owns its filter, so the two go together when the grid is built again.
        tile->installEventFilter(new ContextMenuFilter(
            [this, stamp](QPoint at) { showRemoveMenu(stamp, at); }, tile));
        add(tile);
    }
    // The grid and the notice trade places, so exactly one of them is set to be shown.
    m_gridHost->setVisible(!m_tiles.empty());
    m_empty->setVisible(m_tiles.empty());
    // New tiles start unselected, so the model's current stamp has to be marked on them after
    // every build.
    refreshSelection();
}

// Asks the model about each tile instead of remembering the last one, so a selection changed
// elsewhere is also shown correctly. A stamp filtered out of the grid leaves no tile marked.
void StampLibraryPanel::refreshSelection() {
    for (StampTile* tile : m_tiles)
        tile->setSelected(tile->isCustom() ? m_model.isCustomSelected(*tile->customStamp())
                                           : m_model.isBuiltInSelected(tile->symbol()));
}

void StampLibraryPanel::showRemoveMenu(const CustomStampMgr::CustomStamp& stamp, const QPoint& globalPos) {
    // A menu still there from an earlier right click goes first, so there is one at most.
    delete m_menu;
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("stampTileMenu"));
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* remove = m_menu->addAction(localized("Remove"));
    // Holds its own copy of the stamp: a removal can rebuild the grid and with it discard the tile
    // that the menu was opened for.
    connect(remove, &QAction::triggered, this, [this, stamp] {
        m_model.removeCustomStamp(stamp, m_alert);
        // A failed removal publishes no new list, yet the fallback stamp is current.
        refreshSelection();
    });
    // popup() returns at once, so the tile's event filter finishes before anything is chosen.
    m_menu->popup(globalPos);
}

void StampLibraryPanel::importStamp() {
    if (!m_picker)
        return;
    // The rebuild runs after every answer that finds the panel alive, a cancelled one included. It
    // selects the chip and marks the tile that the import chose.
    GuardedPicker guarded(*m_picker, this, [this] { rebuild(); });
    m_model.importCustomStamp(guarded, m_alert);
}

} // namespace vesk
