#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QString>

#include <optional>
#include <vector>

namespace vesk {

// An image turned into what goes on the clipboard, by the user's copy preference: PNG
// (keepPNG), or JPEG of the image flattened onto white. A JPEG copy also offers PNG of the
// same flattened pixels: many applications read nothing but PNG images from the
// clipboard, and the flattened PNG keeps the JPEG's meaning (opaque, white where the image
// was transparent). That PNG starts encoding on a worker thread as soon as the flattened
// image exists, beside the JPEG, since a paste target usually asks for it at once.
struct ClipboardImagePayload {
    static constexpr const char* kPngType = "image/png";
    static constexpr const char* kJpegType = "image/jpeg";

    struct Entry {
        QString type;
        QByteArray data;
    };

    // Encoded now, in the order they are offered.
    std::vector<Entry> entries;
    // True when PNG is the copy's encoding, false for JPEG.
    bool isPNG = false;
    // JPEG copies: the flattened image, offered as PNG after the entries, and its PNG bytes
    // being made (empty when they cannot be).
    QImage pngOnDemand;
    QFuture<QByteArray> pngEncoding;

    // Nothing when no encoding worked (each failure logged).
    static std::optional<ClipboardImagePayload> make(const QImage& image, bool keepPNG);
    static std::optional<ClipboardImagePayload> pngPayload(const QImage& image);
    // The PNG bytes of the on-demand image; empty when it cannot be encoded.
    static QByteArray encodeOnDemandPng(const QImage& flattened);
};

} // namespace vesk
