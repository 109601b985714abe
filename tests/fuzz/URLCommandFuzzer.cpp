// Feeds arbitrary bytes, as the text of a URL command, to the handler of "vesk" URLs with
// a clock that gives every input full buckets. It must accept exactly the texts of at most
// 8192 bytes that parse as URLs, route each accepted one once (a capture request from the
// link source, carrying recording options exactly for the recording modes, or at most one
// recording call), and route nothing whose scheme is not exactly "vesk".

#include "FuzzSupport.h"
#include "app/shell/RecordingCommandPort.h"
#include "app/shell/URLCommandHandler.h"
#include "foundation/SteadyClock.h"

#include <QCoreApplication>
#include <QUrl>

#include <cstdint>
#include <vector>

namespace {

using namespace vesk;

// Ten seconds later at every reading: the buckets are always full again.
class LeapingClock final : public SteadyClock {
public:
    std::chrono::nanoseconds now() const override { return m_now += std::chrono::seconds(10); }

private:
    mutable std::chrono::nanoseconds m_now{0};
};

class CountingRecording final : public shell_model::RecordingCommandPort {
public:
    RecordingState state() const override { return m_state; }
    void pause() override { ++calls; }
    void resume() override { ++calls; }
    void stop() override { ++calls; }
    void setState(RecordingState state) { m_state = state; }
    int calls = 0;

private:
    RecordingState m_state = RecordingState::idle;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    static LeapingClock clock;
    static CountingRecording recording;
    std::vector<CaptureRequest> requests;
    shell_model::URLCommandHandler handler(clock, [&](const CaptureRequest& r) { requests.push_back(r); }, recording);
    // The first byte picks the engine's state; the rest is the URL.
    recording.setState(static_cast<RecordingState>(data[0] % 5));
    recording.calls = 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    const bool admitted = handler.handle(text);
    const bool shouldAdmit = !text.isEmpty() && text.toUtf8().size() <= shell_model::URLCommandHandler::kMaxURLBytes &&
                             QUrl(text, QUrl::StrictMode).isValid();
    if (admitted != shouldAdmit)
        fuzz::failCheck("admission differs from the size and syntax rule for", text.left(200));
    QCoreApplication::processEvents();

    if (requests.size() + std::size_t(recording.calls) > (admitted ? 1u : 0u))
        fuzz::failCheck("more than one command routed for", text.left(200));
    if (!requests.empty()) {
        const CaptureRequest& request = requests.front();
        if (!text.startsWith(QLatin1String("vesk:")))
            fuzz::failCheck("a capture routed for another scheme:", text.left(200));
        if (request.source != CaptureRequest::Source::urlScheme)
            fuzz::failCheck("a link's capture request not from the link source");
        if (request.recordingConfig.has_value() != CaptureModes::isRecordingMode(request.mode))
            fuzz::failCheck("recording options do not follow the mode for", text.left(200));
    }
    if (recording.calls > 0 && !text.startsWith(QLatin1String("vesk:")))
        fuzz::failCheck("a recording command routed for another scheme:", text.left(200));
    return 0;
}
