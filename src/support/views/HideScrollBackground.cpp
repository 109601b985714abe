/*
 * Clears each layer that could paint behind the text: frame, widget, viewport and palette base.
 */
#include "support/views/HideScrollBackground.h"

#include <QPlainTextEdit>

namespace vesk {

void hideScrollBackground(QPlainTextEdit* editor) {
    editor->setFrameShape(QFrame::NoFrame);
    editor->setBackgroundVisible(false);
    editor->setAutoFillBackground(false);
    editor->viewport()->setAutoFillBackground(false);
    QPalette palette = editor->palette();
    // Set for all three groups, or an opaque base would return when the window loses focus.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Base, Qt::transparent);
    editor->setPalette(palette);
}

} // namespace vesk
