#include "support/debuglog/DebugReportAPI.h"

#include "foundation/AppLogger.h"
#include "foundation/Defaults.h"
#include "foundation/HTTPBoundary.h"
#include "foundation/JsonParser.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

constexpr const char* kUrlDefaultSupportBase = VESK_SUPPORT_BASE_URL;

// The UUID and query patterns read \b and \s by Unicode properties, as ICU does; on text
// of plain ASCII the ASCII reading gives the same matches and runs several times faster, and
// nearly every text is ASCII by the time it is redacted again.
struct PropertyPatterns {
    QRegularExpression uuid;
    QRegularExpression query;
};

const PropertyPatterns& propertyPatterns(bool ascii) {
    const auto make = [](QRegularExpression::PatternOptions options) {
        PropertyPatterns p{
            QRegularExpression(
                QStringLiteral("\\b[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\\b"), options),
            // A query already blanked is left alone: every text is cleaned again each time it
            // is stored or read, and the pattern would otherwise take "<query" for a new query
            // and leave one more " redacted>" behind each time.
            QRegularExpression(QStringLiteral("([a-zA-Z][a-zA-Z0-9+.-]*://[^\\s?]+)\\?(?!<query redacted>(?!\\S))[^\\s]*"),
                               options)};
        p.uuid.optimize();
        p.query.optimize();
        return p;
    };
    static const PropertyPatterns unicode = make(QRegularExpression::UseUnicodePropertiesOption);
    static const PropertyPatterns plain = make(QRegularExpression::NoPatternOption);
    return ascii ? plain : unicode;
}

const QRegularExpression& ticketLabelPattern() {
    static const QRegularExpression re(
        QStringLiteral("(\\[Feedback\\] (?:\u5275\u5EFA\u5DE5\u55AE|\u5DE5\u55AE\u8A73\u60C5\u5DF2\u8F09\u5165|"
                       "\u8A55\u8AD6\u5DF2\u6DFB\u52A0):)[^\\n]*"),
        QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// Folders under which a path names the user, their media or their temporary work: from the
// first of them to the end of the line goes.
const QRegularExpression& personalPathPattern() {
    static const QRegularExpression re(QStringLiteral(
        "/(?:home|root|media|mnt|run|srv|tmp|var|Users|Volumes|private|Applications|Library)/[^\\n]*"));
    return re;
}

// The home folder itself, wherever it lies, followed by "/" or the end of the line.
const QRegularExpression* homePattern() {
    thread_local QString home;
    thread_local QRegularExpression re;
    const QString current = QDir::homePath();
    if (current.isEmpty() || current == QLatin1String("/"))
        return nullptr;
    if (current != home) {
        home = current;
        re = QRegularExpression(QRegularExpression::escape(home) + QStringLiteral("(?:/[^\\n]*)?$"),
                                QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::MultilineOption);
    }
    return &re;
}

std::string utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

QByteArray encodeOnce(const QString& logs, const QString& appVersion) {
    // Key order as the service documents it; compact.
    nlohmann::ordered_json body;
    body["app"] = "vesk";
    body["platform"] = "linux";
    body["app_version"] = utf8(appVersion);
    // The report carries no user or device identity: both stay empty.
    body["halvo_id"] = "";
    body["nickname"] = "";
    body["logs"] = utf8(logs);
    const std::string json = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return QByteArray(json.data(), static_cast<qsizetype>(json.size()));
}

Error decodeError() {
    return Error(QString::fromLatin1(DebugReportAPI::kDecodeDomain), 1,
                 QStringLiteral("The support service's answer could not be read."));
}

// The service's answer: "_res" must be a string; "code" counts only as an integer.
Result<std::pair<QString, std::optional<qint64>>> decodeResponse(const QByteArray& body) {
    auto tree = parseJSON(body);
    if (!tree || !tree->is_object())
        return fail(decodeError());
    const auto res = tree->find("_res");
    if (res == tree->end() || !res->is_string())
        return fail(decodeError());
    std::optional<qint64> code;
    if (const auto c = tree->find("code"); c != tree->end()) {
        if (c->is_number_integer() && c->is_number_unsigned())
            code = c->get<std::uint64_t>() > 10'000'000ULL ? std::optional<qint64>(10'000'000) : c->get<qint64>();
        else if (c->is_number_integer())
            code = c->get<qint64>();
    }
    return std::pair{QString::fromStdString(res->get<std::string>()), code};
}

} // namespace

double DebugReportAPI::systemWallClock() { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

SupportEndpoint DebugReportAPI::builtInEndpoint() {
    SupportEndpoint endpoint;
    endpoint.base = QUrl(QString::fromUtf8(kUrlDefaultSupportBase), QUrl::StrictMode);
    return endpoint;
}

DebugReportAPI& DebugReportAPI::shared() {
    static DebugReportAPI instance(builtInEndpoint(), Defaults::shared());
    return instance;
}

DebugReportAPI::DebugReportAPI(SupportEndpoint endpoint, Defaults& defaults, WallClock wallClock, QObject* parent)
    : QObject(parent), m_endpoint(std::move(endpoint)), m_defaults(defaults), m_wallClock(std::move(wallClock)) {}

bool DebugReportAPI::isAvailable() const {
    const QUrl& base = m_endpoint.base;
    return base.isValid() && base.scheme() == QLatin1String("https") && !base.host().isEmpty() && !base.hasQuery()
           && !base.hasFragment() && base.userInfo().isEmpty();
}

int DebugReportAPI::cooldownRemaining() const {
    const double remaining = m_defaults.doubleValue(QString::fromLatin1(kCooldownKey)) - m_wallClock();
    if (!std::isfinite(remaining) || remaining <= 0)
        return 0;
    return static_cast<int>(std::ceil(std::min(remaining, static_cast<double>(kCooldownSeconds))));
}

void DebugReportAPI::send(const QString& logs, const QString& appVersion, Completion done) {
    if (m_sending)
        return done(fail(error(SendError::busy)));
    if (cooldownRemaining() != 0)
        return done(fail(error(SendError::cooldown)));
    const QString text = prepareLogs(logs);
    if (text.trimmed().isEmpty() || !isAvailable())
        return done(fail(error(SendError::malformed)));

    auto body = encodeRequestBody(text, appVersion);
    if (!body)
        return done(fail(body.error()));

    HTTPRequest request;
    request.method = "POST";
    QUrl url = m_endpoint.base;
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/debug"));
    request.url = url;
    request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    request.body = *body;
    request.caFile = m_endpoint.caFile;
    request.httpsOnly = true;
    request.connectTimeout = m_endpoint.requestTimeout;
    request.totalTimeout = m_endpoint.requestTimeout;

    m_sending = true;
    HTTPBoundary::data(std::move(request), kMaxResponseBody, this, [this, done = std::move(done)](Result<HTTPResponse> answer) {
        if (!answer)
            return finishUpload(fail(answer.error()), done);
        if (answer->statusCode != 200)
            return finishUpload(fail(error(SendError::http, answer->statusCode)), done);
        auto decoded = decodeResponse(answer->body);
        if (!decoded)
            return finishUpload(fail(decoded.error()), done);
        const auto& [res, code] = *decoded;
        if (res != QLatin1String("ok") || !code || *code < 100'000 || *code > 999'999)
            return finishUpload(fail(error(SendError::server)), done);
        m_defaults.set(QString::fromLatin1(kCooldownKey), m_wallClock() + kCooldownSeconds);
        finishUpload(static_cast<int>(*code), done);
    });
}

void DebugReportAPI::finishUpload(Result<int> result, const Completion& done) {
    m_sending = false;
    done(std::move(result));
}

QString DebugReportAPI::redactLogs(const QString& input) {
    QString text = input;
    if (text.contains(QChar(u'\0')))
        text.remove(QChar(u'\0'));
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0x7F; });
    // The ticket labels are not ASCII.
    if (!ascii)
        text.replace(ticketLabelPattern(), QStringLiteral("\\1 <content redacted>"));
    const PropertyPatterns& patterns = propertyPatterns(ascii);
    text.replace(patterns.uuid, QStringLiteral("<identifier redacted>"));
    text.replace(patterns.query, QStringLiteral("\\1?<query redacted>"));
    if (const QRegularExpression* home = homePattern())
        text.replace(*home, QStringLiteral("<path redacted>"));
    text.replace(personalPathPattern(), QStringLiteral("<path redacted>"));
    return text;
}

QString DebugReportAPI::truncateLogs(const QString& text, qint64 maxBytes) {
    // A UTF-16 unit takes at most three UTF-8 bytes: most texts are seen to fit without
    // being converted.
    if (text.size() <= maxBytes / 3)
        return text;
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() <= maxBytes)
        return text;
    const QByteArray marker = qstrlen(kTruncationMarker) <= static_cast<size_t>(std::max<qint64>(maxBytes, 0))
                                  ? QByteArray(kTruncationMarker)
                                  : QByteArray();
    const qint64 keep = std::max<qint64>(maxBytes - marker.size(), 0);
    qsizetype start = bytes.size() - static_cast<qsizetype>(keep);
    // The bytes came from valid UTF-8, so the tail is valid once it starts on a lead byte: a
    // character cut at the front goes whole.
    while (start < bytes.size() && (static_cast<unsigned char>(bytes[start]) & 0xC0) == 0x80)
        ++start;
    return QString::fromUtf8(marker) + QString::fromUtf8(bytes.constData() + start, bytes.size() - start);
}

QString DebugReportAPI::prepareLogs(const QString& text) { return truncateLogs(prepareLines(text), kLogTailLimit); }

QString DebugReportAPI::prepareLines(const QString& text) {
    const QString redacted = redactLogs(text);
    // Plain ASCII lines come out of the rewrite and the reduction as they went in, and texts
    // that were cleaned before (every stored one) are plain ASCII: no need to split them.
    const bool plain = std::all_of(redacted.cbegin(), redacted.cend(),
                                   [](QChar c) { return c.unicode() != 0 && c.unicode() <= 0x7F; });
    if (plain)
        return redacted;
    QStringList lines = redacted.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = sanitizeLogText(rewriteLegacyLogText(line));
    // Spelling a letter out in ASCII can free what it was glued to: "\u{e9}" ends in a
    // word boundary the letter did not have, so an identifier after it is one now. Without
    // this pass the text would only be redacted fully when read back.
    return redactLogs(lines.join(QLatin1Char('\n')));
}

Result<QByteArray> DebugReportAPI::encodeRequestBody(const QString& logs, const QString& appVersion) {
    QString text = logs;
    QByteArray body = encodeOnce(text, appVersion);
    while (body.size() > kMaxRequestBody) {
        // Escaping makes the body grow faster than the text: cutting only the excess can
        // take many passes, and cutting by the excess alone would throw away a whole log of
        // quotes or control characters (six bytes each in JSON) that fits once shortened in
        // proportion. The larger of the two cuts less; both cut strictly, so this ends.
        const qint64 length = text.toUtf8().size();
        const qint64 excess = body.size() - kMaxRequestBody;
        const qint64 proportional = length * kMaxRequestBody / body.size();
        text = truncateLogs(text, std::max<qint64>(std::max(length - excess, proportional), 0));
        if (text.isEmpty())
            return fail(error(SendError::malformed));
        body = encodeOnce(text, appVersion);
    }
    return body;
}

Error DebugReportAPI::error(SendError error, int httpStatus) {
    switch (error) {
    case SendError::http:
        return Error(QString::fromLatin1(kHttpDomain), httpStatus,
                     QStringLiteral("The support service answered with HTTP status %1.").arg(httpStatus));
    case SendError::cooldown:
        return Error(QString::fromLatin1(kDomain), 1, QStringLiteral("Please wait a minute before sending again."));
    case SendError::busy:
        return Error(QString::fromLatin1(kDomain), 2, QStringLiteral("A debug report is being sent already."));
    case SendError::malformed:
        return Error(QString::fromLatin1(kDomain), 3, QStringLiteral("There are no debug logs to send."));
    case SendError::server:
        return Error(QString::fromLatin1(kDomain), 4, QStringLiteral("The support service did not accept the report."));
    }
    return Error(QString::fromLatin1(kDomain), 0);
}

QString DebugReportAPI::errorSummary(const Error& e) {
    if (e.domain == QLatin1String(kHttpDomain))
        return QStringLiteral("stage=provider http_status=%1").arg(e.code);
    if (e.domain == QLatin1String(kDomain)) {
        switch (e.code) {
        case 1:
            return QStringLiteral("stage=request code=cooldown");
        case 2:
            return QStringLiteral("stage=request code=busy");
        case 3:
            return QStringLiteral("stage=request code=malformed");
        case 4:
            return QStringLiteral("stage=provider code=response_rejected");
        default:
            break;
        }
    }
    if (e.domain == QLatin1String(kDecodeDomain))
        return QStringLiteral("stage=decode code=invalid_response");
    if (e.domain == QLatin1String(HTTPBoundary::kDomain) && e.code == HTTPBoundary::kResponseTooLarge)
        return QStringLiteral("stage=transport code=response_too_large");
    if (e.domain == QLatin1String(HTTPBoundary::kCurlDomain))
        return QStringLiteral("stage=network domain=%1 code=%2").arg(QLatin1String(HTTPBoundary::kCurlDomain)).arg(e.code);
    if (e.domain == QLatin1String(FileError::kDomain))
        return QStringLiteral("stage=storage domain=%1 code=%2").arg(QLatin1String(FileError::kDomain)).arg(e.code);
    return QStringLiteral("stage=unknown code=unclassified_error");
}

} // namespace vesk

#include "moc_DebugReportAPI.cpp"
