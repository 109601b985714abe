#pragma once

#include "foundation/Error.h"

#include <QString>

namespace vesk::RuntimeFolder {

// The per-user folder of Vesk's runtime files: "$XDG_RUNTIME_DIR/vesk", or "/tmp/vesk-<uid>"
// when the session has no runtime folder.
QString defaultPath();

// Creates `path` with mode 0700 when it does not exist, then checks what is there with
// lstat: it must be a real folder (not a link), owned by this user, with mode 0700. Anything
// else fails with a description that says why, and the folder is then not to be used: a
// folder another user can enter or own would let them answer in our place or read what
// other programs hand over.
Result<void> prepare(const QString& path);

} // namespace vesk::RuntimeFolder
