#pragma once

#include "update/engine/UpdateEngine.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>

namespace vesk {

class Tolvar;

// The update module's user driver: no window of its own. It answers the permission
// question at once, keeps the two pending replies until the module decides, turns byte
// counts into a fraction, and hands every result to the module through five callbacks.
class TolvarUserDriver final : public UpdateUserDriver {
public:
    QPointer<Tolvar> facade;
    std::function<void(const Error&)> onErr;
    std::function<void()> onUpToDate;
    std::function<void(const QString& version, const std::optional<QString>& build)> onUpdateFound;
    std::function<void(double fraction)> onDownloadProgress;
    std::function<void()> onReadyToInstall;
    bool autoStartDownload = false;

    void confirmDownload();
    void confirmInstall();
    bool hasDownloadReply() const { return bool(m_downloadReply); }
    bool hasInstallReply() const { return bool(m_installReply); }
    // Answers a pending update-found request and forgets it; false when none was pending.
    bool answerDownload(UpdateChoice choice);
    std::uint64_t expectedContentLength() const { return m_expectedContentLength; }
    std::uint64_t downloadedLength() const { return m_downloadedLength; }

    void showUpdatePermissionRequest(PermissionReply reply) override;
    void showUserInitiatedUpdateCheck() override;
    void showUpdateFound(const UpdateItem& item, ChoiceReply reply) override;
    void showUpdateNotFound(const Error& error, Acknowledgement acknowledgement) override;
    void showUpdaterError(const Error& error, Acknowledgement acknowledgement) override;
    void showDownloadInitiated() override;
    void showDownloadDidReceiveExpectedContentLength(std::uint64_t bytes) override;
    void showDownloadDidReceiveData(std::uint64_t bytes) override;
    void showDownloadDidStartExtractingUpdate() override;
    void showReadyToInstallAndRelaunch(ChoiceReply reply) override;
    void showInstallingUpdate(bool applicationTerminated) override;
    void showUpdateInstalledAndRelaunched(bool relaunched, Acknowledgement acknowledgement) override;
    void dismissUpdateInstallation() override;

private:
    ChoiceReply m_downloadReply;
    ChoiceReply m_installReply;
    std::uint64_t m_expectedContentLength = 0;
    std::uint64_t m_downloadedLength = 0;
};

} // namespace vesk
