/*
 * Reads the sandbox folder from the environment; empty when unset.
 */
#include "support/TestEnvironment.h"

namespace vesk::test {

QString sandboxRoot() { return qEnvironmentVariable("VESK_TEST_SANDBOX"); }

} // namespace vesk::test
