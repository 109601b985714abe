/*
 * Feeds a stamp chooser: it turns the category and search text held in the shared view state into
 * lists of built-in and custom stamps, and writes the chosen stamp to the tool styles. The lists
 * are built afresh on each call, so a change to the state or the store shows at the next read. A
 * choice lives in two style fields, an image path and a symbol, and a set path outranks the
 * symbol. Selecting, importing and removing stamps keep that pair consistent.
 */
#include "inspector/StampLibraryModel.h"

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "inspector/StampFilePicker.h"
#include "inspector/ToolOptionsState.h"

#include <QDir>

namespace vesk {

namespace {

// Blanks and tabs only: the search is plain text and other white space is part of it.
QString trimBlanksAndTabs(const QString& text) {
    // Both ends move inward and stop where they meet, so text of blanks alone gives an empty
    // string. For " \tStar ", begin stops at 2 and end at 6, which leaves the four characters
    // "Star".
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QString StampLibraryModel::fallbackSymbol() {
    const auto& categories = builtInStampCategories();
    if (!categories.empty() && !categories.front().items.empty())
        return categories.front().items.front().symbol;
    return QStringLiteral("checkmark.circle.fill");
}

StampLibraryModel::StampLibraryModel(EditorVM& vm, ToolOptionsState& state, CustomStampMgr& store)
    : m_vm(vm), m_state(state), m_store(store) {}

QString StampLibraryModel::query() const { return trimBlanksAndTabs(m_state.stampSearch).toLower(); }

std::vector<StampPreset> StampLibraryModel::builtInStampsForCategory() const {
    std::vector<StampPreset> presets;
    const auto& category = m_state.stampCategory;
    for (const StampCategory& c : builtInStampCategories()) {
        if (!category) {
            presets.insert(presets.end(), c.items.begin(), c.items.end());
        } else if (c.name == *category) {
            return c.items; // the first category of that name only
        }
    }
    // Without a category this holds the items of all categories in order; with a key that no
    // built-in category bears, it is empty.
    return presets;
}

std::vector<StampPreset> StampLibraryModel::filteredBuiltInStamps() const {
    std::vector<StampPreset> presets = builtInStampsForCategory();
    const QString q = query();
    if (q.isEmpty())
        return presets;
    // A preset goes only when neither its symbol nor its label contains the query. The query is
    // already in lower case, so "Check" finds "checkmark.circle.fill".
    std::erase_if(presets, [&](const StampPreset& p) {
        return !p.symbol.toLower().contains(q) && !p.label.toLower().contains(q);
    });
    return presets;
}

std::vector<CustomStampMgr::CustomStamp> StampLibraryModel::filteredCustomStamps() const {
    // With no category chosen this also returns nothing, so custom stamps are listed only under
    // their own chip.
    if (m_state.stampCategory != customCategory())
        return {};
    std::vector<CustomStampMgr::CustomStamp> stamps = m_store.customStamps();
    const QString q = query();
    if (!q.isEmpty()) // the label only: the file name is an id the user never chose
        std::erase_if(stamps, [&](const auto& s) { return !s.label.toLower().contains(q); });
    return stamps;
}

std::vector<std::optional<QString>> StampLibraryModel::chipKeys() const {
    // The empty key comes first and stands for no category filter.
    std::vector<std::optional<QString>> keys{std::nullopt};
    for (const StampCategory& c : builtInStampCategories())
        keys.emplace_back(c.name);
    if (!m_store.customStamps().empty())
        keys.emplace_back(customCategory());
    return keys;
}

bool StampLibraryModel::isChipSelected(const std::optional<QString>& key) const {
    return m_state.stampCategory == key;
}

QString StampLibraryModel::customStampPath(const CustomStampMgr::CustomStamp& stamp) const {
    return QDir(m_store.dir()).filePath(stamp.filename);
}

bool StampLibraryModel::isBuiltInSelected(const QString& symbol) const {
    // The path must be tested too, because an import sets it and leaves the earlier symbol in
    // place.
    return !m_vm.styles()->stampImagePath() && m_vm.styles()->stampSymbol() == symbol;
}

bool StampLibraryModel::isCustomSelected(const CustomStampMgr::CustomStamp& stamp) const {
    // Selection is a comparison of path strings, so every writer of the path has to build it with
    // customStampPath.
    return m_vm.styles()->stampImagePath() == customStampPath(stamp);
}

void StampLibraryModel::selectBuiltInStamp(const QString& symbol) {
    m_vm.styles()->setStampSymbol(symbol);
    m_vm.styles()->setStampImagePath(std::nullopt);
}

void StampLibraryModel::selectCustomStamp(const CustomStampMgr::CustomStamp& stamp) {
    m_vm.styles()->setStampImagePath(customStampPath(stamp));
    m_vm.styles()->setStampSymbol(QString());
}

void StampLibraryModel::setStampCategory(const std::optional<QString>& key) { m_state.stampCategory = key; }

void StampLibraryModel::importCustomStamp(StampFilePicker& picker, Alert alert) {
    picker.pickPng(QStringLiteral("Import"), [this, alert = std::move(alert)](std::optional<QString> path) {
        if (!path)
            return;
        // A failed import returns before the style or the category is touched.
        const Result<CustomStampMgr::CustomStamp> stamp = m_store.importStamp(*path);
        if (!stamp) {
            if (alert)
                alert(stamp.error().description);
            return;
        }
        m_vm.styles()->setStampImagePath(customStampPath(*stamp));
        m_state.stampCategory = customCategory();
    });
}

void StampLibraryModel::removeCustomStamp(const CustomStampMgr::CustomStamp& stamp, const Alert& alert) {
    if (isCustomSelected(stamp)) {
        m_vm.styles()->setStampImagePath(std::nullopt);
        // The symbol is empty if the stamp was chosen through selectCustomStamp; after an import
        // the earlier symbol may remain and becomes the selection again.
        if (m_vm.styles()->stampSymbol().isEmpty())
            m_vm.styles()->setStampSymbol(fallbackSymbol());
    }
    if (const Result<void> removed = m_store.removeStamp(stamp.id); !removed && alert)
        alert(removed.error().description);
}

} // namespace vesk
