#pragma once

#include <QString>

#include <optional>

namespace vesk {

// The three version texts a build carries; each may be missing.
struct VersionInfo {
    // The marketing version, dotted numbers ("CFBundleShortVersionString").
    std::optional<QString> shortVersion;
    // A build label given at build time ("VeskBuildNumber"), shown as is.
    std::optional<QString> buildLabel;
    // The raw build version ("CFBundleVersion").
    std::optional<QString> bundleVersion;
};

// Which version and build of the application is running: fixed when the shared instance is
// first used and never changed afterwards, so any thread may read it.
class VersionMgr {
public:
    static constexpr const char* kFallbackVersion = "0.1.0";

    // The instance of this build, made once from the build's constants.
    static const VersionMgr& shared();

    // From the given texts; no record at all reads as every text missing.
    explicit VersionMgr(const std::optional<VersionInfo>& info);

    const QString& version() const { return m_version; }
    const QString& buildNumber() const { return m_buildNumber; }
    // "<version> (Build <build number>)", as start-up lines and debug reports show it.
    QString label() const;

    // A raw build version of the form "<version>.<ten numeric characters>" becomes six of
    // them, ".", and the other four; anything else comes back unchanged.
    static QString shortenBuildNumber(const QString& raw, const QString& version);

private:
    QString m_version;
    QString m_buildNumber;
};

} // namespace vesk
