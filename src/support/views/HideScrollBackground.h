#pragma once

class QPlainTextEdit;

namespace vesk {

// Lets the rounded background drawn behind a text editor show through it: no frame, no
// filled viewport, a transparent base. Its scroll bar keeps its own look.
void hideScrollBackground(QPlainTextEdit* editor);

} // namespace vesk
