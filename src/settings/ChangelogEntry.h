#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace vesk {

// One release of the changelog among the application's resources: "## v<version> (<date>)"
// followed by "- " bullets. Read once per process.
struct ChangelogEntry {
    QUuid id; // fresh per parsed section; identity in lists only
    QString version;
    QString date;
    QStringList items;

    // The largest changelog file read; a longer one counts as missing.
    static constexpr qint64 kMaxFileBytes = 1024 * 1024;

    // The entries of this process: the file of the user's language completed by the base
    // file, built on first use and never again.
    static const std::vector<ChangelogEntry>& all();

    // Picks, reads, parses and merges, with `uiLanguages` as the user's preferred languages
    // and `read` giving a resource's text by name (absent when it cannot be read).
    using Reader = std::function<std::optional<QString>(const QString& name)>;
    static std::vector<ChangelogEntry> loadBundled(const QStringList& uiLanguages, const Reader& read);
    // The same over the system's languages and the compiled-in resources.
    static std::vector<ChangelogEntry> loadBundled();

    // The resource names tried for a language, in order (may repeat a name), ending with
    // the base "changelog".
    static QStringList candidateNames(const QString& language);
    // ":/changelog/<name>.txt", else ":/<name>.txt"; absent when missing, over the size
    // limit or not valid UTF-8.
    static std::optional<QString> readResource(const QString& name);
    // A file's text under the same rules (a Qt resource path or a file on disk).
    static std::optional<QString> readText(const QString& path);

    static std::vector<ChangelogEntry> parse(const QString& text);
    // The localised entries, then the base entries whose version none of them has.
    static std::vector<ChangelogEntry> merge(const std::vector<ChangelogEntry>& localized,
                                             const std::vector<ChangelogEntry>& fallback);
};

} // namespace vesk
