#pragma once

#include "editor/canvas/MainWindowPort.h"

#include <QStringList>

#include <optional>
#include <utility>

namespace vesk::test {

// The main window's port for the canvas's tests: it records the commands it receives
// (by name, in order) and holds its state in plain fields. The setters store, then emit
// the change signal, as the real main window does. copyCurrentMedia() answers
// `copyResult`.
class RecordingMainWindowPort final : public MainWindowPort {
public:
    QStringList calls;
    bool copyResult = true;

    void saveCurrentMedia() override { calls << QStringLiteral("saveCurrentMedia"); }
    void saveAsCurrentImage() override { calls << QStringLiteral("saveAsCurrentImage"); }
    void saveAsCurrentMedia() override { calls << QStringLiteral("saveAsCurrentMedia"); }
    void deleteCurrentEntry() override { calls << QStringLiteral("deleteCurrentEntry"); }
    bool copyCurrentMedia() override {
        calls << QStringLiteral("copyCurrentMedia");
        return copyResult;
    }
    void trimCurrentVideo() override { calls << QStringLiteral("trimCurrentVideo"); }
    void exportCurrentVideoAsGIF() override { calls << QStringLiteral("exportCurrentVideoAsGIF"); }

    MainWindowMode mode() const override { return m_mode; }
    std::optional<QString> currentEntryId() const override { return m_entryId; }
    std::optional<QString> currentEntryFileURL() const override { return m_entryFile; }
    std::optional<QString> userSavedURL() const override { return m_userSaved; }
    std::optional<QString> approvedSaveTargetURL() const override { return m_approvedTarget; }
    bool copyFailureReported() const override { return m_copyFailureReported; }
    void setCopyFailureReported(bool reported) override { m_copyFailureReported = reported; }

    void setMode(MainWindowMode mode) {
        m_mode = mode;
        emit modeChanged();
    }
    void setCurrentEntryId(std::optional<QString> id) {
        m_entryId = std::move(id);
        emit currentEntryIdChanged();
    }
    void setCurrentEntryFileURL(std::optional<QString> file) {
        m_entryFile = std::move(file);
        emit currentEntryFileURLChanged();
    }
    void setUserSavedURL(std::optional<QString> file) {
        m_userSaved = std::move(file);
        emit userSavedURLChanged();
    }
    void setApprovedSaveTargetURL(std::optional<QString> file) {
        m_approvedTarget = std::move(file);
        emit approvedSaveTargetURLChanged();
    }

private:
    MainWindowMode m_mode = MainWindowMode::empty;
    std::optional<QString> m_entryId;
    std::optional<QString> m_entryFile;
    std::optional<QString> m_userSaved;
    std::optional<QString> m_approvedTarget;
    bool m_copyFailureReported = false;
};

// Installs a port for the lifetime of a test and removes it after.
class ScopedMainWindowPort {
public:
    explicit ScopedMainWindowPort(MainWindowPort& port) { setMainWindowPort(&port); }
    ~ScopedMainWindowPort() { setMainWindowPort(nullptr); }
    ScopedMainWindowPort(const ScopedMainWindowPort&) = delete;
    ScopedMainWindowPort& operator=(const ScopedMainWindowPort&) = delete;
};

} // namespace vesk::test
