#pragma once

#include "foundation/Error.h"

#include <QString>

namespace vesk {

// The per-user install the updater may change: "versions/<name>/" holds each installed
// version, "current" is a symbolic link to "versions/<name>", and the launcher in
// ~/.local/bin points through "current". Nothing outside this folder is touched.
class UserInstall {
public:
    explicit UserInstall(QString root) : m_root(std::move(root)) {}

    // "$XDG_DATA_HOME/vesk/app" ("~/.local/share/vesk/app" when unset).
    static QString defaultRoot();

    const QString& root() const { return m_root; }
    QString versionsFolder() const;
    QString currentLink() const;

    // The name of the version "current" points at. Refused as damaged when "versions" is
    // not a real folder of this user, "current" is not a link, or it leads anywhere but
    // straight into a version folder.
    Result<QString> currentVersion() const;

    // Points "current" at "versions/<name>" in one rename of a fresh link, so a reader sees
    // either the old or the new target, never none.
    Result<void> activate(const QString& name) const;

    // Removes every version folder but the two named.
    void removeVersionsExcept(const QString& keep, const QString& alsoKeep) const;

    static Error damaged();

private:
    QString m_root;
};

} // namespace vesk
