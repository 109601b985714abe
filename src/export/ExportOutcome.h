#pragma once

namespace vesk {

// How an export that runs under the export progress sheet ended: completed (the output
// file is in place) or cancelled (it stopped because cancellation was asked for); neither
// means it failed.
struct ExportOutcome {
    bool completed = false;
    bool cancelled = false;

    static ExportOutcome success() { return {true, false}; }
    static ExportOutcome cancellation() { return {false, true}; }
    static ExportOutcome failure() { return {false, false}; }
    bool operator==(const ExportOutcome&) const = default;
};

} // namespace vesk
