/*
 * Works out the version and build texts the application shows. shared() fills a VersionInfo from
 * the build's constants on first use and hands it to the constructor, which puts fallbacks in
 * place of missing texts. A build label wins over the raw build version, which goes through
 * shortenBuildNumber() first.
 */
#include "update/VersionMgr.h"

#include <QChar>
#include <QList>

namespace vesk {

namespace {

bool isNumeric(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

} // namespace

const VersionMgr& VersionMgr::shared() {
    static const VersionMgr instance([] {
        VersionInfo info;
        info.shortVersion = QStringLiteral(VESK_VERSION);
        info.bundleVersion = QString::number(VESK_BUILD_NUMBER);
        // An empty label is a build without one: the build number is shown instead.
        const QString label = QStringLiteral(VESK_BUILD_LABEL);
        if (!label.isEmpty())
            info.buildLabel = label;
        return info;
    }());
    return instance;
}

// Without a record the result is version 0.1.0 and build 0: the raw "0" lacks the "0.1.0." prefix
// and comes back unshortened.
VersionMgr::VersionMgr(const std::optional<VersionInfo>& info) {
    const VersionInfo values = info.value_or(VersionInfo{});
    m_version = values.shortVersion.value_or(QString::fromLatin1(kFallbackVersion));
    if (values.buildLabel && !values.buildLabel->isEmpty()) {
        m_buildNumber = *values.buildLabel;
        return;
    }
    m_buildNumber = shortenBuildNumber(values.bundleVersion.value_or(QStringLiteral("0")), m_version);
}

QString VersionMgr::label() const { return m_version + QStringLiteral(" (Build ") + m_buildNumber + QLatin1Char(')'); }

QString VersionMgr::shortenBuildNumber(const QString& raw, const QString& version) {
    // The dot is part of the prefix, so that version 1.2 does not match a raw 1.20.
    const QString prefix = version + QLatin1Char('.');
    if (!raw.startsWith(prefix))
        return raw;
    // Counted in characters, not UTF-16 units: a numeric character outside the BMP is one.
    const QList<uint> rest = QStringView(raw).mid(prefix.size()).toUcs4();
    if (rest.size() != 10)
        return raw;
    for (uint c : rest)
        if (!isNumeric(c))
            return raw;
    const auto text = [&rest](qsizetype from, qsizetype count) {
        return QString::fromUcs4(reinterpret_cast<const char32_t*>(rest.constData() + from), count);
    };
    // The version prefix is dropped: raw "1.2.0.1234567890" with version "1.2.0" gives
    // "123456.7890".
    return text(0, 6) + QLatin1Char('.') + text(6, 4);
}

} // namespace vesk
