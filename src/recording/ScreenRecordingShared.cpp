// The application's recorder: the session's screen and sound, names from the library.
#include "library/VideoStore.h"
#include "recording/ScreenRecordingSvc.h"

namespace vesk {

ScreenRecordingSvc& ScreenRecordingSvc::shared() {
    static ScreenRecordingSvc* recorder = [] {
        Environment env = sessionEnvironment();
        env.makeRecordingURL = [](const QDateTime& date) { return VideoStore::shared().makeRecordingURL(date); };
        return new ScreenRecordingSvc(std::move(env));
    }();
    return *recorder;
}

} // namespace vesk
