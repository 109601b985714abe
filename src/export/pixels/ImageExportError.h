#pragma once

#include "foundation/Error.h"

#include <optional>

namespace vesk {

// Why an image export failed. Callers log it as domain and code or map the cases they care
// about to messages of their own; it carries no user-facing text.
enum class ImageExportError {
    unsupportedExtension,  // the destination's extension belongs to no format
    extensionMismatch,     // it belongs to another format
    renderFailed,          // the final image could not be rendered
    encodeFailed,          // the bitmap or the encoder could not be made or finished
    replaceFailed,         // the destination is a folder, or replacing it failed
    managedTarget,         // the destination lies inside the managed library
    symbolicLinkTarget,    // the destination is a symbolic link
    approvedTargetChanged, // the destination no longer resolves to the approved file
};

inline constexpr const char* kImageExportErrorDomain = "vesk.ImageExportError";

// The error as the application's Error: this domain, the case's position as its code.
Error toError(ImageExportError error);
// The case an Error stands for, when it is one of these.
std::optional<ImageExportError> imageExportError(const Error& error);

} // namespace vesk
