/*
 * Finds a display name for a window class by reading desktop entries from a list of folders into
 * two lookup tables, one keyed by startup class and one by file name. A lookup first makes sure
 * the tables are filled, then tries the startup class, then the file name, and falls back to the
 * class it was given. The tables are written only inside the one-time load, so lookups that follow
 * it read them without a lock. The browser check is a fixed list and needs no loaded entries.
 */
#include "capture/ApplicationNames.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <array>

namespace vesk {
namespace {

// Desktop entries are short; anything larger is not one.
constexpr qint64 kMaxEntryBytes = 256 * 1024;
// Counts every listed file, including those skipped as too large, unreadable or nameless.
constexpr int kMaxEntriesPerFolder = 5000;

struct Entry {
    QString name;
    QString startupClass;
};

Entry parseEntry(const QByteArray& text) {
    Entry entry;
    bool inMainGroup = false;
    for (const QByteArray& rawLine : text.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[')) {
            // Keys in other groups, such as the actions of an entry, can have a Name= of their own
            // and must not count.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        // The first Name= wins. Translated keys such as Name[de]= do not match this prefix, so the
        // untranslated name is taken.
        if (line.startsWith("Name=") && entry.name.isEmpty())
            entry.name = QString::fromUtf8(line.mid(5)).trimmed();
        else if (line.startsWith("StartupWMClass="))
            entry.startupClass = QString::fromUtf8(line.mid(15)).trimmed();
    }
    return entry;
}

} // namespace

ApplicationNames& ApplicationNames::shared() {
    static ApplicationNames names(QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation));
    return names;
}

ApplicationNames::ApplicationNames(QStringList applicationFolders) : m_folders(std::move(applicationFolders)) {}

void ApplicationNames::load() const {
    std::call_once(m_loaded, [this] {
        // The first folder is the user's own and wins over the system's.
        for (auto it = m_folders.crbegin(); it != m_folders.crend(); ++it)
            readFolder(*it);
    });
}

void ApplicationNames::readFolder(const QString& folder) const {
    QDir dir(folder);
    const QStringList files = dir.entryList({QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable, QDir::Name);
    int read = 0;
    for (const QString& file : files) {
        if (++read > kMaxEntriesPerFolder)
            break;
        QFile f(dir.filePath(file));
        if (f.size() > kMaxEntryBytes || !f.open(QIODevice::ReadOnly))
            continue;
        const Entry entry = parseEntry(f.read(kMaxEntryBytes));
        // Skipped before either insert, so a nameless entry cannot replace a name found in an
        // earlier folder.
        if (entry.name.isEmpty())
            continue;
        if (!entry.startupClass.isEmpty())
            m_byStartupClass.insert(entry.startupClass.toLower(), entry.name);
        // Drops the 8 characters of ".desktop": "Firefox.desktop" is stored under "firefox".
        m_byFileName.insert(file.chopped(8).toLower(), entry.name);
    }
}

QString ApplicationNames::nameForClass(const QString& windowClass) const {
    if (windowClass.isEmpty())
        return {};
    load();
    const QString key = windowClass.toLower();
    if (auto it = m_byStartupClass.constFind(key); it != m_byStartupClass.constEnd())
        return *it;
    if (auto it = m_byFileName.constFind(key); it != m_byFileName.constEnd())
        return *it;
    return windowClass;
}

bool ApplicationNames::isBrowserClass(const QString& windowClass) {
    static constexpr std::array kBrowsers{"firefox",      "firefox-esr",     "navigator",      "google-chrome",
                                          "chromium",     "chromium-browser", "microsoft-edge", "brave-browser",
                                          "opera",        "vivaldi-stable",  "org.gnome.epiphany", "falkon"};
    const QString key = windowClass.toLower();
    for (const char* browser : kBrowsers)
        if (key == QLatin1String(browser))
            return true;
    return false;
}

} // namespace vesk
