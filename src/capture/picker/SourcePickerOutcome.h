#pragma once

#include "foundation/RawValueTable.h"

#include <QRectF>
#include <QString>

#include <cstdint>
#include <variant>

namespace vesk {

// What the user picked in the source picker.
struct SourcePickerResult {
    // Record this display. `displayFrame` is the display's frame in global points with
    // the origin at the lower-left corner of the main screen (y up), the space the
    // recording set-up takes screen frames in.
    struct Display {
        std::uint32_t displayId = 0;
        QRectF displayFrame;
        friend bool operator==(const Display&, const Display&) = default;
    };
    // Record this window, which lies on the display `displayId`.
    struct Window {
        std::uint32_t windowId = 0;
        std::uint32_t displayId = 0;
        friend bool operator==(const Window&, const Window&) = default;
    };
    // Drag an area on the selection overlay instead.
    struct SwitchToArea {
        friend bool operator==(const SwitchToArea&, const SwitchToArea&) = default;
    };

    std::variant<Display, Window, SwitchToArea> value;

    friend bool operator==(const SourcePickerResult&, const SourcePickerResult&) = default;
};

// How one picker session ended.
struct SourcePickerOutcome {
    enum class Kind { picked, cancelled, superseded };
    struct Picked {
        SourcePickerResult result;
        friend bool operator==(const Picked&, const Picked&) = default;
    };
    struct Cancelled {
        friend bool operator==(const Cancelled&, const Cancelled&) = default;
    };
    // A newer session, or a new capture, replaced this one.
    struct Superseded {
        friend bool operator==(const Superseded&, const Superseded&) = default;
    };

    std::variant<Picked, Cancelled, Superseded> value;

    static SourcePickerOutcome picked(SourcePickerResult result) { return {Picked{std::move(result)}}; }
    static SourcePickerOutcome cancelled() { return {Cancelled{}}; }
    static SourcePickerOutcome superseded() { return {Superseded{}}; }

    Kind kind() const { return static_cast<Kind>(value.index()); }
    const SourcePickerResult* result() const {
        const auto* p = std::get_if<Picked>(&value);
        return p ? &p->result : nullptr;
    }

    friend bool operator==(const SourcePickerOutcome&, const SourcePickerOutcome&) = default;
};

inline constexpr RawValueTable<SourcePickerOutcome::Kind, 3> kSourcePickerOutcomeWords{{{
    {SourcePickerOutcome::Kind::picked, "picked"},
    {SourcePickerOutcome::Kind::cancelled, "cancelled"},
    {SourcePickerOutcome::Kind::superseded, "superseded"},
}}};

namespace SourcePickerOutcomes {
// The word log lines name the outcome by.
inline QString toRaw(SourcePickerOutcome::Kind kind) { return kSourcePickerOutcomeWords.toRaw(kind); }
inline std::optional<SourcePickerOutcome::Kind> fromRaw(QStringView raw) { return kSourcePickerOutcomeWords.fromRaw(raw); }
} // namespace SourcePickerOutcomes

} // namespace vesk
