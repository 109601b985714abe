/*
 * Shows the options of the current tool in one column: header, shape switcher, tool panel, recent
 * styles and style rows. Signals from the tool styles, the editor, the view state and the custom
 * stamps lead to refresh(), which updates the existing widgets in place. A tool change leads to
 * buildPanel(), which replaces the panel and, unless the two tools share one, the style section.
 * m_builtTool records the tool the widgets were built for, and comparing it with the current tool
 * decides between the two paths. Replaced widgets are hidden at once but deleted later, as one of
 * them may be the sender of the signal being handled.
 */
#include "inspector/view/ToolOptionsBody.h"

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "foundation/Localization.h"
#include "inspector/PresetGrids.h"
#include "inspector/SmartScanActions.h"
#include "inspector/ToolOptionsState.h"
#include "inspector/FillEraserWrites.h"
#include "inspector/panels/CutOutPanel.h"
#include "inspector/panels/EffectPanels.h"
#include "inspector/panels/EraserPanel.h"
#include "inspector/panels/FileDialogStampFilePicker.h"
#include "inspector/panels/FillPanel.h"
#include "inspector/panels/StampLibraryPanel.h"
#include "inspector/panels/SelectionPanel.h"
#include "inspector/panels/ToolTilePanels.h"
#include "inspector/tiles/TilePalette.h"
#include "inspector/view/InspectorAccent.h"
#include "inspector/view/PresetTileButton.h"
#include "inspector/view/ScanReviewDialogs.h"
#include "inspector/view/StyleSections.h"
#include "layers/CustomStampMgr.h"
#include "layers/SymbolCatalog.h"
#include "ui/ControlSize.h"
#include "ui/SystemBeeper.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaMethod>
#include <QMessageBox>
#include <QMetaProperty>
#include <QPainter>
#include <QVBoxLayout>

namespace vesk {

namespace detail {

ShapeFamilyButton::ShapeFamilyButton(ToolKind kind, QWidget* parent) : HoverPlainStyle({}, parent), m_kind(kind) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A click on the button leaves the keyboard focus where it is, for example in a field of the
    // shared shape section.
    setFocusPolicy(Qt::NoFocus);
    setToolTip(ToolKinds::displayName(kind));
}

void ShapeFamilyButton::setSelected(bool selected) {
    // refresh() calls this for the switcher's buttons on every published change, so an unchanged
    // state must not cost a repaint.
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

// The height comes to 40: 5 above, 16 for the symbol, a gap of 2, 12 for the name and 5 below.
// paintEvent() places the symbol and the name with the same figures, so the two must change
// together.
QSize ShapeFamilyButton::sizeHint() const { return {54, 5 + 16 + 2 + 12 + 5}; }
QSize ShapeFamilyButton::minimumSizeHint() const { return {20, sizeHint().height()}; }

void ShapeFamilyButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setOpacity(labelOpacity(isDown(), isHovered()));
    const QColor accent = inspectorAccentColor();
    // Inset by 1 because a pen is centred on its path: the selected ring is 2 wide and reaches 1
    // beyond the face, just up to the edge of the widget.
    const QRectF face = QRectF(rect()).adjusted(1, 1, -1, -1);
    // Continuous corners have no Qt equivalent; circular ones of the same radius come closest.
    QPainterPath plate;
    plate.addRoundedRect(face, 6, 6);
    QColor fill = m_selected ? accent : inspectorTileBackground().toQColor();
    // Only the copy used for the plate is made translucent; the ring and the label keep the accent
    // as it is.
    if (m_selected)
        fill.setAlphaF(0.26f);
    painter.fillPath(plate, fill);
    QColor ring = m_selected ? accent : QColor(255, 255, 255, 46);
    painter.setPen(QPen(ring, m_selected ? 2 : 1));
    painter.drawPath(plate);

    const QColor labelColor = m_selected ? accent : palette().color(QPalette::WindowText);
    const QImage symbol = SymbolCatalog::render(ToolKinds::symbolName(m_kind), QSize(16, 16), labelColor);
    QFont nameFont = font();
    nameFont.setPixelSize(9);
    const int symbolTop = 5;
    // Without a symbol the name is still drawn at its usual place, since its position does not
    // depend on the image.
    if (!symbol.isNull())
        painter.drawImage(QPointF((width() - 16) / 2.0, symbolTop), symbol);
    painter.setFont(nameFont);
    painter.setPen(labelColor);
    // At the hinted height of 40 the name starts at 23 and has 40 - 5 - 18 - 5 = 12 left for it.
    painter.drawText(QRectF(0, symbolTop + 16 + 2, width(), height() - symbolTop - 18 - 5), Qt::AlignHCenter | Qt::AlignTop,
                     ToolKinds::displayName(m_kind));
}

} // namespace detail

namespace {

QHBoxLayout* tightRow(QWidget* owner, int spacing) {
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

ToolOptionsBody::ToolOptionsBody(EditorVM& vm, QWidget* parent)
    : QWidget(parent), m_vm(vm), m_state(new ToolOptionsState(this)), m_builtTool(vm.currentTool()),
      m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(10);

    // Smart Redact and Auto Simplify: their busy flags live in the view state, which the
    // panels read, and a change shows at once.
    m_scanDialogs = std::make_shared<ScanReviewDialogs>(this);
    m_scans = new SmartScanActions(vm, m_scanDialogs, this);
    m_scans->setViewState(m_state);
    connect(m_scans, &SmartScanActions::smartRedactBusyChanged, this, &ToolOptionsBody::refresh);
    connect(m_scans, &SmartScanActions::simplifyAutoBusyChanged, this, &ToolOptionsBody::refresh);
    // The simplify panel's "Auto Simplify" starts the scan; the panel disables it and shows
    // "Scanning image…" from the busy flag above.
    m_simplifyAutoAction = [this] { m_scans->startSimplifyAuto(); };

    auto* header = new QWidget(this);
    QHBoxLayout* headerRow = tightRow(header, 6);
    m_headerSymbol = new QLabel(header);
    m_headerName = new QLabel(header);
    QFont nameFont = font();
    nameFont.setPixelSize(13);
    nameFont.setWeight(QFont::DemiBold);
    m_headerName->setFont(nameFont);
    headerRow->addWidget(m_headerSymbol);
    headerRow->addWidget(m_headerName);
    headerRow->addStretch(1);
    m_layout->addWidget(header);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    m_layout->addWidget(divider);

    m_switcher = new QWidget(this);
    QHBoxLayout* switcherRow = tightRow(m_switcher, 4);
    for (std::size_t i = 0; i < kShapeFamilyTools.size(); ++i) {
        const ToolKind kind = kShapeFamilyTools[i];
        auto* button = new detail::ShapeFamilyButton(kind, m_switcher);
        connect(button, &QAbstractButton::clicked, this, [this, kind] {
            // Only the tool changes: selection, layers and styles stay as they are, and the
            // current tool's own button publishes nothing at all.
            if (m_vm.currentTool() != kind)
                m_vm.setCurrentTool(kind);
        });
        // The same stretch for each button shares the width of the switcher evenly among them.
        switcherRow->addWidget(button, 1);
        m_familyButtons[i] = button;
    }
    m_layout->addWidget(m_switcher);

    m_panel = new QWidget(this);
    m_panelLayout = new QVBoxLayout(m_panel);
    m_panelLayout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_panel);

    // The two slots keep their place in the column for the life of the body, so a rebuilt recent
    // row or style section returns to the same position. They are hidden while empty, because the
    // layout would otherwise still put spacing around them.
    m_recentSlot = new QWidget(this);
    m_recentSlot->hide();
    auto* recentLayout = new QVBoxLayout(m_recentSlot);
    recentLayout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_recentSlot);
    m_styleSlot = new QWidget(this);
    m_styleSlot->hide();
    auto* styleLayout = new QVBoxLayout(m_styleSlot);
    styleLayout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_styleSlot);
    // Takes up the spare height, so the content stays at the top when the body is taller than its
    // rows.
    m_layout->addStretch(1);

    // Every published style property updates the body in place.
    ToolStyleState* styles = vm.styles();
    const QMetaObject* meta = styles->metaObject();
    // The slot is looked up by its signature, so refresh() must stay known to the meta-object
    // under exactly this name. After a rename indexOfMethod() would give -1, and the connections
    // below would fail at run time, not at compile time.
    const QMetaMethod refreshSlot = metaObject()->method(metaObject()->indexOfMethod("refresh()"));
    // Starting at propertyOffset() skips inherited properties such as objectName. A property added
    // to ToolStyleState with a notify signal is picked up here without further work.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        // The points of a pen stroke in progress change on every pointer move and no
        // panel shows them.
        if (qstrcmp(property.name(), "penAccumulated") == 0)
            continue;
        if (property.hasNotifySignal())
            connect(styles, property.notifySignal(), this, refreshSlot);
    }
    // refresh() does not touch the recent row, so a changed list needs this connection of its own
    // to replace it.
    connect(styles, &ToolStyleState::recentStylesByToolChanged, this, &ToolOptionsBody::rebuildRecentRow);
    connect(styles, &ToolStyleState::recentStylesByToolChanged, this, &ToolOptionsBody::refresh);
    connect(&vm, &EditorVM::currentToolChanged, this, &ToolOptionsBody::toolChanged);
    connect(&vm, &EditorVM::selectedLayerChanged, this, &ToolOptionsBody::refresh);
    connect(&vm, &EditorVM::layersChanged, this, &ToolOptionsBody::refresh);
    connect(m_state, &ToolOptionsState::diyChanged, this, &ToolOptionsBody::refresh);
    // The stamp manager is shared and not owned by the body; with the body as receiver, Qt drops
    // the connection when the body is destroyed.
    connect(&CustomStampMgr::shared(), &CustomStampMgr::customStampsChanged, this, &ToolOptionsBody::refresh);

    // Comes last because it fills the panel, the slots and the header created above and sets up
    // the switcher.
    buildPanel(m_builtTool);
}

ToolOptionsBody::~ToolOptionsBody() = default;

// Gives null for a kind that has no button in the switcher.
detail::ShapeFamilyButton* ToolOptionsBody::shapeFamilyButton(ToolKind kind) const {
    for (detail::ShapeFamilyButton* button : m_familyButtons)
        if (button->kind() == kind)
            return button;
    return nullptr;
}

// Needs a base image and no Smart Redact scan already running. A running Auto Simplify does not
// count here, as each scan has its own busy flag.
bool ToolOptionsBody::canStartSmartRedact() const { return !m_scans->smartRedactBusy() && !m_vm.baseImage().isNull(); }

void ToolOptionsBody::startSmartRedact() {
    if (canStartSmartRedact())
        m_scans->startSmartRedact();
}

// Needs an action as well as an image and an idle scan, so setting an empty function turns Auto
// Simplify off.
bool ToolOptionsBody::canStartAutoSimplify() const {
    return m_simplifyAutoAction && !m_scans->simplifyAutoBusy() && !m_vm.baseImage().isNull();
}

void ToolOptionsBody::startAutoSimplify() {
    if (canStartAutoSimplify())
        m_simplifyAutoAction();
}

// Keeps the action for simplify panels built later and hands it to the one on show, if there is
// one. An empty action is handed on as well.
void ToolOptionsBody::setSimplifyAutoAction(std::function<void()> action) {
    m_simplifyAutoAction = std::move(action);
    if (m_simplifyPanel)
        m_simplifyPanel->setAutoSimplifyAction(m_simplifyAutoAction);
}

void ToolOptionsBody::setScanReviewPresenter(std::shared_ptr<ScanReviewPresenter> presenter) {
    m_scans->setPresenter(std::move(presenter));
}

void ToolOptionsBody::toolChanged() {
    // One tool switch can reach the body through several signals. The first to arrive builds the
    // panel, here or in refresh(), and the later ones find m_builtTool up to date and only
    // refresh.
    if (m_vm.currentTool() != m_builtTool)
        buildPanel(m_vm.currentTool());
    else
        refresh();
}

void ToolOptionsBody::buildPanel(ToolKind tool) {
    // Must be set before the refresh() at the end, which compares it with the current tool: with
    // the old value there, refresh() would call buildPanel() again without end.
    m_builtTool = tool;
    // refresh() takes a non-null pointer as the sign that a widget is on show, so these are
    // cleared before the old panel goes. The recent row, the style section and its fill panel are
    // not among them; rebuildRecentRow() and buildStyleSection() look after those.
    m_grid = nullptr;
    m_diyRow = nullptr;
    m_diyTile = nullptr;
    m_cropHint = nullptr;
    m_eraserPanel = nullptr;
    m_fillGrid = nullptr;
    m_selectionPanel = nullptr;
    m_cutOutPanel = nullptr;
    m_spotlightPanel = nullptr;
    m_simplifyPanel = nullptr;
    m_magnifyPanel = nullptr;
    m_stampPanel = nullptr;
    m_tilePanel = nullptr;
    while (QLayoutItem* item = m_panelLayout->takeAt(0)) {
        // The old panel may be the sender of what switched the tool: it goes once the
        // event loop is back.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands over the layout item, which has to be deleted here. That does not delete
        // the widget it refers to.
        delete item;
    }

    // One place decides what each tool shows; blur and chapter show nothing.
    QWidget* content = nullptr;
    switch (tool) {
    case ToolKind::arrow:
    case ToolKind::rect:
    case ToolKind::ellipse:
    case ToolKind::polygon:
    case ToolKind::line:
    case ToolKind::pen:
    case ToolKind::text:
    case ToolKind::highlighter:
        content = buildPresetPanel(tool);
        break;
    case ToolKind::crop:
        content = buildCropHint();
        break;
    case ToolKind::selection:
        content = m_selectionPanel = new SelectionPanel(m_vm, m_panel);
        break;
    case ToolKind::fill:
        // Created without cells; the refresh() at the end of this method fills it.
        content = m_fillGrid = new PresetGridWidget(m_panel);
        break;
    case ToolKind::stamp:
        content = m_stampPanel = new StampLibraryPanel(
            m_vm, *m_state, CustomStampMgr::shared(), std::make_shared<FileDialogStampFilePicker>(),
            [this](const QString& description) { showStampAlert(description); }, m_panel);
        break;
    case ToolKind::eraser:
        content = m_eraserPanel = new EraserPanel(m_vm, m_panel);
        break;
    case ToolKind::mosaic:
        // The mosaic, callout and step grids share m_tilePanel, since refresh() treats them alike
        // and only one tool's panel is on show at a time.
        content = m_tilePanel = mosaicPresetGrid(m_vm, *m_state, m_panel);
        break;
    case ToolKind::callout:
        content = m_tilePanel = calloutQuickStyleGrid(m_vm, m_panel);
        break;
    case ToolKind::step:
        content = m_tilePanel = stepShapeGrid(m_vm, m_panel);
        break;
    case ToolKind::blur:
    case ToolKind::chapter:
        break;
    case ToolKind::cutout:
        content = m_cutOutPanel = new CutOutPanel(m_vm, *m_state, appBeeper(), m_panel);
        break;
    case ToolKind::spotlight:
        content = m_spotlightPanel = new SpotlightPanel(m_vm, m_panel);
        break;
    case ToolKind::simplify:
        content = m_simplifyPanel = new SimplifyPanel(m_vm, *m_state, m_panel);
        if (m_simplifyAutoAction)
            m_simplifyPanel->setAutoSimplifyAction(m_simplifyAutoAction);
        break;
    case ToolKind::magnify:
        content = m_magnifyPanel = new MagnifyPanel(m_vm, m_panel);
        break;
    }
    if (content)
        m_panelLayout->addWidget(content);
    // A tool without content hides the panel, so the column leaves no gap for it.
    m_panel->setVisible(content != nullptr);
    // The style section has to be in place before refresh(), which updates it together with the
    // new panel.
    buildStyleSection(tool);
    rebuildRecentRow();
    refreshHeader();
    refresh();
    // The palette paints into regions: showing it ends a full-image fill and the erasing
    // (transparent) region fill, and the publication re-marks the tiles.
    if (m_fillGrid)
        activateFillColor(m_vm);
}

QWidget* ToolOptionsBody::buildPresetPanel(ToolKind tool) {
    auto* panel = new QWidget(m_panel);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_grid = new PresetGridWidget(panel);
    m_grid->setCells(presetGridCells(m_vm, tool));
    column->addWidget(m_grid);
    if (tool == ToolKind::arrow) {
        // The DIY row: the user's own style under the first column, three empty cells
        // keeping the columns of the grid above.
        m_diyRow = new QWidget(panel);
        auto* grid = new QGridLayout(m_diyRow);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(4);
        // An empty grid column with neither stretch nor minimum width would shrink to nothing and
        // let the tile fill the whole row. Equal values for each column keep the tile one column
        // wide.
        for (int c = 0; c < kPresetGridColumns; ++c) {
            grid->setColumnStretch(c, 1);
            grid->setColumnMinimumWidth(c, 10);
        }
        // Holds a placeholder face at first; refresh() puts in the real cell, or hides the row
        // when there is none.
        m_diyTile = new PresetTileButton(PresetCell{ArrowTileFace{}, true, {}}, m_diyRow);
        grid->addWidget(m_diyTile, 0, 0);
        column->addWidget(m_diyRow);
    }
    return panel;
}

// m_sectionTool is the tool the present section was built for. Going from rect to polygon returns
// early and leaves it at rect; going on to line replaces the section. A tool without a section
// leaves m_styleSection null, so the next call builds anew even for the same tool.
void ToolOptionsBody::buildStyleSection(ToolKind tool) {
    // The rectangle, ellipse and polygon tools share one section: switching among them
    // keeps it (a drag or a typed value in it survives) and only swaps its tool rows.
    if (m_styleSection && m_sectionTool && sameStyleSection(*m_sectionTool, tool))
        return;
    if (m_styleSection) {
        // It may hold what switched the tool: it goes once the event loop is back.
        m_styleSection->hide();
        // Takes the old section out of the layout now, so it does not share the slot with the new
        // one until it is deleted.
        m_styleSlot->layout()->removeWidget(m_styleSection);
        m_styleSection->deleteLater();
        m_styleSection = nullptr;
    }
    m_sectionTool = tool;
    m_styleSection = vesk::styleSection(m_vm, *m_state, tool, m_styleSlot);
    // Looked up again for each new section, because the old pointer would dangle once the old
    // section is deleted. It is null when the section holds no FillPanel.
    m_fillPanel = m_styleSection ? m_styleSection->findChild<FillPanel*>() : nullptr;
    if (m_styleSection)
        m_styleSlot->layout()->addWidget(m_styleSection);
    m_styleSlot->setVisible(m_styleSection != nullptr);
}

// Replaces the row with one built from the present list. m_recentRow is overwritten even when the
// result is null, so the row awaiting deletion is not used again. Deletion is deferred because a
// tile in that row may be what set off the change.
void ToolOptionsBody::rebuildRecentRow() {
    if (m_recentRow) {
        m_recentRow->hide();
        m_recentSlot->layout()->removeWidget(m_recentRow);
        m_recentRow->deleteLater();
    }
    m_recentRow = recentStylesRow(m_vm, m_recentSlot);
    if (m_recentRow)
        m_recentSlot->layout()->addWidget(m_recentRow);
    m_recentSlot->setVisible(m_recentRow != nullptr);
}

void ToolOptionsBody::showStampAlert(const QString& description) {
    // The error's own words; window-modal but opened, so the model is never re-entered
    // from inside a nested event loop.
    auto* alert = new QMessageBox(QMessageBox::Warning, localized("Stamps"), description, QMessageBox::Ok, window());
    alert->setObjectName(QStringLiteral("stampAlert"));
    // The description is shown as it stands; with automatic detection, text that looks like markup
    // would be rendered as rich text.
    alert->setTextFormat(Qt::PlainText);
    alert->setWindowModality(Qt::WindowModal);
    // open() returns at once and no pointer to the alert is kept, so it deletes itself on closing.
    // Otherwise closed alerts would pile up as children of the window.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
}

QWidget* ToolOptionsBody::buildCropHint() {
    m_cropHint = new QLabel(localized("Drag handles on image edges to crop."), m_panel);
    m_cropHint->setWordWrap(true);
    m_cropHint->setFont(captionFont(font()));
    m_cropHint->setForegroundRole(QPalette::PlaceholderText);
    m_cropHint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return m_cropHint;
}

// Called when a panel is built and not on each refresh(), since symbol, name and switcher
// visibility follow from the built tool alone.
void ToolOptionsBody::refreshHeader() {
    const ToolKind tool = m_builtTool;
    m_headerSymbol->setPixmap(
        QPixmap::fromImage(SymbolCatalog::render(ToolKinds::symbolName(tool), QSize(16, 16), inspectorAccentColor())));
    m_headerName->setText(ToolKinds::displayName(tool));
    bool family = false;
    for (ToolKind kind : kShapeFamilyTools)
        family = family || kind == tool;
    m_switcher->setVisible(family);
}

// Brings the widgets on show up to date without replacing them. A signal can arrive when the tool
// has already changed but toolChanged() has not yet run; the new panel is then built here.
// Returning after that is enough, because buildPanel() ends with a refresh() of its own.
void ToolOptionsBody::refresh() {
    const ToolKind tool = m_vm.currentTool();
    if (tool != m_builtTool) {
        buildPanel(tool);
        return;
    }
    for (detail::ShapeFamilyButton* button : m_familyButtons)
        button->setSelected(button->kind() == tool);
    if (m_grid)
        m_grid->setCells(presetGridCells(m_vm, tool));
    if (m_eraserPanel)
        m_eraserPanel->refresh();
    if (m_fillGrid)
        m_fillGrid->setCells(fillPaletteCells(m_vm));
    if (m_cutOutPanel)
        m_cutOutPanel->refresh();
    if (m_spotlightPanel)
        m_spotlightPanel->refresh();
    if (m_simplifyPanel)
        m_simplifyPanel->refresh();
    if (m_magnifyPanel)
        m_magnifyPanel->refresh();
    // The fill tool's section has no callback for its panel, so the section's refresh() below
    // would not reach it.
    if (m_fillPanel)
        m_fillPanel->refresh();
    // The cast gives null both when the tool has no section and when the widget is not a
    // StyleSection, so one test covers the two.
    if (auto* section = qobject_cast<StyleSection*>(m_styleSection))
        section->refresh();
    if (m_stampPanel)
        m_stampPanel->refreshSelection();
    if (m_tilePanel)
        m_tilePanel->refresh();
    if (m_diyRow) {
        // No value means there is no own arrow style to offer: the row is hidden and the tile
        // keeps its last cell until a later refresh sets a new one.
        const std::optional<PresetCell> diy = arrowDIYCell(m_vm);
        if (diy)
            m_diyTile->setCell(*diy);
        m_diyRow->setVisible(diy.has_value());
    }
}

} // namespace vesk
