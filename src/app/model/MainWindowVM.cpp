#include "app/model/MainWindowVM.h"

#include "app/model/MainWindowAlerts.h"
#include "editor/EditorNotifications.h"
#include "editor/EditorVM.h"
#include "foundation/AppLogger.h"
#include "foundation/Cfg.h"
#include "foundation/FileRules.h"
#include "foundation/NotificationHub.h"
#include "foundation/SteadyClock.h"
#include "library/HistoryStore.h"
#include "library/LibraryPaths.h"
#include "library/VideoStore.h"
#include "media/player/MediaPlayer.h"
#include "ui/SystemBeeper.h"
#include "video/model/VideoEditorVM.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThreadPool>
#include <QVariant>

#include <filesystem>
#include <system_error>

namespace vesk {
namespace {

// The application's beeper at the moment of each beep, so one installed later counts.
class AppBeeperForwarder final : public Beeper {
public:
    void beep() override { appBeeper().beep(); }
};

} // namespace

MainWindowVM& MainWindowVM::shared() {
    static AppBeeperForwarder beeper;
    static MainWindowVM model(Services{HistoryStore::shared(), Cfg::shared(), VideoStore::shared(), SystemClock::shared(),
                                       SystemClock::shared(), beeper, [](const QString& moviePath) {
                                           return std::make_unique<media::MediaPlayer>(moviePath);
                                       }});
    return model;
}

MainWindowVM::MainWindowVM(Services services, QObject* parent)
    : MainWindowPort(parent),
      m_store(services.store),
      m_cfg(services.cfg),
      m_videos(services.videos),
      m_clock(services.clock),
      m_timers(services.timers),
      m_beeper(services.beeper),
      m_players(std::move(services.players)) {
    cleanUpTransientVideoAssets();

    connect(&NotificationHub::shared(), &NotificationHub::notified, this, [this](const QString& name, const QVariant& object) {
        if (name != QLatin1String(Notifications::kTrimCompleted) || object.metaType() != QMetaType::fromType<QImage>())
            return;
        // The canvas posts from inside its own handling; the new editor goes in once
        // that has finished.
        const QImage image = object.value<QImage>();
        QMetaObject::invokeMethod(this, [this, image] { adoptTrimmedImage(image); }, Qt::QueuedConnection);
    });

    // The list as it is now counts as a change too, delivered on a later turn of the
    // event loop like every other one.
    connect(&m_store, &HistoryStore::entriesChanged, this, &MainWindowVM::entriesDidChange, Qt::QueuedConnection);
    connect(&m_store, &HistoryStore::entriesChanged, this, &MainWindowVM::refreshApprovedSaveTarget);
    QMetaObject::invokeMethod(this, &MainWindowVM::entriesDidChange, Qt::QueuedConnection);
}

MainWindowVM::~MainWindowVM() {
    cancelVideoLoad();
    stopImageAutosave();
}

// ----- Published state --------------------------------------------------------------------

void MainWindowVM::setMode(EditorMode mode) {
    if (mode == m_mode)
        return;
    // The old editor goes once the new mode is in place, so nothing observing the
    // change reads a released editor.
    EditorMode previous = std::exchange(m_mode, std::move(mode));
    // A recording's editor writes its own project; its failures are told as an image's are.
    if (const std::shared_ptr<VideoEditorVM>& video = videoEditorOf(m_mode))
        connect(video.get(), &VideoEditorVM::autosaveFailed, this, &MainWindowVM::autosaveFailed, Qt::UniqueConnection);
    watchCopyPreparation();
    emit modeChanged();
}

void MainWindowVM::publishCurrentEntryId(std::optional<QString> entryId) {
    if (entryId == m_currentEntryId)
        return;
    m_currentEntryId = std::move(entryId);
    emit currentEntryIdChanged();
    refreshApprovedSaveTarget();
}

void MainWindowVM::setCurrentEntryFileURL(std::optional<QString> path) {
    if (path == m_currentEntryFileURL)
        return;
    m_currentEntryFileURL = std::move(path);
    emit currentEntryFileURLChanged();
}

void MainWindowVM::setUserSavedURL(std::optional<QString> path) {
    if (path == m_userSavedURL)
        return;
    m_userSavedURL = std::move(path);
    emit userSavedURLChanged();
}

void MainWindowVM::setCopyFailureReported(bool reported) {
    if (reported == m_copyFailureReported)
        return;
    m_copyFailureReported = reported;
    emit copyFailureReportedChanged();
}

void MainWindowVM::refreshApprovedSaveTarget() {
    std::optional<QString> target;
    if (m_currentEntryId) {
        if (const auto entry = entryWithId(*m_currentEntryId))
            target = m_store.approvedSaveTargetURL(*entry);
    }
    if (target == m_approvedSaveTargetURL)
        return;
    m_approvedSaveTargetURL = std::move(target);
    emit approvedSaveTargetURLChanged();
}

void MainWindowVM::emptyWindow() {
    stopImageAutosave();
    m_isShowingVideo = false;
    setMode(Empty{});
    publishCurrentEntryId(std::nullopt);
    setCurrentEntryFileURL(std::nullopt);
    setUserSavedURL(std::nullopt);
}

std::optional<HistoryEntry> MainWindowVM::entryWithId(const QString& id) const {
    for (const HistoryEntry& entry : m_store.entries()) {
        if (entry.id == id)
            return entry;
    }
    return std::nullopt;
}

std::optional<QString> MainWindowVM::trustedSaveTarget(const std::optional<QString>& path) const {
    auto target = validatedFileURL(path, allowedImageFileExtensions());
    if (target && isInsideManagedLibrary(*target, m_cfg.saveDirectory()))
        return std::nullopt;
    return target;
}

void MainWindowVM::warn(const QString& message, const QString& informativeText) {
    if (m_alerts) {
        m_alerts->showWarning(message, informativeText);
        return;
    }
    AppLogger::log(QStringLiteral("[MainWindowVM] ") + message + QStringLiteral(": ") + informativeText, LogLevel::warning);
}

// ----- Unsaved work -------------------------------------------------------------------------

bool MainWindowVM::hasUnsavedWork() const {
    if (const auto& editor = imageEditorOf(m_mode))
        return editor->hasUnsavedChanges();
    // A recording without a clean state on record counts as saved.
    if (const auto& editor = videoEditorOf(m_mode))
        return editor->hasUnsavedEdits();
    return false;
}

// ----- Library list ---------------------------------------------------------------------------

void MainWindowVM::entriesDidChange() {
    const MainWindowMode kind = mode();
    if (kind == MainWindowMode::image || kind == MainWindowMode::video || m_isShowingVideo)
        return;
    const std::vector<HistoryEntry> entries = m_store.entries();
    for (const HistoryEntry& entry : entries) {
        if (isEntryOpenable(entry)) {
            openEntry(entry, false);
            return;
        }
    }
}

// ----- Trimmed image --------------------------------------------------------------------------

void MainWindowVM::adoptTrimmedImage(const QImage& image) {
    if (image.isNull())
        return;
    m_isShowingVideo = false;
    auto editor = std::make_shared<EditorVM>(image);
    editor->setSaveTargetPath(m_userSavedURL);
    setMode(editor);
    if (!m_currentEntryId)
        return;
    const auto entry = entryWithId(*m_currentEntryId);
    if (!entry)
        return;
    configureAutosave(pathRemovingExtension(m_store.libraryFileURL(*entry)) + QStringLiteral(".vesk"));
    // The trim is an edit of its own, but the new editor starts clean: written now, it
    // is not lost when the user switches away before the next change.
    if (auto written = editor->writeDocument(*m_autosaveTargetSidecar); !written) {
        AppLogger::log(QStringLiteral("[MainWindowVM] Autosave failed: ") + describeErrorChain(written.error()), LogLevel::error);
        // A clean editor would not be written again by the autosave: it waits with the
        // others until a write succeeds, also if the user switches away meanwhile.
        m_unwrittenProjects.push_back({editor, *m_autosaveTargetSidecar, m_currentEntryId, nullptr});
        autosaveFailed(written.error());
        return;
    }
    AppLogger::log(QStringLiteral("[MainWindowVM] autosave: ") + QFileInfo(*m_autosaveTargetSidecar).fileName(), LogLevel::info);
    afterAutosave(*editor, *m_autosaveTargetSidecar, m_currentEntryId);
}

// ----- Transient video assets -------------------------------------------------------------

QString MainWindowVM::transientVideoAssetsRoot() {
    QString caches = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (caches.isEmpty())
        caches = QDir::tempPath();
    return caches + QStringLiteral("/transient-video-assets");
}

void MainWindowVM::cleanUpTransientVideoAssets() {
    const QString root = transientVideoAssetsRoot();
    QThreadPool::globalInstance()->start(
        [root] {
            namespace fs = std::filesystem;
            const fs::path path(QFile::encodeName(root).toStdString());
            std::error_code error;
            if (!fs::exists(fs::symlink_status(path, error)))
                return;
            fs::remove_all(path, error);
            if (error) {
                // The line reaches the ring on the GUI thread; nothing else comes back.
                AppLogger::log(QStringLiteral("[MainWindowVM] Startup cleanup of transient video assets failed: ") +
                                   describeErrorChain(posixError(error.value())),
                               LogLevel::warning);
            }
        },
        QThread::LowPriority);
}

} // namespace vesk

#include "moc_MainWindowVM.cpp"
