#pragma once

#include "capture/CaptureMode.h"
#include "capture/RecordingDeepLinkConfig.h"
#include "foundation/RawValueTable.h"

#include <optional>

namespace vesk {

// What the user asked to capture and where the request came from. Passed by value to the
// capture coordinator, which keeps nothing of it but the recording options.
struct CaptureRequest {
    // Who asked. onboarding and api are accepted everywhere although nothing in the
    // application makes such requests yet.
    enum class Source { urlScheme, menuBar, mainWindow, onboarding, api };

    CaptureMode mode = CaptureMode::area;
    Source source = Source::menuBar;
    // Only recording links carry options.
    std::optional<RecordingDeepLinkConfig> recordingConfig;

    bool operator==(const CaptureRequest&) const = default;
};

inline constexpr RawValueTable<CaptureRequest::Source, 5> kCaptureRequestSources{{{
    {CaptureRequest::Source::urlScheme, "urlScheme"},
    {CaptureRequest::Source::menuBar, "menuBar"},
    {CaptureRequest::Source::mainWindow, "mainWindow"},
    {CaptureRequest::Source::onboarding, "onboarding"},
    {CaptureRequest::Source::api, "api"},
}}};

namespace CaptureRequestSources {
inline QString toRaw(CaptureRequest::Source s) { return kCaptureRequestSources.toRaw(s); }
inline std::optional<CaptureRequest::Source> fromRaw(QStringView raw) { return kCaptureRequestSources.fromRaw(raw); }

// Requests from our own windows bring the main window back in front when the capture is
// called off; the others put it back behind the windows the user was working in.
constexpr bool isFromAppWindow(CaptureRequest::Source s) {
    return s == CaptureRequest::Source::mainWindow || s == CaptureRequest::Source::onboarding;
}
} // namespace CaptureRequestSources

} // namespace vesk
