#pragma once

#include <functional>

namespace vesk::test {

// Runs `check` where file permissions apply. Root ignores them, so under root (as in CI)
// `check` runs in a forked child that has become the unprivileged "nobody" user; files
// and folders it must reach need to be open to others. Returns what `check` returned,
// false when the child could not be made.
bool runWithoutRootPrivileges(const std::function<bool()>& check);

} // namespace vesk::test
