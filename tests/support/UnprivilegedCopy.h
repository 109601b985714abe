#pragma once

namespace vesk::test {

// For a check that needs threads and event loops, which a forked child cannot run (see
// runWithoutRootPrivileges): under root the test program is started again with only the
// current test, as "nobody" from its first instruction, and that run's verdict is
// recorded here; the caller then returns. Without root it answers false and the test goes
// on in this process, where file permissions hold already.
bool ranInUnprivilegedCopy();

// Called first in main: makes this process "nobody" when it is such a copy.
void becomeUnprivilegedCopyIfAsked();

} // namespace vesk::test
