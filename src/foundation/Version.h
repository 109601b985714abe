#pragma once

#include <QString>

namespace vesk {

// The version and build number this program was built as.
QString applicationVersion();
int buildNumber();

// The application's identifier: what outside stores (the Secret Service, the system log)
// know this program by. Fixed for the life of the product, so items kept under it by an
// earlier version stay found.
inline constexpr const char* kApplicationIdentifier = "app.vesk.Vesk";
QString applicationIdentifier();

} // namespace vesk
