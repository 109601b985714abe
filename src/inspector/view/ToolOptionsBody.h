#pragma once

#include "foundation/ToolKind.h"
#include "ui/HoverPlainStyle.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace vesk {

class EditorVM;
class CutOutPanel;
class EraserPanel;
class MagnifyPanel;
class SimplifyPanel;
class SpotlightPanel;
class FillPanel;
class StampLibraryPanel;
class SelectionPanel;
class PresetGridWidget;
class RecentStylesRow;
class PresetTileButton;
class ScanReviewDialogs;
class ScanReviewPresenter;
class ToolTilePanel;
class SmartScanActions;
class ToolOptionsState;

namespace detail {

// One button of the shape-family switcher: symbol over name on the tile background, or on
// the accent at 0.26 with an accent ring and accent label while its kind is current.
class ShapeFamilyButton final : public HoverPlainStyle {
    Q_OBJECT

public:
    ShapeFamilyButton(ToolKind kind, QWidget* parent = nullptr);
    ToolKind kind() const { return m_kind; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ToolKind m_kind;
    bool m_selected = false;
};

} // namespace detail

// The options body of the inspector for an image: header, divider, the shape-family
// switcher (rect, ellipse, line and polygon only), the current tool's panel, then the
// recent-styles and style-section slots. It owns the inspector's view state and lives as
// long as the pane shows one editor model.
//
// It is built for a tool when the tool becomes current; every other published change
// (style properties, selection, layers, recent styles, the DIY values) updates values and
// selected looks in place, so a slider being dragged or a field being typed into is never
// torn down.
class ToolOptionsBody final : public QWidget {
    Q_OBJECT

public:
    // The tools of the shape-family switcher, in button order.
    static constexpr std::array<ToolKind, 4> kShapeFamilyTools{ToolKind::rect, ToolKind::ellipse, ToolKind::line,
                                                               ToolKind::polygon};

    explicit ToolOptionsBody(EditorVM& vm, QWidget* parent = nullptr);
    ~ToolOptionsBody() override;

    EditorVM& vm() const { return m_vm; }
    ToolOptionsState& state() const { return *m_state; }

    // The parts, for tests and the slots' builders.
    QLabel* headerName() const { return m_headerName; }
    QWidget* switcher() const { return m_switcher; }
    detail::ShapeFamilyButton* shapeFamilyButton(ToolKind kind) const;
    QWidget* toolPanel() const { return m_panel; }
    PresetGridWidget* presetGrid() const { return m_grid; }
    PresetTileButton* arrowDIYTile() const { return m_diyTile; }
    QWidget* arrowDIYRow() const { return m_diyRow; }
    QLabel* cropHint() const { return m_cropHint; }
    EraserPanel* eraserPanel() const { return m_eraserPanel; }
    PresetGridWidget* fillPaletteGrid() const { return m_fillGrid; }
    SelectionPanel* selectionPanel() const { return m_selectionPanel; }
    CutOutPanel* cutOutPanel() const { return m_cutOutPanel; }
    SpotlightPanel* spotlightPanel() const { return m_spotlightPanel; }
    SimplifyPanel* simplifyPanel() const { return m_simplifyPanel; }
    MagnifyPanel* magnifyPanel() const { return m_magnifyPanel; }
    StampLibraryPanel* stampLibraryPanel() const { return m_stampPanel; }
    // The step, callout and mosaic tools' tile panels.
    ToolTilePanel* tilePanel() const { return m_tilePanel; }
    // The fill tool's style section, shown in the style-section slot.
    FillPanel* fillPanel() const { return m_fillPanel; }
    // Where the recent styles and the style section go; empty until they are built.
    QWidget* recentSlot() const { return m_recentSlot; }
    QWidget* styleSectionSlot() const { return m_styleSlot; }
    // The current tool's style section and recent styles; null while it has none.
    QWidget* styleSection() const { return m_styleSection; }
    RecentStylesRow* recentRow() const { return m_recentRow; }
    // The tool the panel was last built for.
    ToolKind builtTool() const { return m_builtTool; }
    // The actions of the "Auto Redact" and "Auto Simplify" buttons.
    SmartScanActions& smartScanActions() const { return *m_scans; }
    // What those buttons start, whichever tool is chosen (the main menu's items and keys):
    // each scan of the image once at a time.
    bool canStartSmartRedact() const;
    void startSmartRedact();
    bool canStartAutoSimplify() const;
    void startAutoSimplify();

    // What "Auto Simplify" starts: the scan of smartScanActions(), unless replaced here (a
    // test's own). Without an action the simplify panel shows no such button.
    void setSimplifyAutoAction(std::function<void()> action);
    // The dialogs of the scans started from now on (a test's own answers).
    void setScanReviewPresenter(std::shared_ptr<ScanReviewPresenter> presenter);

public slots:
    // Shows the model's values again without building anything.
    void refresh();

private:
    void toolChanged();
    void buildPanel(ToolKind tool);
    QWidget* buildPresetPanel(ToolKind tool);
    QWidget* buildCropHint();
    void buildStyleSection(ToolKind tool);
    void rebuildRecentRow();
    void showStampAlert(const QString& description);
    void refreshHeader();

    EditorVM& m_vm;
    ToolOptionsState* m_state;
    std::shared_ptr<ScanReviewDialogs> m_scanDialogs;
    SmartScanActions* m_scans;
    ToolKind m_builtTool;
    QVBoxLayout* m_layout;
    QLabel* m_headerSymbol;
    QLabel* m_headerName;
    QWidget* m_switcher;
    std::array<detail::ShapeFamilyButton*, 4> m_familyButtons{};
    QWidget* m_panel;
    QVBoxLayout* m_panelLayout;
    QWidget* m_recentSlot;
    QWidget* m_styleSlot;
    // The parts of the current panel, when it has them.
    PresetGridWidget* m_grid = nullptr;
    QWidget* m_diyRow = nullptr;
    PresetTileButton* m_diyTile = nullptr;
    QLabel* m_cropHint = nullptr;
    EraserPanel* m_eraserPanel = nullptr;
    PresetGridWidget* m_fillGrid = nullptr;
    SelectionPanel* m_selectionPanel = nullptr;
    CutOutPanel* m_cutOutPanel = nullptr;
    SpotlightPanel* m_spotlightPanel = nullptr;
    SimplifyPanel* m_simplifyPanel = nullptr;
    MagnifyPanel* m_magnifyPanel = nullptr;
    std::function<void()> m_simplifyAutoAction;
    StampLibraryPanel* m_stampPanel = nullptr;
    ToolTilePanel* m_tilePanel = nullptr;
    FillPanel* m_fillPanel = nullptr;
    QWidget* m_styleSection = nullptr;
    std::optional<ToolKind> m_sectionTool;
    RecentStylesRow* m_recentRow = nullptr;
};

} // namespace vesk
