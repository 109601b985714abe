#pragma once

#include "video/CursorPoint.h"

#include <QByteArrayView>
#include <QString>

#include <vector>

namespace vesk {

// The cursor telemetry of a recording: the file "<movie name without extension>.cursor.json"
// beside the movie, as the recorder writes it. Either an object whose "points" and
// "clicks" hold arrays of entry objects (other keys, the version "v" among them, are
// ignored), or an array of entry objects, which are the positions alone. An entry counts
// when "t" is an exact integer from 0 to 2^53 and "cx" and "cy" are numbers from 0 to 1;
// other entries are dropped one by one, while a list with any element that is not an
// object is dropped whole. Anything else (not JSON, nested deeper than the JSON depth
// limit, a top level that is neither an object nor an array) gives two empty lists.
//
// The text is read in one streaming pass that builds the two lists directly: a full
// 32 MiB file holds several million JSON values, far more than a tree of it should cost.
// Pure; any thread.
struct CursorTelemetry {
    // The largest telemetry file read; a larger one reads as empty.
    static constexpr qint64 kMaxFileBytes = 33'554'432;

    std::vector<CursorPoint> points; // ascending by time, ties in file order
    std::vector<CursorPoint> clicks; // the same

    // The telemetry file of the movie at `moviePath`.
    static QString pathForMovie(const QString& moviePath);
    // Reads the file through the bounded read; a file that cannot be read, or is larger
    // than kMaxFileBytes, gives two empty lists. Never fails.
    static CursorTelemetry read(const QString& path);
    static CursorTelemetry parse(QByteArrayView json);
};

} // namespace vesk
