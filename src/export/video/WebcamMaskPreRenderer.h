#pragma once

#include "foundation/Error.h"
#include "video/VideoVocabularies.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>

namespace vesk {

// The webcam picture as the export lays it over the frame: covered into the overlay's
// rectangle and cut to its shape, or stretched into it for `rect`. The export composes it
// straight into each frame, so no intermediate movie is written. Pure; any thread.
namespace WebcamMaskPreRenderer {

// Why the webcam could not be laid over the export. The texts are the ones the log shows.
enum class RenderError {
    // The webcam movie cannot be opened as a movie (payload: why).
    cannotCreateReader,
    // Its frames cannot be decoded (payload: why).
    readerFailed,
    missingVideoTrack,
    cancelled,
};
inline constexpr const char* kErrorDomain = "vesk.webcamMask";
// The error with its text; an empty payload reads "unknown error".
Error makeError(RenderError error, const QString& payload = {});
bool is(const Error& error, RenderError code);

// White inside the shape, black outside, antialiased, on sides rounded to whole pixels
// (1 for less than 2): an ellipse touching all four edges for `circle`, the whole
// rectangle for `rect`, corners of radius clamp(roundedRadius, 0, half the shorter side)
// for `rounded`. Format_Grayscale8; null when it cannot be allocated.
QImage makeMaskImage(WebcamMaskShape shape, QSizeF size, double roundedRadius);
// The mask as an alpha channel, for CompositionMode_DestinationIn.
QImage maskAlpha(const QImage& mask);

// The uniform scale that covers `target` with a picture of `imageSize`, centred on it;
// what falls outside the target is cut by the caller. Identity for an empty picture.
QTransform fitTransform(QSizeF imageSize, const QRectF& target);

// The webcam frame in a picture of `size`: stretched into it for `rect`, else covered
// and masked with `alpha` (maskAlpha of the shape at that size).
// Format_ARGB32_Premultiplied.
QImage maskedPicture(const QImage& frame, QSize size, WebcamMaskShape shape, const QImage& alpha);

// The width to decode a frame of `natural` size at so that it still covers `size` in
// both directions (the stretched `rect` too is then only ever shrunk); never more than
// the frame's own width.
int decodeWidth(QSize natural, QSize size);

} // namespace WebcamMaskPreRenderer

} // namespace vesk
