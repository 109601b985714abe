#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace vesk {

// The entries lying directly in one folder, read once, with what the listing says each
// one is. Code that asks about many names in one folder (the library index, thousands of
// captures and their projects) reads the folder once instead of looking at each name.
// A listing is a snapshot: a caller that must be sure of a listed name still looks at it.
class FolderListing {
public:
    enum class Kind { missing, link, other, unknown };

    // Absent when the folder cannot be listed. Links in `folder` itself are followed.
    static std::optional<FolderListing> read(const QString& folder);

    Kind kindOf(const QString& name) const { return m_kinds.value(name, Kind::missing); }
    bool contains(const QString& name) const { return m_kinds.contains(name); }

private:
    QHash<QString, Kind> m_kinds;
};

} // namespace vesk
