/*
 * Answers the engine's user-interface requests without showing anything itself. An offer to
 * download or install is kept as a reply until the facade answers it, or is accepted at once when
 * automatic download is on. Other events are logged, and those that matter to the status go on
 * through optional callbacks. Each reply is taken out of its member before it is called, so it is
 * answered at most once.
 */
#include "update/tolvar/TolvarUserDriver.h"

#include "foundation/SystemLog.h"
#include "update/tolvar/TolvarLog.h"

namespace vesk {

namespace {
void driverLog(int priority, const QString& text) { tolvar::write(priority, "UserDriver", text.toUtf8()); }
} // namespace

void TolvarUserDriver::confirmDownload() {
    driverLog(SystemLog::kInfo, QStringLiteral("[Tolvar] Starting download"));
    answerDownload(UpdateChoice::install);
}

// Returns whether an offer was waiting; without one, nothing is called.
bool TolvarUserDriver::answerDownload(UpdateChoice choice) {
    // Cleared before answering: the answer may start the next request at once.
    ChoiceReply reply = std::exchange(m_downloadReply, nullptr);
    if (reply)
        reply(choice);
    return bool(reply);
}

// Without a held reply this only writes the log line.
void TolvarUserDriver::confirmInstall() {
    driverLog(SystemLog::kInfo, QStringLiteral("[Tolvar] Installing and relaunching"));
    if (ChoiceReply reply = std::exchange(m_installReply, nullptr))
        reply(UpdateChoice::install);
}

void TolvarUserDriver::showUpdatePermissionRequest(PermissionReply reply) {
    driverLog(SystemLog::kInfo, QStringLiteral("[Tolvar] Update permission requested"));
    // Declines both at once, without asking the user.
    reply(false, false);
}

void TolvarUserDriver::showUserInitiatedUpdateCheck() { driverLog(SystemLog::kInfo, QStringLiteral("[Tolvar] User-initiated check")); }

void TolvarUserDriver::showUpdateFound(const UpdateItem& item, ChoiceReply reply) {
    driverLog(SystemLog::kInfo, QStringLiteral("[Tolvar] Update found: ") + item.displayVersion);
    // Stored before the branch, because the automatic path answers through the same member.
    m_downloadReply = std::move(reply);
    if (autoStartDownload) {
        // The flag serves one offer; it is cleared first because the answer may lead straight to
        // another request.
        autoStartDownload = false;
        driverLog(SystemLog::kInfo, QStringLiteral("[Tolvar] Starting download automatically"));
        answerDownload(UpdateChoice::install);
        return;
    }
    if (onUpdateFound)
        onUpdateFound(item.displayVersion, item.versionString);
}

void TolvarUserDriver::showUpdateNotFound(const Error&, Acknowledgement acknowledgement) {
    driverLog(SystemLog::kDebug, QStringLiteral("[Tolvar] showUpdateNotFound"));
    // The callback runs before the acknowledgement, so the status is set before the engine goes
    // on.
    if (onUpToDate)
        onUpToDate();
    acknowledgement();
}

void TolvarUserDriver::showUpdaterError(const Error& error, Acknowledgement acknowledgement) {
    driverLog(SystemLog::kInfo, QStringLiteral("[Tolvar] Error: ") + error.description);
    if (onErr)
        onErr(error);
    acknowledgement();
}

void TolvarUserDriver::showDownloadInitiated() {
    driverLog(SystemLog::kInfo, QStringLiteral("[Tolvar] Download started"));
    m_downloadedLength = 0;
    if (onDownloadProgress)
        onDownloadProgress(0);
}

void TolvarUserDriver::showDownloadDidReceiveExpectedContentLength(std::uint64_t bytes) {
    m_expectedContentLength = bytes;
    driverLog(SystemLog::kInfo, QStringLiteral("[Tolvar] Expected size: %1 bytes").arg(bytes));
}

void TolvarUserDriver::showDownloadDidReceiveData(std::uint64_t bytes) {
    // Each call brings only the new bytes: with 2000 expected, two calls of 500 report 0.25 and
    // then 0.5.
    m_downloadedLength += bytes;
    // Without a known length there is no fraction, but the bytes still count towards later ones.
    if (m_expectedContentLength == 0)
        return;
    if (onDownloadProgress)
        onDownloadProgress(double(m_downloadedLength) / double(m_expectedContentLength));
}

void TolvarUserDriver::showDownloadDidStartExtractingUpdate() { driverLog(SystemLog::kInfo, QStringLiteral("[Tolvar] Extracting")); }

void TolvarUserDriver::showReadyToInstallAndRelaunch(ChoiceReply reply) {
    driverLog(SystemLog::kInfo, QStringLiteral("[Tolvar] Ready to install"));
    // Nothing is installed until confirmInstall uses this reply.
    m_installReply = std::move(reply);
    if (onReadyToInstall)
        onReadyToInstall();
}

void TolvarUserDriver::showInstallingUpdate(bool) { driverLog(SystemLog::kInfo, QStringLiteral("[Tolvar] Installing...")); }

void TolvarUserDriver::showUpdateInstalledAndRelaunched(bool, Acknowledgement acknowledgement) {
    driverLog(SystemLog::kInfo, QStringLiteral("[Tolvar] Installed"));
    acknowledgement();
}

// Drops both replies without calling them, so a later confirmation cannot answer a session that
// has ended.
void TolvarUserDriver::dismissUpdateInstallation() {
    m_downloadReply = nullptr;
    m_installReply = nullptr;
}

} // namespace vesk
