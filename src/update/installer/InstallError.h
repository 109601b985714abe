#pragma once

#include "foundation/Error.h"

#include <QString>

#include <expected>
#include <optional>

namespace vesk {

// The installer's failures. Every step of the installer and its caller share this
// vocabulary; a failure of the operating system, a file or the network passes through
// unchanged as the platform error it is. The detail texts of signatureInvalid and
// resourceLimit are for the log only: users see the case's description.
class InstallError {
public:
    enum class Code {
        signatureInvalid,
        bundleIDMismatch,
        teamIDMismatch,
        unsafeBundleName,
        resourceLimit,
        invalidURL,
        parseError,
        downloadFailed,
        unzipFailed,
        appNotFound,
        // Not a case of its own: the platform error is carried unchanged.
        platform,
    };

    static constexpr const char* kDomain = "vesk.install";

    static InstallError signatureInvalid(QString detail) { return {Code::signatureInvalid, std::move(detail)}; }
    static InstallError bundleIDMismatch(QString expected, QString got) {
        InstallError e{Code::bundleIDMismatch, {}};
        e.m_expected = std::move(expected);
        e.m_got = std::move(got);
        return e;
    }
    static InstallError unsafeBundleName(QString name) { return {Code::unsafeBundleName, std::move(name)}; }
    static InstallError resourceLimit(QString detail) { return {Code::resourceLimit, std::move(detail)}; }
    static InstallError invalidURL() { return {Code::invalidURL, {}}; }
    static InstallError parseError() { return {Code::parseError, {}}; }
    static InstallError downloadFailed() { return {Code::downloadFailed, {}}; }
    static InstallError unzipFailed() { return {Code::unzipFailed, {}}; }
    static InstallError appNotFound() { return {Code::appNotFound, {}}; }
    static InstallError platform(Error error) {
        InstallError e{Code::platform, {}};
        e.m_platform = std::move(error);
        return e;
    }

    Code code() const { return m_code; }
    // The log detail of signatureInvalid and resourceLimit, the name of unsafeBundleName.
    const QString& detail() const { return m_detail; }
    const QString& expected() const { return m_expected; }
    const QString& got() const { return m_got; }
    const std::optional<Error>& platformError() const { return m_platform; }

    // What a user is shown: the case's text through the translations, payloads filled in.
    QString errorDescription() const;
    // As the application's Error (domain kDomain, the case's number as code); a platform
    // error comes back as it was.
    Error toError() const;

private:
    InstallError(Code code, QString detail) : m_code(code), m_detail(std::move(detail)) {}

    Code m_code;
    QString m_detail;
    QString m_expected;
    QString m_got;
    std::optional<Error> m_platform;
};

template <typename T>
using InstallResult = std::expected<T, InstallError>;

inline std::unexpected<InstallError> installFailure(InstallError error) {
    return std::unexpected<InstallError>(std::move(error));
}

} // namespace vesk
