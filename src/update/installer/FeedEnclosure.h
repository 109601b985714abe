#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace vesk {

// The archive an update feed announces: where it is, which version and build it holds,
// its Ed25519 signature (base64) and the length the feed announces (-1 when absent).
struct FeedEnclosure {
    QUrl url;
    QString version;
    QString build;
    QByteArray edSignature;
    qint64 length = -1;
};

} // namespace vesk
