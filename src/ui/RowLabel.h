#pragma once

#include <QLabel>

namespace vesk {

// The leading label of a control row in a panel: the localized key in the caption face,
// the placeholder colour, 58 wide, one line.
QLabel* rowLabel(const char* key, QWidget* parent = nullptr);

} // namespace vesk
