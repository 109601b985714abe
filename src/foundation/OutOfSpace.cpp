#include "foundation/OutOfSpace.h"

#include <cerrno>

namespace vesk {

bool isOutOfSpace(const Error& error) {
    // A chain is short, but one that leads back into itself must not hang the caller.
    int depth = 0;
    for (const Error* e = &error; e && depth < 32; e = e->underlying.get(), ++depth) {
        if (e->domain == QLatin1StringView(FileError::kDomain) && e->code == FileError::kWriteOutOfSpace)
            return true;
        if (e->domain == QLatin1StringView("posix") && (e->code == ENOSPC || e->code == EDQUOT || e->code == EFBIG))
            return true;
    }
    return false;
}

} // namespace vesk
