#pragma once

#include <QMetaType>
#include <QString>
#include <QUuid>

namespace vesk {

// A click on a reply notification that the feedback panel has still to act on. `id` is new
// for every click, so two clicks on the same ticket are two requests.
struct TicketOpenRequest {
    QUuid id;
    QString uuid; // the ticket, normalised

    bool operator==(const TicketOpenRequest&) const = default;
};

} // namespace vesk

Q_DECLARE_METATYPE(vesk::TicketOpenRequest)
