// The update feed: which archive it announces, read with a bounded, entity-free parser.
#include "update/installer/AppInstaller.h"
#include "update/installer/LimitedDownload.h"

#include <QXmlStreamReader>

namespace vesk {

bool AppInstaller::isAllowedDownloadURL(const QUrl& url) {
    return url.isValid() && url.scheme().compare(u"https", Qt::CaseInsensitive) == 0 && !url.host().isEmpty()
        && url.userName().isEmpty() && url.password().isEmpty();
}

InstallResult<FeedEnclosure> AppInstaller::parseEnclosure(const QByteArray& feed) {
    // QXmlStreamReader never fetches external entities and caps the expansion of internal
    // ones; a document that declares any entity is refused outright all the same, since a
    // feed has no use for them.
    QXmlStreamReader xml(feed);
    std::optional<FeedEnclosure> found;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::DTD && !xml.entityDeclarations().isEmpty())
            return installFailure(InstallError::parseError());
        if (token == QXmlStreamReader::EntityReference)
            return installFailure(InstallError::parseError());
        if (token != QXmlStreamReader::StartElement || found || xml.name() != u"enclosure")
            continue;
        FeedEnclosure enclosure;
        bool hasURL = false;
        for (const QXmlStreamAttribute& attribute : xml.attributes()) {
            const QStringView name = attribute.name();
            const QString value = attribute.value().toString();
            if (name == u"url") {
                hasURL = true;
                enclosure.url = QUrl(value, QUrl::StrictMode);
            } else if (name == u"version") {
                enclosure.version = value;
            } else if (name == u"build") {
                enclosure.build = value;
            } else if (name == u"edSignature") {
                enclosure.edSignature = value.toLatin1();
            } else if (name == u"length") {
                bool ok = false;
                const qint64 length = value.toLongLong(&ok);
                enclosure.length = ok && length >= 0 ? length : -1;
            }
        }
        // A first enclosure without an address does not hide a later one that has it.
        if (hasURL)
            found = std::move(enclosure);
    }
    if (xml.hasError() || !found)
        return installFailure(InstallError::parseError());
    if (!isAllowedDownloadURL(found->url))
        return installFailure(InstallError::invalidURL());
    return *found;
}

InstallResult<FeedEnclosure> AppInstaller::fetchEnclosure(const QString& from, const DownloadOptions& options) {
    const QUrl url(from, QUrl::StrictMode);
    if (!isAllowedDownloadURL(url))
        return installFailure(InstallError::invalidURL());
    LimitedDownload fetch(kMaxFeedBytes, options.caFile);
    InstallResult<QByteArray> body = fetch.fetchBytes(url, options.stop);
    if (!body) {
        // The feed has no business being larger than its cap: that is a failed download.
        if (body.error().code() == InstallError::Code::resourceLimit)
            return installFailure(InstallError::downloadFailed());
        return installFailure(body.error());
    }
    return parseEnclosure(*body);
}

} // namespace vesk
