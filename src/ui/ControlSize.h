#pragma once

#include <QFont>

namespace vesk {

// The sizes controls come in: regular is the application font, small and mini are the
// smaller faces that dense panels (inspectors, option panes) use.
enum class ControlSize { regular, small, mini };

// `base` at the size of `size`.
QFont controlFont(const QFont& base, ControlSize size);
// The caption face of panel labels and values: the small size.
inline QFont captionFont(const QFont& base) { return controlFont(base, ControlSize::small); }

} // namespace vesk
