#pragma once

// Internal to the media layer: includes FFmpeg's headers.

#include "foundation/Error.h"
#include "media/DisplayOrientation.h"
#include "media/MediaHandles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QSize>

namespace vesk::media {

enum class DecoderThreads {
    // Slice threads only: the first frame comes out of the first packet (probes).
    lowLatency,
    // Frame and slice threads: best throughput for decoding runs.
    throughput,
};

// An opened decoder for `stream`.
Result<CodecContextPtr> openDecoder(const AVStream* stream, DecoderThreads threads);

// The display matrix of the stream, turned into an orientation.
DisplayOrientation streamOrientation(const AVStream* stream);

// The size a frame of the stream is shown at: the coded size corrected by the sample
// aspect ratio (non-square pixels), then turned upright.
QSize uprightDisplaySize(const AVStream* stream, QSize coded, const DisplayOrientation& orientation);

// `size` scaled down to fit `limit` (a width or height of 0 in `limit` is no limit),
// keeping its aspect ratio; never enlarged, never below 1 x 1.
QSize fitWithin(QSize size, QSize limit);

} // namespace vesk::media
