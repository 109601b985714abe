#pragma once

#include <QImage>

#include <vector>

namespace vesk {

// One horizontal strip of an image that is recognised on its own.
struct OcrBand {
    int top = 0;    // first row in the image
    int height = 0; // rows
    // The median height of the runs of inked rows inside the band (about the height of a
    // text line); 0 for a band without ink.
    int medianLineHeight = 0;
};

// Cuts an 8-bit gray image into bands at blank gaps, so that several engines can share
// one image without ever cutting a line of text. A row is blank when fewer than kMinSteps
// of its neighbouring pixels differ by more than kBlankRange: the edges of a window or a
// frame it crosses do not make it a row of text, nor does a gradient. A gap of at least
// kMinGap blank rows is a place to cut
// (in its middle, so that both sides keep a margin). The bands carry about equal ink, at
// most `maxBands` of them; an image without such a gap is one band. A band taller than
// `maxRows` is cut again inside its gaps (a long blank stretch of a scroll capture gives
// way anywhere, keeping kMinGap / 2 blank rows beside the ink), so that no engine holds a
// very tall image as a whole.
namespace OcrBands {

inline constexpr int kBlankRange = 6;
inline constexpr int kMinSteps = 6;
inline constexpr int kMinGap = 8;

std::vector<OcrBand> cut(const QImage& gray, int maxBands, int maxRows = 1 << 30);

} // namespace OcrBands
} // namespace vesk
