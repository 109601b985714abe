#pragma once

#include "capture/picker/SourcePickerOutcome.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace vesk {

class AdaptiveGridLayout;
class SourcePickerModel;
namespace detail {
class SourceTile;
}

// The content of the "Pick a Source" panel: a header with the search field, the "Float"
// switch and Cancel; a scrolling grid of display and window tiles; a status line while
// loading, after a failure or when there is nothing to record; a footer offering the
// switch to dragging an area. It shows the session's model and writes the search text,
// the floating switch and the hovered tile back into it.
class SourcePickerView : public QWidget {
    Q_OBJECT
public:
    struct Columns {
        int minimumWidth = 200;
        int maximumWidth = 240;
        int spacing = 16;
    };
    struct Callbacks {
        std::function<void(const SourcePickerResult&)> onPick;
        std::function<void()> onCancel;
        std::function<void()> onSwitchToArea;
    };

    SourcePickerView(std::shared_ptr<SourcePickerModel> model, Callbacks callbacks, Columns columns, QWidget* parent = nullptr);
    ~SourcePickerView() override;

    QLineEdit* searchField() const { return m_search; }
    QCheckBox* floatToggle() const { return m_float; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* customRegionButton() const { return m_customRegion; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // The tiles in the order shown.
    std::vector<detail::SourceTile*> displayTiles() const;
    std::vector<detail::SourceTile*> windowTiles() const;
    // The texts of the scroll area's labels that are shown now, top to bottom (section
    // labels and status lines).
    QStringList shownTexts() const;

private:
    void syncDisplays();
    void syncWindows();
    void syncSelection();
    void syncStatus();
    detail::SourceTile* makeTile(bool display, std::uint32_t id);

    std::shared_ptr<SourcePickerModel> m_model;
    Callbacks m_callbacks;
    QLineEdit* m_search = nullptr;
    QCheckBox* m_float = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_customRegion = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_displaysLabel = nullptr;
    QWidget* m_displayGrid = nullptr;
    AdaptiveGridLayout* m_displayLayout = nullptr;
    QLabel* m_windowsLabel = nullptr;
    QWidget* m_windowGrid = nullptr;
    AdaptiveGridLayout* m_windowLayout = nullptr;
    QLabel* m_noMatches = nullptr;
    QLabel* m_windowsElsewhere = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_loading = nullptr;
    QLabel* m_noSources = nullptr;
    QHash<std::uint32_t, detail::SourceTile*> m_displayTiles;
    QHash<std::uint32_t, detail::SourceTile*> m_windowTiles;
};

} // namespace vesk
