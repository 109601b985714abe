#pragma once

#include <QString>

namespace vesk {

// The localisation lookup of user-visible texts: the English text is the key. Without a
// translation installed the English text comes back unchanged.
QString localized(const char* englishText);

} // namespace vesk
