#pragma once

#include "capture/scroll/stitch/CaptureOutcome.h"
#include "capture/scroll/stitch/GrayFrame.h"
#include "capture/scroll/stitch/StitchedImage.h"

#include <QImage>

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

// The pure image routines of scroll capture: how far the content moved between two frames,
// whether it moved at all, and how the new rows join the stitched image. They keep no state,
// throw nothing and log nothing; every failure is an absent plan, false or no image. Callable
// from any thread.
//
// Coordinates: rows count from the top of a frame, columns from the left. An advance is the
// number of rows the content moved up: current row y shows what previous row y + advance
// showed.
namespace vesk::ScrollStitcher {

// The part of a frame that comparisons read: columns inset ..< inset + innerWidth, rows
// top ..< top + bandHeight.
struct Band {
    int inset = 0;
    int top = 0;
    int innerWidth = 0;
    int bandHeight = 0;
    bool operator==(const Band&) const = default;
};

// How a frame extends the stitched image.
struct AppendPlan {
    int width = 0;        // width of the stitched output the plan asks for
    int advanceRows = 0;  // rows the frame adds below the stitched image
    int nextStartRow = 0; // first new row of the frame: max(0, frame height - advanceRows)
    bool operator==(const AppendPlan&) const = default;
};

// The edge-weighted comparison of two gray frames that every registration rests on.
struct InformativePixelComparison {
    float difference = std::numeric_limits<float>::infinity(); // weighted disagreement, 0 = identical
    float changedRatio = 1;       // share of informative samples that changed
    float changedColumnRatio = 1; // share of sampled columns with a changed sample
    int evidenceCount = 0;        // informative samples
    bool operator==(const InformativePixelComparison&) const = default;
};

// The comparison band of a width x height frame for an inset fraction (0.3: a narrow
// central band; 0.02: nearly the full width).
Band band(int width, int height, double insetFraction);

// The advance from `previous` to `current` (both of imageWidth x imageHeight) near `prior`
// (0 or less: no prior), or none when no advance is verified or, with `requireUniqueMatch`,
// when two distinct advances explain the frames about equally well.
std::optional<AppendPlan> findOverlap(const GrayFrame& previous, const GrayFrame& current, int imageWidth,
                                      int imageHeight, int prior, const Band& band, bool useEdgeCells,
                                      bool requireUniqueMatch);

// The registration of a frame against the last frame of the same size, as frame processing
// runs it: findOverlap with the wide band and mean profiles, then, when that finds nothing,
// with nearly the full width and edge cells, both unique, over the rows above a bar that
// stays fixed at the bottom of both frames. No plan for frames under 80 x 140 pixels.
std::optional<AppendPlan> findFrameAdvance(const QImage& last, const GrayFrame& lastGray, const QImage& frame,
                                           const GrayFrame& frameGray, int prior);

// True when `current` shows `previous`'s content without movement.
// `previousGray`, when given with the previous image's size, stands for its rendering.
bool isFrameStationary(const QImage& previous, const QImage& current, const GrayFrame& currentGray, int prior,
                       const GrayFrame* previousGray = nullptr);

// Pearson correlation of two equally long vectors in -1...1, or -infinity when it cannot
// be computed (empty, different lengths, either vector flat).
float normalizedCrossCorrelation(std::span<const float> a, std::span<const float> b);

// Compares `second` row y with `first` row y + shift over the band's sampled pixels.
InformativePixelComparison compareInformativePixels(const GrayFrame& first, const GrayFrame& second, const Band& band,
                                                    int shift);

// True when both images have the same size and layout and equal bytes.
bool imagesHaveIdenticalBytes(const QImage& a, const QImage& b);

// The stitched image extended by the frame's rows nextStartRow ..< height - fixedBottomRows,
// which must number advanceRows (> 0); the frame's last fixedBottomRows rows become the held
// footer (none when 0, which is the plain composition). No image when the rows do not fit.
std::optional<StitchedImage> composeAppended(const StitchedImage& stitched, const QImage& frame, int width,
                                             int advanceRows, int nextStartRow, int fixedBottomRows = 0);

// A movement of 1 to 7 rows, which findOverlap cannot report.
std::optional<AppendPlan> findSmallAdvance(const QImage& previous, const QImage& current, const GrayFrame& previousGray,
                                           const GrayFrame& currentGray);

// True when the frame's rows startRow ..< startRow + rows equal the last `rows` rows of the
// stitched content byte for byte (both `width` wide).
bool isDuplicateTail(const StitchedImage& reference, const QImage& frame, int width, int rows, int startRow);

// Registers the frame directly against the bottom of the stitched content.
std::optional<AppendPlan> recoverFromStitchedTail(const StitchedImage& stitched, const QImage& frame,
                                                  const GrayFrame& frameGray);

// Bytes held after appending `newRows` to a stitched image of `stitchedRows` rows at
// `outputWidth`, plus the working copies of one frame (18 bytes a pixel), in 64 bits.
std::int64_t appendSizeEstimate(int outputWidth, int stitchedRows, int newRows, int frameWidth, int frameHeight);

// Where the plan of an append came from: the last frame (its advance is a movement between
// two frames of equal size) or the stitched tail.
enum class PlanSource { lastFrame, stitchedTail };

// Appends the frame under `plan`, holding a bar fixed at the bottom of the viewport aside
// (see fixedBottomRows) so that it is neither repeated at every seam nor hides the content
// it covered: the new rows start where the stitched content ends and stop above the frame's
// own bar, which becomes the footer. Without such a bar this is composeAppended of the plan.
// A last-frame plan that advances past the rows below a bar of `fixedTopRows` at the top
// (a blank stretch longer than a frame) fills the rows no frame showed with the last
// frame's last content row.
std::optional<StitchedImage> appendFrame(const StitchedImage& stitched, const QImage& lastFrame, const QImage& frame,
                                         const AppendPlan& plan, PlanSource source, int fixedTopRows = 0);

namespace detail {

// The sizes the overlap search derives from the band, the image height and the prior.
struct SearchGeometry {
    int window = 0;          // rows of a template window
    int bottomMargin = 0;    // rows at the bottom that no advance may reach into
    int maxAdvance = 0;      // largest advance searched
    int expectedAdvance = 0; // where the search starts
    int tolerance = 0;       // how near the prior an ambiguous best match must be
};
SearchGeometry searchGeometry(const Band& band, int imageHeight, int prior);

std::vector<int> templateRows(int top, int bandHeight, int window);
std::vector<float> meanRowProfiles(const GrayFrame& gray, int inset, int innerWidth);
// Rows of 2 x cells floats: the cells' means, then their edges (planar, so that scoring
// reads both runs contiguously); `cells` receives the cell count.
std::vector<float> edgeRowProfiles(const GrayFrame& gray, int inset, int innerWidth, int bandHeight, int* cells);
std::vector<int> samplePositions(int from, int to, int count);
std::vector<int> candidateAdvances(int maxAdvance, int expected);

struct TailMatch {
    int row = 0;
    float best = -1;
    float second = -std::numeric_limits<float>::infinity();
};
TailMatch bestTailMatch(const QImage& tailSource, const GrayFrame& gray, int rows, int from, int to);
int exactTailOverlap(const QImage& upper, const QImage& lower);
std::vector<std::uint64_t> rowHashes(const GrayFrame& gray);

// Rows at the bottom (at most a quarter of the height) whose bytes are equal in two frames
// of the same size: a bar that stays put while the content scrolls.
int fixedBottomRows(const QImage& a, const QImage& b);

} // namespace detail

} // namespace vesk::ScrollStitcher
