#pragma once

#include "foundation/HotkeyBinding.h"

#include <optional>
#include <vector>

namespace vesk {

class Defaults;

// The user's global hot keys: capture URL → key sequence, stored under "vesk.globalHotkeys"
// as a JSON object text ({"vesk://capture?mode=area": "Ctrl+Shift+4", ...}, keys in Qt's
// portable form). The binding ids are the URLs, so a press is handled like the URL command.
namespace GlobalHotkeyBindings {

inline constexpr const char* kKey = "vesk.globalHotkeys";
inline constexpr const char* kAreaCaptureId = "vesk://capture?mode=area";

// Area capture on Ctrl+Shift+4, full screen on Ctrl+Shift+3; the other modes unbound.
std::vector<HotkeyBinding> defaults();

// The stored bindings; the defaults while nothing (or nothing readable) is stored. An entry
// whose keys are empty or not one key combination is unbound.
std::vector<HotkeyBinding> load(const Defaults& defaults);
void store(Defaults& defaults, const std::vector<HotkeyBinding>& bindings);

// The stored keys of `id`, as the desktop shows them ("Ctrl+Shift+4"); absent when the
// command has none.
std::optional<QString> keysText(const Defaults& defaults, const QString& id);

} // namespace GlobalHotkeyBindings

} // namespace vesk
