#pragma once

#include "layers/CodableColor.h"

#include <QString>
#include <QUuid>

namespace vesk {

// A chapter as the export burns it into the picture's chapter bar: one for each active
// chapter, in chapter order, with the title and colour the editor displays for it
// (VideoEditorVM::activeChapters, chapterTitle and chapterColor). A plain value.
struct VideoChapterExportSegment {
    QUuid id;             // the chapter's
    double startSec = 0;  // source seconds
    double endSec = 0;
    QString title;        // its own title, else its default title
    CodableColor colorRGBA; // its own colour, else its palette colour
};

} // namespace vesk
