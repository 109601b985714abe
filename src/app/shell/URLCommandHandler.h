#pragma once

#include "app/shell/URLCommandAdmission.h"
#include "capture/CaptureMode.h"
#include "capture/CaptureRequest.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

namespace vesk {
class SteadyClock;
}

namespace vesk::shell_model {

class RecordingCommandPort;

enum class RecordingCommandAction { pause, resume, togglePause, stop };

// The "vesk" URL commands other programs, a later start of Vesk and the global hot keys
// send: "vesk://capture?mode=area" starts a capture, "vesk://recording/stop" (or
// "?action=stop") pauses, resumes or stops the running recording.
//
// Every URL is checked at once, in the order the commands arrive: at most 8192 bytes of
// UTF-8, well-formed, and admitted by the rate buckets of its host. Anything refused is
// dropped; the first refusal of the run is logged, later ones are silent, so a flood
// cannot flood the log too. An admitted URL is routed on a later turn of the event loop.
// GUI thread only.
class URLCommandHandler : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxURLBytes = 8192;
    using CaptureStarter = std::function<void(const CaptureRequest&)>;
    using QueryItems = QList<std::pair<QString, std::optional<QString>>>;

    // `startCapture` hands a request to the capture coordinator; `recording` is the
    // recording engine as the commands see it. Both must outlive the handler.
    URLCommandHandler(const SteadyClock& clock, CaptureStarter startCapture, RecordingCommandPort& recording,
                      QObject* parent = nullptr);

    // Checks and admits `text`; true when it will be routed. `sentAtSeconds`: when a later
    // start sent it, on the clock's time line (the machine's monotonic clock); a command that
    // waited for a busy instance is admitted as of then, not as one of a sudden burst.
    // Never later than now.
    bool handle(const QString& text, std::optional<double> sentAtSeconds = std::nullopt);
    // A command refused before it could be read (a hand-over over the size limit): counts
    // as a rejection.
    void rejectUnread();

    // Whether any URL has reached routing in this run (also one routing then refused).
    bool didReceiveURLDuringLaunch() const { return m_didReceiveURLDuringLaunch; }

    // The value of the first query item whose name matches `name` ignoring case; absent
    // when none matches or the first match has no value ("?mode&...").
    static std::optional<QString> queryValue(const QueryItems& items, const QString& name);
    static CaptureMode parseCaptureMode(const std::optional<QString>& value);
    static std::optional<RecordingCommandAction> parseRecordingAction(const std::optional<QString>& value);
    // The query of `url`, fully decoded, in order.
    static QueryItems queryItems(const QUrl& url);

signals:
    // A URL reached routing.
    void routed();

private:
    void reportRejection();
    void routeURLCommand(const QString& text, const QUrl& url);
    void handleCaptureCommand(const QueryItems& items);
    void handleRecordingCommand(const QUrl& url, const QueryItems& items);

    const SteadyClock& m_clock;
    CaptureStarter m_startCapture;
    RecordingCommandPort& m_recording;
    URLCommandAdmission m_urlAdmission;
    bool m_reportedURLFlood = false;
    bool m_didReceiveURLDuringLaunch = false;
};

} // namespace vesk::shell_model
