#include "update/installer/InstallError.h"

#include "foundation/Localization.h"

namespace vesk {

namespace {

const char* descriptionKey(InstallError::Code code) {
    switch (code) {
    case InstallError::Code::signatureInvalid: return "應用程式簽章驗證失敗，安裝套件可能被竄改";
    case InstallError::Code::bundleIDMismatch: return "Bundle ID 不比對：期望 %@，實際 %@";
    case InstallError::Code::teamIDMismatch: return "Team ID 不比對：期望 %@，實際 %@";
    case InstallError::Code::unsafeBundleName: return "應用程式名稱不安全（含路徑字元）：%@";
    case InstallError::Code::resourceLimit: return "安裝套件超出安全大小限制，已中止安裝";
    case InstallError::Code::invalidURL: return "無效的下載位址";
    case InstallError::Code::parseError: return "無法解析下載資訊";
    case InstallError::Code::downloadFailed: return "下載失敗";
    case InstallError::Code::unzipFailed: return "無法解壓縮安裝套件";
    case InstallError::Code::appNotFound: return "安裝套件中找不到應用程式";
    case InstallError::Code::platform: break;
    }
    return "";
}

// Replaces each "%@" in turn by the next payload text.
QString fillPlaceholders(QString text, std::initializer_list<QString> values) {
    qsizetype from = 0;
    for (const QString& value : values) {
        const qsizetype at = text.indexOf(QStringLiteral("%@"), from);
        if (at < 0)
            break;
        text.replace(at, 2, value);
        from = at + value.size();
    }
    return text;
}

} // namespace

QString InstallError::errorDescription() const {
    if (m_code == Code::platform)
        return m_platform ? m_platform->description : QString();
    const QString text = localized(descriptionKey(m_code));
    switch (m_code) {
    case Code::bundleIDMismatch:
    case Code::teamIDMismatch:
        return fillPlaceholders(text, {m_expected, m_got});
    case Code::unsafeBundleName:
        return fillPlaceholders(text, {m_detail});
    default:
        return text;
    }
}

Error InstallError::toError() const {
    if (m_code == Code::platform && m_platform)
        return *m_platform;
    return Error(QString::fromLatin1(kDomain), static_cast<int>(m_code), errorDescription());
}

} // namespace vesk
