/*
 * Draws the source picker from its model and sends the user's input back to it. The constructor
 * builds the widgets, connects both directions and then copies the model's current state in; later
 * model signals run the sync methods, which bring tiles, highlight and status texts into line.
 * Typing, the Float box and hovering go to the model, while clicks on a tile, Cancel and Custom
 * Region leave through the callbacks. Tiles are kept by id in two hashes, and the layouts hold
 * their order.
 */
#include "capture/picker/view/SourcePickerView.h"

#include "capture/picker/SourcePickerModel.h"
#include "capture/picker/view/AdaptiveGridLayout.h"
#include "capture/picker/view/SourceTile.h"
#include "foundation/Localization.h"
#include "layers/SymbolCatalog.h"
#include "ui/SymbolIcon.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace vesk {
namespace {

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QLabel* secondaryLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setWordWrap(true);
    return label;
}

QLabel* sectionLabel(const QString& text, QWidget* parent) {
    QLabel* label = secondaryLabel(text, parent);
    QFont f = label->font();
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    return label;
}

// The tile hashes have no order, so the sequence on screen is read from the layout.
std::vector<detail::SourceTile*> inLayoutOrder(const AdaptiveGridLayout* layout) {
    std::vector<detail::SourceTile*> out;
    for (int i = 0; i < layout->count(); ++i)
        if (auto* tile = qobject_cast<detail::SourceTile*>(layout->itemAt(i)->widget()))
            out.push_back(tile);
    return out;
}

} // namespace

// Shares ownership of the model, so it stays alive for as long as the view and its connections use
// it. A callback left empty makes its button or the tile clicks do nothing.
SourcePickerView::SourcePickerView(std::shared_ptr<SourcePickerModel> model, Callbacks callbacks, Columns columns,
                                   QWidget* parent)
    : QWidget(parent), m_model(std::move(model)), m_callbacks(std::move(callbacks)) {
    setMinimumSize(640, 520);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Header.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 10, 16, 10);
    header->setSpacing(10);
    auto* title = new QLabel(localized("Pick a Source"), this);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    header->addWidget(title);
    header->addStretch(1);
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(localized("Search windows"));
    m_search->setClearButtonEnabled(true);
    m_search->setFixedWidth(220);
    header->addWidget(m_search);
    m_float = new QCheckBox(localized("Float"), this);
    header->addWidget(m_float);
    // Escape reaches the panel's key handling before any shortcut could, with the same
    // outcome as this button.
    m_cancel = new QPushButton(localized("Cancel"), this);
    m_cancel->setAutoDefault(false);
    header->addWidget(m_cancel);
    root->addLayout(header);
    root->addWidget(divider(this));

    // The scrolling list.
    m_scroll = new QScrollArea(this);
    // The content takes the viewport's width, which is what lets the grids change their column
    // count when the panel is resized.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Kept visible even for a short list: a bar that came and went would change the viewport's
    // width, and with it the columns, as tiles are added or filtered out.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget(m_scroll);
    content->setBackgroundRole(QPalette::Window);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(20);

    m_displaysLabel = sectionLabel(localized("Displays"), content);
    m_displayGrid = new QWidget(content);
    m_displayLayout = new AdaptiveGridLayout(columns.minimumWidth, columns.maximumWidth, columns.spacing, m_displayGrid);
    m_windowsLabel = sectionLabel(localized("Windows"), content);
    m_windowGrid = new QWidget(content);
    m_windowLayout = new AdaptiveGridLayout(columns.minimumWidth, columns.maximumWidth, columns.spacing, m_windowGrid);
    m_noMatches = secondaryLabel(localized("No matching windows."), content);
    m_noMatches->setContentsMargins(0, 8, 0, 8);
    m_windowsElsewhere = secondaryLabel(
        localized("To record a single window, start a display recording and choose the window in the desktop's "
                  "screen-sharing dialog."),
        content);
    m_error = secondaryLabel(QString(), content);
    m_error->setContentsMargins(8, 8, 8, 8);
    m_loading = new QWidget(content);
    {
        auto* row = new QHBoxLayout(m_loading);
        row->setContentsMargins(8, 8, 8, 8);
        row->setSpacing(8);
        row->addStretch(1);
        auto* busy = new QProgressBar(m_loading);
        // An empty range turns the bar into a busy indicator without a percentage.
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedSize(48, 10);
        row->addWidget(busy);
        row->addWidget(secondaryLabel(localized("Loading sources..."), m_loading));
        row->addStretch(1);
    }
    m_noSources = secondaryLabel(localized("No sources available."), content);
    m_noSources->setContentsMargins(8, 8, 8, 8);

    // Section label and grid sit closer together than the sections do.
    auto section = [&](QLabel* label, QWidget* grid) {
        auto* box = new QVBoxLayout;
        box->setSpacing(8);
        box->addWidget(label);
        box->addWidget(grid);
        stack->addLayout(box);
    };
    section(m_displaysLabel, m_displayGrid);
    section(m_windowsLabel, m_windowGrid);
    stack->addWidget(m_noMatches);
    stack->addWidget(m_windowsElsewhere);
    stack->addWidget(m_error);
    stack->addWidget(m_loading);
    stack->addWidget(m_noSources);
    // Takes the spare height, so that a short list stays at the top.
    stack->addStretch(1);
    m_scroll->setWidget(content);
    root->addWidget(m_scroll, 1);
    root->addWidget(divider(this));

    // Footer.
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(16, 10, 16, 10);
    footer->setSpacing(8);
    auto* info = new QLabel(this);
    // Rendered in device pixels and then marked with the ratio: at a ratio of 2 the image is 32 x
    // 32 and still covers 16 x 16 logical pixels. With a null image the label stays empty.
    const QImage infoImage = SymbolCatalog::render(QStringLiteral("info.circle"), QSize(16, 16) * devicePixelRatioF(),
                                                   palette().color(QPalette::PlaceholderText));
    if (!infoImage.isNull()) {
        QPixmap pm = QPixmap::fromImage(infoImage);
        pm.setDevicePixelRatio(devicePixelRatioF());
        info->setPixmap(pm);
    }
    footer->addWidget(info);
    QLabel* hint = secondaryLabel(localized("Need a smaller area? Drag-select a custom region instead."), this);
    QFont captionFont = hint->font();
    // A font sized in pixels reports a point size of -1 and is left as it is; 10 points become
    // 8.5.
    if (captionFont.pointSizeF() > 0)
        captionFont.setPointSizeF(captionFont.pointSizeF() * 0.85);
    hint->setFont(captionFont);
    // Room for two wrapped lines, so a narrow panel cannot make the footer grow further.
    hint->setMaximumHeight(QFontMetrics(captionFont).lineSpacing() * 2 + 2);
    footer->addWidget(hint, 1);
    m_customRegion = new QPushButton(localized("Custom Region..."), this);
    m_customRegion->setIcon(symbolIcon(QStringLiteral("rectangle.dashed"), palette()));
    m_customRegion->setToolTip(localized("Switch to drag-to-select region"));
    m_customRegion->setAutoDefault(false);
    footer->addWidget(m_customRegion);
    root->addLayout(footer);

    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { m_model->setSearchText(text); });
    connect(m_float, &QCheckBox::toggled, this, [this](bool on) { m_model->setIsFloating(on); });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_callbacks.onCancel)
            m_callbacks.onCancel();
    });
    connect(m_customRegion, &QPushButton::clicked, this, [this] {
        if (m_callbacks.onSwitchToArea)
            m_callbacks.onSwitchToArea();
    });

    // With the view as context object, these connections end when it is destroyed, even if another
    // owner keeps the model alive.
    SourcePickerModel* m = m_model.get();
    connect(m, &SourcePickerModel::displaysChanged, this, [this] {
        syncDisplays();
        syncStatus();
    });
    connect(m, &SourcePickerModel::windowsChanged, this, [this] {
        syncWindows();
        syncStatus();
    });
    connect(m, &SourcePickerModel::searchTextChanged, this, [this](const QString& text) {
        // Text typed here comes back through this signal already equal. Setting it again would
        // move the cursor to the end while the user edits in the middle.
        if (m_search->text() != text)
            m_search->setText(text);
        syncWindows();
        syncStatus();
    });
    connect(m, &SourcePickerModel::selectedChanged, this, &SourcePickerView::syncSelection);
    connect(m, &SourcePickerModel::isLoadingChanged, this, &SourcePickerView::syncStatus);
    connect(m, &SourcePickerModel::errorMessageChanged, this, &SourcePickerView::syncStatus);
    // Does not loop back into the model: the box emits toggled only when its state really changes.
    connect(m, &SourcePickerModel::isFloatingChanged, this, [this](bool on) { m_float->setChecked(on); });
    // Each request is a new number, so asking twice focuses twice.
    connect(m, &SourcePickerModel::searchFocusRequestChanged, this, [this] {
        m_search->setFocus(Qt::ShortcutFocusReason);
        // With the old text selected, typing replaces the previous search.
        m_search->selectAll();
    });

    // The signals report only later changes, so what the model holds already is copied once, after
    // the connections are made. syncSelection() is not needed here, since makeTile() gives a new
    // tile its highlight.
    m_float->setChecked(m_model->isFloating());
    m_search->setText(m_model->searchText());
    syncDisplays();
    syncWindows();
    syncStatus();
}

SourcePickerView::~SourcePickerView() = default;

// Makes a tile for an entry the model lists now; `id` must be in that list, because the search
// result is dereferenced at once. The caller adds the tile to the layout and the hash. The
// connections capture the selection, not the entry, so they stay right when setEntry() later
// changes the tile's content.
detail::SourceTile* SourcePickerView::makeTile(bool display, std::uint32_t id) {
    detail::SourceTile* tile = nullptr;
    if (display) {
        const auto& list = m_model->displays();
        auto it = std::find_if(list.begin(), list.end(), [&](const DisplayEntry& d) { return d.id == id; });
        tile = new detail::DisplayTile(*it, m_displayGrid);
    } else {
        const auto& list = m_model->windows();
        auto it = std::find_if(list.begin(), list.end(), [&](const WindowEntry& w) { return w.id == id; });
        tile = new detail::WindowTile(*it, m_windowGrid);
    }
    const auto selection = display ? SourcePickerSelection::display(id) : SourcePickerSelection::window(id);
    connect(tile, &detail::SourceTile::hoverChanged, this, [this, selection](bool hovering) {
        // Entering selects, so that Return picks what the pointer is on; leaving keeps it.
        if (hovering)
            m_model->setSelected(selection);
    });
    connect(tile, &QAbstractButton::clicked, this, [this, selection] {
        if (!m_callbacks.onPick)
            return;
        // Looked up at the time of the click, so the result reflects the current lists and search;
        // a source that is no longer offered gives none and the click is dropped.
        if (auto result = m_model->resultFor(selection))
            m_callbacks.onPick(*result);
    });
    // An empty selection equals no tile, so nothing is highlighted then.
    tile->setSelectedTile(m_model->selected() == selection);
    return tile;
}

// Matches the display tiles to the model by id, reusing those that exist. With tiles 1, 2, 3 and a
// new list 3, 1, 4, tiles 3 and 1 are taken out of the old hash and updated, 4 is made, and 2
// remains behind to be deleted.
void SourcePickerView::syncDisplays() {
    QHash<std::uint32_t, detail::SourceTile*> kept;
    int index = 0;
    for (const DisplayEntry& d : m_model->displays()) {
        detail::SourceTile* tile = m_displayTiles.take(d.id);
        if (tile)
            static_cast<detail::DisplayTile*>(tile)->setEntry(d);
        else {
            tile = makeTile(true, d.id);
            m_displayLayout->addWidget(tile);
        }
        // Filling positions from 0 upwards pushes outdated tiles behind the current ones: 1, 2, 3
        // becomes 3, 1, 2 and, once 4 is in place, 3, 1, 4, 2.
        m_displayLayout->moveWidget(tile, index++);
        // A child made under a parent that is already visible stays hidden until it is shown.
        tile->show();
        kept.insert(d.id, tile);
    }
    // Whatever was not taken above has left the list. Deleting the widget also makes Qt remove its
    // item from the grid's layout.
    for (detail::SourceTile* gone : std::as_const(m_displayTiles))
        delete gone;
    m_displayTiles = std::move(kept);
    const bool any = !m_displayTiles.isEmpty();
    m_displaysLabel->setVisible(any);
    m_displayGrid->setVisible(any);
}

// Works as syncDisplays() does, but over the filtered windows: a window the search hides loses its
// tile and gets a new one when it matches again.
void SourcePickerView::syncWindows() {
    QHash<std::uint32_t, detail::SourceTile*> kept;
    int index = 0;
    for (const WindowEntry& w : m_model->filteredWindows()) {
        detail::SourceTile* tile = m_windowTiles.take(w.id);
        if (tile)
            static_cast<detail::WindowTile*>(tile)->setEntry(w);
        else {
            tile = makeTile(false, w.id);
            m_windowLayout->addWidget(tile);
        }
        m_windowLayout->moveWidget(tile, index++);
        tile->show();
        kept.insert(w.id, tile);
    }
    for (detail::SourceTile* gone : std::as_const(m_windowTiles))
        delete gone;
    m_windowTiles = std::move(kept);
    const bool any = !m_windowTiles.isEmpty();
    m_windowsLabel->setVisible(any);
    m_windowGrid->setVisible(any);
    // Blank text does not count as a search, so an empty list without one shows no such message.
    m_noMatches->setVisible(!any && !m_model->searchText().trimmed().isEmpty());
}

// Visits each tile, which clears the old highlight and sets the new one in one pass. The kind is
// compared too, so display 5 and window 5 never light up together.
void SourcePickerView::syncSelection() {
    const auto selected = m_model->selected();
    for (auto it = m_displayTiles.begin(); it != m_displayTiles.end(); ++it)
        it.value()->setSelectedTile(selected == SourcePickerSelection::display(it.key()));
    for (auto it = m_windowTiles.begin(); it != m_windowTiles.end(); ++it)
        it.value()->setSelectedTile(selected == SourcePickerSelection::window(it.key()));
}

// Picks the status texts from the model's state. An error hides the loading row and the other two
// messages; loading in turn holds those two back until the lists are in.
void SourcePickerView::syncStatus() {
    const bool failed = m_model->errorMessage().has_value();
    if (failed)
        m_error->setText(*m_model->errorMessage());
    m_error->setVisible(failed);
    m_loading->setVisible(!failed && m_model->isLoading());
    // Asks for the unfiltered windows, so a search without matches is not reported as having no
    // sources.
    m_noSources->setVisible(!failed && !m_model->isLoading() && m_model->displays().empty() && m_model->windows().empty());
    m_windowsElsewhere->setVisible(!m_model->listsWindows() && !m_model->isLoading() && !failed);
}

std::vector<detail::SourceTile*> SourcePickerView::displayTiles() const { return inLayoutOrder(m_displayLayout); }

std::vector<detail::SourceTile*> SourcePickerView::windowTiles() const { return inLayoutOrder(m_windowLayout); }

// Collects the labels on show in a fixed order, with the loading text last whatever its place in
// the layout.
QStringList SourcePickerView::shownTexts() const {
    QStringList out;
    // Visibility is judged relative to the scrolled content, so the answer is the same before the
    // panel itself is on screen.
    for (QLabel* label : {m_displaysLabel, m_windowsLabel, m_noMatches, m_windowsElsewhere, m_error, m_noSources})
        if (label->isVisibleTo(m_scroll->widget()))
            out << label->text();
    if (m_loading->isVisibleTo(m_scroll->widget()))
        out << localized("Loading sources...");
    return out;
}

} // namespace vesk
