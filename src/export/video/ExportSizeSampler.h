#pragma once

#include "export/video/ExportGeometry.h"
#include "export/video/VideoExportSession.h"
#include "foundation/Error.h"

#include <stop_token>

namespace vesk::ExportSizeSampler {

// How much of the edit is encoded: stretches spread evenly over the output, each long
// enough for the encoder's look-ahead and reference pictures to settle as they do in the
// whole movie.
struct Options {
    int stretches = 4;
    double stretchSeconds = 1;
};

// Encodes a few stretches of the export `job` describes (its source, edit, frame
// settings, webcam, size and rate; the destination and sound are not used) exactly as
// the export draws and encodes them, each stretch as a movie of its own kept in memory,
// and counts what the encoder wrote. The movie's size follows with
// estimatedExportFileSize: how much a picture costs depends on what it shows, which no
// formula of size and rate knows. Runs on the calling thread; gives up, failing, once
// `stop` asks.
Result<ExportEncodeSample> sample(const VideoExportJob& job, const Options& options, std::stop_token stop = {});

} // namespace vesk::ExportSizeSampler
