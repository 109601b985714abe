#pragma once

#include "foundation/Error.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

namespace vesk {

class Defaults;

// Where debug reports go: an HTTPS base address (the report goes to its path "/debug") and
// the certificate authorities to trust for it (empty: the system's store).
struct SupportEndpoint {
    QUrl base;
    QString caFile;
    // The whole exchange, connection included, ends after this.
    std::chrono::milliseconds requestTimeout{std::chrono::seconds(30)};
};

// Uploads debug logs to the support service and owns the text rules every stored or sent
// debug log passes: redaction of personal content, reduction to ASCII per line, and a byte
// budget that keeps the newest text. Logs nothing itself; callers log errorSummary().
//
// The upload and the cool-down run on the GUI thread; the text rules are pure and may run
// anywhere.
class DebugReportAPI : public QObject {
    Q_OBJECT
public:
    enum class SendError { http, cooldown, busy, malformed, server };

    static constexpr const char* kDomain = "vesk.debugReport";
    // Errors of this domain carry the HTTP status as their code.
    static constexpr const char* kHttpDomain = "vesk.debugReport.http";
    // An answer that is not the JSON the service sends.
    static constexpr const char* kDecodeDomain = "vesk.debugReport.decode";

    static constexpr const char* kCooldownKey = "vesk.debugReportCooldownUntil";
    static constexpr qint64 kLogTailLimit = 262'144;
    static constexpr qint64 kMaxRequestBody = 276'480;
    static constexpr qint64 kMaxResponseBody = 16'384;
    static constexpr int kCooldownSeconds = 60;
    static constexpr const char* kTruncationMarker = "[Earlier debug logs truncated]\n";

    // Seconds since 1970, as the cool-down is stored.
    using WallClock = std::function<double()>;
    static double systemWallClock();

    // Over the build's endpoint and the shared defaults.
    static DebugReportAPI& shared();
    // The endpoint this build was configured with (empty when none).
    static SupportEndpoint builtInEndpoint();

    DebugReportAPI(SupportEndpoint endpoint, Defaults& defaults, WallClock wallClock = &systemWallClock,
                   QObject* parent = nullptr);

    // True when the endpoint is a usable HTTPS address; without one every send fails with
    // `malformed`, and the Logs page shows sending as not available.
    bool isAvailable() const;
    // Whole seconds until the next upload may start, 0 to 60.
    int cooldownRemaining() const;
    // True from the moment an upload passed its checks until its result is delivered.
    bool isUploading() const { return m_sending; }

    // Sends `logs` (raw; prepared here) with the version label. `done` receives the code the
    // service issued, or the error, on the GUI thread: at once for the checks made before any
    // network traffic (busy, cool-down, nothing to send), later for the rest. `done` is
    // dropped when this object is destroyed first.
    using Completion = std::function<void(Result<int>)>;
    void send(const QString& logs, const QString& appVersion, Completion done);

    static QString redactLogs(const QString& text);
    // At most `maxBytes` UTF-8 bytes of the end of `text`, behind the truncation marker when
    // the limit leaves room for it; never splits a character.
    static QString truncateLogs(const QString& text, qint64 maxBytes);
    // redactLogs, then each line rewritten and reduced to ASCII (and redacted again where that
    // spelled out a letter), then the log tail limit.
    static QString prepareLogs(const QString& text);
    // prepareLogs without the tail limit. Every step works within a line, so the lines of a
    // text can be prepared apart, joined, and cut once:
    // prepareLogs(a + "\n" + b) == truncateLogs(prepareLines(a) + "\n" + prepareLines(b), kLogTailLimit).
    static QString prepareLines(const QString& text);
    // The compact JSON body, its log text cut until the body fits kMaxRequestBody.
    static Result<QByteArray> encodeRequestBody(const QString& logs, const QString& appVersion);

    static Error error(SendError error, int httpStatus = 0);
    // A short machine-readable text ("stage=... code=..."), without any message text.
    static QString errorSummary(const Error& error);

private:
    void finishUpload(Result<int> result, const Completion& done);

    SupportEndpoint m_endpoint;
    Defaults& m_defaults;
    WallClock m_wallClock;
    bool m_sending = false;
};

} // namespace vesk
