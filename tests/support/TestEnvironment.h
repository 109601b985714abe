#pragma once

#include <QString>

namespace vesk::test {

// The private folder this test process runs in: HOME and the XDG folders point inside
// it, so no test ever touches the user's own settings, library or stamps.
QString sandboxRoot();

} // namespace vesk::test
