/*
 * Turns an installer failure into the text a user sees and into the application's Error. Both
 * conversions let a platform error keep its own description and take every other text from one
 * table of translation keys.
 */
#include "update/installer/InstallError.h"

#include "foundation/Localization.h"

namespace vesk {

namespace {

const char* descriptionKey(InstallError::Code code) {
    switch (code) {
    case InstallError::Code::signatureInvalid:
        return "The app's signature could not be verified; the installer package may have been tampered with";
    case InstallError::Code::bundleIDMismatch: return "Bundle ID mismatch: expected %1, got %2";
    case InstallError::Code::teamIDMismatch: return "Team ID mismatch: expected %1, got %2";
    case InstallError::Code::unsafeBundleName: return "Unsafe application name (it holds path characters): %1";
    case InstallError::Code::resourceLimit: return "The installer package exceeds the safe size limit; installation stopped";
    case InstallError::Code::invalidURL: return "Invalid download address";
    case InstallError::Code::parseError: return "The download information could not be read";
    case InstallError::Code::downloadFailed: return "The download failed";
    case InstallError::Code::unzipFailed: return "The installer package could not be unpacked";
    case InstallError::Code::appNotFound: return "The installer package holds no application";
    // A platform error brings its own description, which errorDescription() returns before it
    // looks up a key.
    case InstallError::Code::platform: break;
    }
    return "";
}

} // namespace

QString InstallError::errorDescription() const {
    // The first test guards the table, which has only an empty key for this case.
    if (m_code == Code::platform)
        return m_platform ? m_platform->description : QString();
    const QString text = localized(descriptionKey(m_code));
    switch (m_code) {
    case Code::bundleIDMismatch:
    case Code::teamIDMismatch:
        // Each filled in one pass, so a "%2" inside the expected text stays as it is.
        return text.arg(m_expected, m_got);
    case Code::unsafeBundleName:
        return text.arg(m_detail);
    default:
        return text;
    }
}

Error InstallError::toError() const {
    if (m_code == Code::platform && m_platform)
        return *m_platform;
    // The number is the position in the enum, so downloadFailed goes out as 7. Inserting or
    // reordering cases changes the codes that receivers of the Error see.
    return Error(QString::fromLatin1(kDomain), static_cast<int>(m_code), errorDescription());
}

} // namespace vesk
