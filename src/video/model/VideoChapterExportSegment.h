#pragma once

// The segment is the export's input; the model builds it from its chapters.
#include "export/video/VideoChapterExportSegment.h"
