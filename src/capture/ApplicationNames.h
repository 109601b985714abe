#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <mutex>

namespace vesk {

// The names users know applications by, for the overlay's labels: the Name= of the desktop
// entry whose StartupWMClass (else whose file name) matches a window's class, compared
// without case; the class itself when no entry matches. The desktop entries of the XDG
// data folders are read once, on first use, from any thread.
class ApplicationNames {
public:
    static ApplicationNames& shared();

    // Reads the entries of `applicationFolders` (the "applications" folders of the XDG data
    // folders for the shared instance).
    explicit ApplicationNames(QStringList applicationFolders);

    QString nameForClass(const QString& windowClass) const;
    // Reads the entries now, so that a later lookup on the GUI thread finds them ready.
    void load() const;

    // WM_CLASS classes of web browsers, compared without case.
    static bool isBrowserClass(const QString& windowClass);

private:
    void readFolder(const QString& folder) const;

    QStringList m_folders;
    mutable std::once_flag m_loaded;
    mutable QHash<QString, QString> m_byStartupClass; // lower-case class -> name
    mutable QHash<QString, QString> m_byFileName;     // lower-case file name without .desktop -> name
};

} // namespace vesk
