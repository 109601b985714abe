/*
 * Takes a URL command from its text to a capture request or a call on the recording port. handle()
 * checks size, form and rate at once and queues the rest; routeURLCommand() runs later from the
 * event loop, checks the scheme, splits the query and picks the capture or the recording branch by
 * host. The static parsers turn text into values without touching the handler's state. Text they
 * do not know ends differently: a capture mode falls back to area, while a recording action is
 * refused.
 */
#include "app/shell/URLCommandHandler.h"

#include "app/shell/RecordingCommandPort.h"
#include "foundation/AppLogger.h"
#include "foundation/SteadyClock.h"

#include <QMetaObject>
#include <QStringList>
#include <QUrlQuery>

#include <algorithm>

namespace vesk::shell_model {

namespace {

QString textOf(RecordingCommandAction action) {
    switch (action) {
    case RecordingCommandAction::pause: return QStringLiteral("pause");
    case RecordingCommandAction::resume: return QStringLiteral("resume");
    case RecordingCommandAction::togglePause: return QStringLiteral("togglePause");
    case RecordingCommandAction::stop: return QStringLiteral("stop");
    }
    return {};
}

} // namespace

URLCommandHandler::URLCommandHandler(const SteadyClock& clock, CaptureStarter startCapture, RecordingCommandPort& recording,
                                     QObject* parent)
    : QObject(parent), m_clock(clock), m_startCapture(std::move(startCapture)), m_recording(recording) {}

bool URLCommandHandler::handle(const QString& text, std::optional<double> sentAtSeconds) {
    // Bytes, not characters: the limit bounds what we parse and keep.
    if (text.toUtf8().size() > kMaxURLBytes) {
        reportRejection();
        return false;
    }
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid()) {
        reportRejection();
        return false;
    }
    const double now = m_clock.nowSeconds();
    // A command that waited is counted at the time it was sent: sent at 100 and handled at 103, it
    // asks the bucket as of 100. A sending time ahead of the clock, such as 110, becomes 103. NaN
    // as the first argument passes through std::min, and the bucket then refuses it.
    if (!m_urlAdmission.admit(url.host(), sentAtSeconds ? std::min(*sentAtSeconds, now) : now)) {
        reportRejection();
        return false;
    }
    // The lambda holds its own copies, since the caller's text may be gone when it runs. A result
    // of true means admitted, not carried out: routing can still refuse the scheme, the host or
    // the action. If the handler is destroyed first, Qt drops the queued call.
    QMetaObject::invokeMethod(this, [this, text, url] { routeURLCommand(text, url); }, Qt::QueuedConnection);
    return true;
}

void URLCommandHandler::rejectUnread() { reportRejection(); }

void URLCommandHandler::reportRejection() {
    if (m_reportedURLFlood)
        return;
    m_reportedURLFlood = true;
    AppLogger::log(QStringLiteral("[AppDelegate] Invalid, oversized, or excessive URL commands rejected"), LogLevel::warning);
}

void URLCommandHandler::routeURLCommand(const QString& text, const QUrl& url) {
    AppLogger::log(QStringLiteral("[AppDelegate] Received URL scheme command"), LogLevel::info);
    m_didReceiveURLDuringLaunch = true;
    emit routed();

    // QUrl lowers the scheme, so "VESK:" would pass a check on the parsed URL; the scheme
    // must be exactly ours as it was written.
    if (url.scheme().isEmpty() || !text.startsWith(QLatin1String("vesk:"))) {
        AppLogger::log(QStringLiteral("[AppDelegate] Unexpected URL scheme rejected"), LogLevel::warning);
        return;
    }
    const QueryItems items = queryItems(url);
    const QString host = url.host().toLower();
    if (host == QLatin1String("capture"))
        handleCaptureCommand(items);
    else if (host == QLatin1String("recording"))
        handleRecordingCommand(url, items);
    else
        AppLogger::log(QStringLiteral("[AppDelegate] Unknown URL command rejected"), LogLevel::warning);
}

void URLCommandHandler::handleCaptureCommand(const QueryItems& items) {
    CaptureRequest request;
    request.mode = parseCaptureMode(queryValue(items, QStringLiteral("mode")));
    request.source = CaptureRequest::Source::urlScheme;
    if (CaptureModes::isRecordingMode(request.mode)) {
        // Every item goes to the options' parser, which ignores what it does not know.
        request.recordingConfig = RecordingDeepLinkConfig::fromQueryItems(items, request.mode == CaptureMode::recordDirect);
    }
    m_startCapture(request);
}

void URLCommandHandler::handleRecordingCommand(const QUrl& url, const QueryItems& items) {
    std::optional<QString> actionText;
    // The path "/stop" splits into an empty part and "stop", so the first part that is not empty
    // is taken as the action; later parts are ignored.
    for (const QString& component : url.path(QUrl::FullyDecoded).split(QLatin1Char('/'))) {
        if (!component.isEmpty()) {
            actionText = component;
            break;
        }
    }
    // An "action" item with a value wins over the path, even an empty value.
    if (auto value = queryValue(items, QStringLiteral("action")))
        actionText = std::move(value);
    const auto action = parseRecordingAction(actionText);
    if (!action) {
        AppLogger::log(QStringLiteral("[AppDelegate] Recording API action missing or unsupported"), LogLevel::warning);
        return;
    }
    const RecordingState state = m_recording.state();
    // A case returns once it has called the port; a break means that the action does not fit the
    // state and leads to the log line below. Pause while already paused is ignored, and while
    // idle, preparing or stopping all four actions are.
    switch (*action) {
    case RecordingCommandAction::pause:
        if (state == RecordingState::recording)
            return m_recording.pause();
        break;
    case RecordingCommandAction::resume:
        if (state == RecordingState::paused)
            return m_recording.resume();
        break;
    case RecordingCommandAction::togglePause:
        if (state == RecordingState::paused)
            return m_recording.resume();
        if (state == RecordingState::recording)
            return m_recording.pause();
        break;
    case RecordingCommandAction::stop:
        if (state == RecordingState::recording || state == RecordingState::paused)
            return m_recording.stop();
        break;
    }
    AppLogger::log(QStringLiteral("[AppDelegate] recording %1: Current state=%2; ignored").arg(textOf(*action), caseName(state)),
                   LogLevel::info);
}

std::optional<QString> URLCommandHandler::queryValue(const QueryItems& items, const QString& name) {
    const QString wanted = name.toLower();
    // The search ends at the first match even when that item has no value: "mode&mode=full" gives
    // nothing here, so the capture mode becomes area.
    for (const auto& [itemName, value] : items) {
        if (itemName.toLower() == wanted)
            return value;
    }
    return std::nullopt;
}

URLCommandHandler::QueryItems URLCommandHandler::queryItems(const QUrl& url) {
    QueryItems items;
    if (!url.hasQuery())
        return items;
    // Split by hand: QUrlQuery gives "mode" and "mode=" the same empty value, but only the
    // second one has a value.
    const QStringList parts = url.query(QUrl::FullyEncoded).split(QLatin1Char('&'));
    for (const QString& part : parts) {
        if (part.isEmpty())
            continue;
        // Only the first equals sign divides an item: "a=b=c" gives the name "a" and the value
        // "b=c".
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        // The fully encoded query is plain ASCII, so toLatin1() loses nothing. Percent decoding
        // leaves a plus sign as it is; a space has to come as "%20".
        const auto decoded = [](const QString& encoded) { return QUrl::fromPercentEncoding(encoded.toLatin1()); };
        if (equals < 0)
            items.append({decoded(part), std::nullopt});
        else
            items.append({decoded(part.left(equals)), decoded(part.mid(equals + 1))});
    }
    return items;
}

CaptureMode URLCommandHandler::parseCaptureMode(const std::optional<QString>& value) {
    if (!value || value->isEmpty())
        return CaptureMode::area;
    if (const auto exact = CaptureModes::fromRaw(*value))
        return *exact;
    // The exact lookup above sees the value as it was sent; only the aliases forgive spaces and
    // case, so " Screen " still ends as fullscreen.
    const QString alias = value->trimmed().toLower();
    const auto in = [&](std::initializer_list<const char*> names) {
        for (const char* name : names) {
            if (alias == QLatin1String(name))
                return true;
        }
        return false;
    };
    if (in({"full", "screen", "fullscreen"}))
        return CaptureMode::fullscreen;
    if (in({"recordarea", "record-area", "record_area", "record_region", "recordregion"}))
        return CaptureMode::recordArea;
    if (in({"recorddirect", "record-direct", "record_direct", "recordscreen", "record-screen", "record_screen"}))
        return CaptureMode::recordDirect;
    // "region", "area" and everything unknown.
    return CaptureMode::area;
}

std::optional<RecordingCommandAction> URLCommandHandler::parseRecordingAction(const std::optional<QString>& value) {
    if (!value)
        return std::nullopt;
    const QString text = value->trimmed().toLower();
    if (text == QLatin1String("pause"))
        return RecordingCommandAction::pause;
    if (text == QLatin1String("resume"))
        return RecordingCommandAction::resume;
    if (text == QLatin1String("togglepause") || text == QLatin1String("toggle-pause") || text == QLatin1String("toggle_pause"))
        return RecordingCommandAction::togglePause;
    if (text == QLatin1String("stop"))
        return RecordingCommandAction::stop;
    return std::nullopt;
}

} // namespace vesk::shell_model

#include "moc_URLCommandHandler.cpp"
