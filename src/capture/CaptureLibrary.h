#pragma once

#include "capture/CaptureResult.h"

#include <QFuture>
#include <QString>

#include <optional>

namespace vesk {

// What the capture coordinator needs of the capture library for every still capture, in
// this order: the image file written into the save folder, then the new entry at the
// head of the library, whose id the coordinator hands to the main window.
//
// The library implements it (src/library); the application shell registers that
// implementation at start-up. GUI thread, except where a method says otherwise.
class CaptureLibrary {
public:
    virtual ~CaptureLibrary() = default;

    // Encodes the result's image as PNG into the save folder under a name made from the
    // file-name template and the result's captureDate. The settings are read at the
    // call; encoding and writing run on a worker thread. The future gives the file's
    // path, or nothing when no file was written (the library has logged why).
    virtual QFuture<std::optional<QString>> writeImage(const CaptureResult& result) = 0;

    // Inserts a new image entry for the file that writeImage wrote at the head of the
    // library, stores the index and applies the library limit. Never fails.
    virtual void addCapture(const CaptureResult& result, const QString& filePath) = 0;

    // The id of the library's first (newest) entry; absent when the library is empty.
    virtual std::optional<QString> firstEntryId() const = 0;
};

} // namespace vesk
