#pragma once

#include "layers/CustomStampMgr.h"
#include "layers/StampPresets.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vesk {

class EditorVM;
class StampFilePicker;
class ToolOptionsState;

// The rules of the stamp library panel without its widgets: which presets and custom
// stamps the grid shows for the search text and category of the view state, which tile
// is the current stamp, and what the tile, chip, import and remove actions write.
class StampLibraryModel {
public:
    // The category key of the custom stamps' chip.
    static QString customCategory() { return QStringLiteral("Custom"); }
    // The symbol made current when the current custom stamp is removed and no symbol is
    // left: the first preset of the first category.
    static QString fallbackSymbol();

    StampLibraryModel(EditorVM& vm, ToolOptionsState& state, CustomStampMgr& store);

    // The search text with blanks and tabs trimmed, lowercased; matched as plain text.
    QString query() const;
    std::vector<StampPreset> builtInStampsForCategory() const;
    std::vector<StampPreset> filteredBuiltInStamps() const;
    std::vector<CustomStampMgr::CustomStamp> filteredCustomStamps() const;
    // The chips' keys in order: none for "All", the six categories, then "Custom" while
    // the store holds a stamp.
    std::vector<std::optional<QString>> chipKeys() const;
    bool isChipSelected(const std::optional<QString>& key) const;

    QString customStampPath(const CustomStampMgr::CustomStamp& stamp) const;
    bool isBuiltInSelected(const QString& symbol) const;
    bool isCustomSelected(const CustomStampMgr::CustomStamp& stamp) const;

    void selectBuiltInStamp(const QString& symbol);
    void selectCustomStamp(const CustomStampMgr::CustomStamp& stamp);
    void setStampCategory(const std::optional<QString>& key);

    // Asks `picker` for a PNG and imports it; the new stamp becomes current and "Custom"
    // is chosen. A failed import calls `alert` with the error's own description and
    // changes nothing else; a cancelled pick does nothing.
    using Alert = std::function<void(const QString& description)>;
    void importCustomStamp(StampFilePicker& picker, Alert alert);
    // Removes at once. When the stamp is current, the current stamp falls back to the
    // symbol first (kept even when the removal then fails and `alert` is called).
    void removeCustomStamp(const CustomStampMgr::CustomStamp& stamp, const Alert& alert);

    CustomStampMgr& store() const { return m_store; }

private:
    EditorVM& m_vm;
    ToolOptionsState& m_state;
    CustomStampMgr& m_store;
};

} // namespace vesk
