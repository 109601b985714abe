// Feeds arbitrary bytes to every answer decoder of the ticket service and to the failure
// texts made from them. A failed decode must summarise itself as a decode stage naming a
// record key or "response" and nothing of the answer; a service text must never reach a
// summary, and its description stays within its bound.

#include "FuzzSupport.h"
#include "support/tickets/TicketFailure.h"
#include "support/tickets/TicketRecords.h"

#include <QRegularExpression>

#include <cstdint>

namespace {

void checkSummary(const vesk::TicketFailure& failure) {
    static const QRegularExpression shape(QStringLiteral("^stage=[a-z]+ [a-z_]+=[a-z_0-9-]+( [a-z_]+=[a-z_.0-9-]+)*$"));
    const QString summary = vesk::ticketFailureSummary(failure);
    if (!shape.match(summary).hasMatch())
        vesk::fuzz::failCheck("summary not of key=value pairs", summary);
}

template <typename T>
void decode(QByteArrayView bytes) {
    const auto decoded = vesk::decodeTicketRecord<T>(bytes);
    if (decoded)
        return;
    const QString summary = vesk::ticketDecodeFailureSummary(decoded.error());
    const qsizetype field = summary.indexOf(QLatin1String(" field="));
    if (!summary.startsWith(QLatin1String("stage=decode code=")) || field < 0)
        vesk::fuzz::failCheck("decode summary of another shape", summary);
    const QString name = summary.mid(field + 7);
    if (name != QLatin1String("response") && !vesk::isTicketDiagnosticFieldName(name))
        vesk::fuzz::failCheck("decode summary names no record key", summary);
    checkSummary(vesk::TicketAPIError::decodingFailed(decoded.error()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(data, qsizetype(size));
    decode<vesk::TicketListResponse>(bytes);
    decode<vesk::TicketDetailResponse>(bytes);
    decode<vesk::TicketResponse>(bytes);
    decode<vesk::CommentResponse>(bytes);
    decode<vesk::TicketErrorResponse>(bytes);

    // The bytes as a service's error code: kept out of the summary, cut in the description.
    const QString text = QString::fromUtf8(bytes);
    const vesk::TicketAPIError refused = vesk::TicketAPIError::requestFailed(500, text);
    checkSummary(refused);
    const QString description = refused.errorDescription();
    if (description.toUcs4().size() > vesk::TicketAPIError::kMaxServiceTextLength + 1)
        vesk::fuzz::failCheck("service text not cut", description);
    if (description != text
        && (!description.endsWith(QChar(0x2026)) || !text.startsWith(description.chopped(1))))
        vesk::fuzz::failCheck("the description is not the service text or its start", description);
    checkSummary(vesk::Error(QString::fromUtf8(bytes.first(std::min<qsizetype>(size, 16))), int(size)));
    return 0;
}
