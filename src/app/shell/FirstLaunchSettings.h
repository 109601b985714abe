#pragma once

#include <QObject>

#include <chrono>
#include <functional>

namespace vesk {
class Defaults;
class TimerFactory;
} // namespace vesk

namespace vesk::shell_model {

class URLCommandHandler;

// The very first launch opens the settings window half a second in, unless a URL command
// reached routing by then (a script that started Vesk for a capture does not want it).
// The key "vesk.firstLaunchSettingsShown" is written when the step has run to its end, so
// a launch that could not open the window (`openSettings` absent) tries again next time.
class FirstLaunchSettings {
public:
    static constexpr const char* kKey = "vesk.firstLaunchSettingsShown";
    static constexpr std::chrono::milliseconds kDelay{500};

    // Nothing when the key is already set. `context` ends the pending step when destroyed.
    static void schedule(Defaults& defaults, TimerFactory& timers, const URLCommandHandler& urls, QObject* context,
                         std::function<void()> openSettings);
};

} // namespace vesk::shell_model
