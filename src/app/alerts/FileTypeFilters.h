#pragma once

#include "app/model/ExportedFilePicker.h"

#include <QStringList>

#include <vector>

namespace vesk {

// The name filters of an open panel that offers `types`: first one filter that takes
// every offered kind at once ("MPEG-4 movie, Movie (*.mp4 *.mkv)"), then one per kind.
QStringList fileTypeNameFilters(const std::vector<ExportedFilePicker::FileType>& types);

} // namespace vesk
