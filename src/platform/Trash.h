#pragma once

#include <QString>

#include <expected>

namespace vesk::Trash {

// Why an item could not be moved to or from the Trash: the operating-system error and
// what was being done.
struct Failure {
    int code = 0;
    QString message;
};

// Moves the file, link or folder at `path` into the desktop's Trash, as the freedesktop
// Trash specification describes, and answers where it now lies inside the Trash. An item
// on the home volume goes to $XDG_DATA_HOME/Trash; an item on another volume goes to that
// volume's ".Trash/<uid>" (only when ".Trash" is a sticky folder and not a link) or
// ".Trash-<uid>". A volume without a usable Trash refuses the move: nothing is ever
// copied across volumes or unlinked. Any thread.
//
// Qt's own QFile::moveToTrash (6.4) is not used: it loops forever when the record in the
// Trash cannot be created for any reason but a taken name (a long file name, a full or
// read-only Trash), and it moves the item below the current folder when the home data
// folder does not exist.
std::expected<QString, Failure> moveToTrash(const QString& path);

// Puts an item that moveToTrash moved to `pathInTrash` back at `originalPath` and
// removes its .trashinfo record. Nothing that has appeared at `originalPath` meanwhile
// is replaced: the item then stays in the Trash and the answer is false.
bool restore(const QString& pathInTrash, const QString& originalPath);

} // namespace vesk::Trash
