#pragma once

#include <QString>

namespace vesk {

// The version and build number this program was built as.
QString applicationVersion();
int buildNumber();

} // namespace vesk
