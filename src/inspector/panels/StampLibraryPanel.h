#pragma once

#include "inspector/StampLibraryModel.h"
#include "ui/HoverPlainStyle.h"

#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QScrollArea;

namespace vesk {

class EditorVM;
class StampFilePicker;
class ToolOptionsState;

// A category chip: the title in the caption font on a rounded (radius 10) chip, accent
// filled at 0.25 and ringed in accent while chosen, else clear with a secondary ring.
class StampCategoryChip final : public HoverPlainStyle {
    Q_OBJECT

public:
    StampCategoryChip(std::optional<QString> key, const QString& title, QWidget* parent = nullptr);
    const std::optional<QString>& key() const { return m_key; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> m_key;
    bool m_selected = false;
};

// One stamp of the grid: a built-in symbol (accent while current, secondary otherwise)
// or a custom stamp's picture (an accent ring while current, the dashed question mark
// when the file cannot be shown), in a 36 square frame.
class StampTile final : public HoverPlainStyle {
    Q_OBJECT

public:
    // A built-in preset.
    StampTile(const QString& symbol, const QString& label, QWidget* parent = nullptr);
    // A custom stamp; `picture` is null when its file cannot be shown.
    StampTile(const CustomStampMgr::CustomStamp& stamp, QPixmap picture, QWidget* parent = nullptr);

    bool isCustom() const { return m_custom.has_value(); }
    const QString& symbol() const { return m_symbol; }
    const std::optional<CustomStampMgr::CustomStamp>& customStamp() const { return m_custom; }
    bool showsPlaceholder() const { return m_custom && m_picture.isNull(); }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QSize sizeHint() const override { return {40, 36}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    std::optional<CustomStampMgr::CustomStamp> m_custom;
    QPixmap m_picture;
    bool m_selected = false;
};

// The stamp tool's panel: the search row with Import, the category chips and the grid
// of stamps. The grid is built anew only when the stamps, the search text or the category
// change; the current stamp's look is updated in place (refreshSelection), so every other
// publication of the model costs nothing here.
class StampLibraryPanel final : public QWidget {
    Q_OBJECT

public:
    // The alert of a failed import or removal, with the error's own description.
    using Alert = StampLibraryModel::Alert;

    StampLibraryPanel(EditorVM& vm, ToolOptionsState& state, CustomStampMgr& store,
                      std::shared_ptr<StampFilePicker> picker, Alert alert, QWidget* parent = nullptr);
    ~StampLibraryPanel() override;

    // The current stamp changed: re-marks the tiles without building any.
    void refreshSelection();

    const StampLibraryModel& model() const { return m_model; }
    QLineEdit* searchField() const { return m_search; }
    QAbstractButton* importButton() const { return m_import; }
    QScrollArea* chipStrip() const { return m_chipStrip; }
    // The chips shown, in order; chip() finds a shown one.
    std::vector<StampCategoryChip*> chips() const;
    StampCategoryChip* chip(const std::optional<QString>& key) const;
    const std::vector<StampTile*>& tiles() const { return m_tiles; }
    StampTile* builtInTile(const QString& symbol) const;
    StampTile* customTile(const QString& id) const;
    QLabel* emptyLabel() const { return m_empty; }
    // The "Remove" menu of a custom tile while it is open.
    QMenu* contextMenu() const { return m_menu; }
    // How often the grid was built, for tests that the panel leaves it alone.
    int gridBuilds() const { return m_gridBuilds; }

    // The custom tile's picture at the tile's size for `devicePixelRatio`; null when the
    // file is missing, too large or no image. Scaled once per state of the file.
    static QPixmap customPicture(const QString& path, qreal devicePixelRatio);

private:
    void rebuild();
    void rebuildChips();
    void rebuildGrid();
    void showRemoveMenu(const CustomStampMgr::CustomStamp& stamp, const QPoint& globalPos);
    void importStamp();

    EditorVM& m_vm;
    ToolOptionsState& m_state;
    StampLibraryModel m_model;
    std::shared_ptr<StampFilePicker> m_picker;
    Alert m_alert;
    QLineEdit* m_search;
    QAbstractButton* m_import;
    QScrollArea* m_chipStrip;
    QWidget* m_chipHost;
    QHBoxLayout* m_chipRow;
    std::vector<StampCategoryChip*> m_chips;
    QWidget* m_gridHost;
    QGridLayout* m_grid;
    std::vector<StampTile*> m_tiles;
    QLabel* m_empty;
    QPointer<QMenu> m_menu;
    int m_gridBuilds = 0;
};

} // namespace vesk
